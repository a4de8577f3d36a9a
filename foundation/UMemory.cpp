// Allocation-free byte routines: copy/fill, comparison, search, the table
// CRC-32 and the delimiter-set tokenizer. Single passes; the caller's bytes
// are never modified except by Copy/Fill/Clear.
#include <array>
#include <cstring>

#include "foundation/UMemory.h"

namespace {

// Builds the MSB-first lookup table: entry i is the register after byte i, placed in the top 8
// bits, goes through eight shift-and-xor steps. Checksum can then consume a whole byte with one
// lookup instead of eight bit steps.
constexpr std::array<Uint32, 256> MakeCrcTable() {
  std::array<Uint32, 256> t{};
  for (Uint32 i = 0; i < 256; ++i) {
    Uint32 c = i << 24;
    for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
    t[i] = c;
  }
  return t;
}

// Evaluated at compile time, so no start-up initialisation order is involved.
constexpr std::array<Uint32, 256> kCrcTable = MakeCrcTable();

// Linear scan of the NUL-terminated set. Byte 0 can never be a delimiter, because the loop stops
// at the terminator before comparing it.
bool IsDelimiter(Uint8 c, const char* set) {
  for (const char* d = set; *d != 0; ++d)
    if (static_cast<Uint8>(*d) == c) return true;
  return false;
}

}  // namespace

namespace UMemory {

Uint32 Copy(void* dst, const void* src, Uint32 size) {
  // With a size of 0, memmove is never called, so null pointers are accepted for empty copies.
  if (size != 0) std::memmove(dst, src, size);
  return size;
}

void Fill(void* dst, Uint32 size, Uint8 byte) {
  if (size != 0) std::memset(dst, byte, size);
}

void Clear(void* dst, Uint32 size) {
  Fill(dst, size, 0);
}

bool Equal(const void* a, const void* b, Uint32 size) {
  return size == 0 || std::memcmp(a, b, size) == 0;
}

int Compare(const void* a, const void* b, Uint32 size) {
  if (size == 0) return 0;
  int r = std::memcmp(a, b, size);  // memcmp compares as unsigned char
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int Compare(const void* a, Uint32 aSize, const void* b, Uint32 bSize) {
  // Length decides before content, so "zz" sorts before "aaa".
  if (aSize != bSize) return aSize < bSize ? -1 : 1;
  return Compare(a, b, aSize);
}

const void* Search(const void* pattern, Uint32 patternSize, const void* data, Uint32 dataSize) {
  if (patternSize == 0 || pattern == nullptr || data == nullptr || patternSize > dataSize)
    return nullptr;
  const Uint8* d = static_cast<const Uint8*>(data);
  const Uint8 first = *static_cast<const Uint8*>(pattern);
  // The last possible start is dataSize - patternSize, and the earlier patternSize > dataSize test
  // keeps that subtraction from wrapping. Testing the first byte before calling memcmp skips most
  // calls.
  for (Uint32 i = 0; i <= dataSize - patternSize; ++i)
    if (d[i] == first && std::memcmp(d + i, pattern, patternSize) == 0) return d + i;
  return nullptr;
}

const void* SearchByte(Uint8 byte, const void* data, Uint32 size) {
  if (data == nullptr || size == 0) return nullptr;
  return std::memchr(data, byte, size);
}

const void* SearchByteBackwards(Uint8 byte, const void* data, Uint32 size) {
  if (data == nullptr) return nullptr;
  const Uint8* d = static_cast<const Uint8*>(data);
  // Pre-decrement visits indices size-1 down to 0, so the highest matching address is returned;
  // size 0 gives null.
  while (size != 0)
    if (d[--size] == byte) return d + size;
  return nullptr;
}

const Uint32* SearchLongArray(Uint32 value, const Uint32* array, Uint32 count) {
  if (array == nullptr) return nullptr;
  for (Uint32 i = 0; i < count; ++i)
    if (array[i] == value) return array + i;
  return nullptr;
}

Uint32 Checksum(const void* data, Uint32 size, Uint32 init) {
  const Uint8* d = static_cast<const Uint8*>(data);
  Uint32 crc = init;
  // Each step xors the register's top byte with the next input byte and looks the result up.
  // Because init is only the starting register, passing an earlier result as init continues the
  // CRC over concatenated data.
  for (Uint32 i = 0; i < size; ++i) crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ d[i]) & 0xFF];
  return crc;
}

bool NextToken(const void* data, Uint32 dataSize, const char* delimiters, Uint32* ioOffset,
               Uint32* ioLength) {
  const Uint8* d = static_cast<const Uint8*>(data);
  const char* set = delimiters != nullptr ? delimiters : "";
  // Computed in 64 bits so a bogus offset cannot wrap back into the data.
  Uint64 pos = static_cast<Uint64>(*ioOffset) + *ioLength;
  // Clamping makes an offset past the end produce an empty token and false instead of an
  // out-of-range read.
  if (pos > dataSize) pos = dataSize;
  while (pos < dataSize && IsDelimiter(d[pos], set)) ++pos;
  *ioOffset = static_cast<Uint32>(pos);
  while (pos < dataSize && !IsDelimiter(d[pos], set)) ++pos;
  *ioLength = static_cast<Uint32>(pos - *ioOffset);
  // Example with data "a,,bc", delimiters "," and both values 0: the first call gives offset 0,
  // length 1. The second skips two commas and gives offset 3, length 2. The third starts at 5 and
  // returns false with length 0.
  return *ioLength != 0;
}

}  // namespace UMemory

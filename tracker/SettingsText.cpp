// Settings file parsers. Everything is bounds-checked against the buffer;
// tables are collected in fixed local arrays of kMaxSettingsEntries and copied
// into a block of the exact size at the end.
#include "tracker/SettingsText.h"

#include <cstring>

#include "foundation/UMemory.h"
#include "foundation/UText.h"
#include "tracker/TrackerTypes.h"

namespace {

constexpr char kAddressDelimiters[] = ".,-#/ ";
constexpr Uint8 kCR = 13;
constexpr Uint8 kLF = 10;

}  // namespace

bool NextSettingsLine(const Uint8* text, Uint32 size, Uint32* ioPos, SMyTextSpan* outLine) {
  Uint32 pos = *ioPos;
  if (!text || pos >= size) return false;
  const void* cr = UMemory::SearchByte(kCR, text + pos, size - pos);
  // Only CR ends a line: a lone LF stays inside it, and text without any CR is one line. For ab CR
  // LF cd the calls give (0,2), then (4,2), then false.
  Uint32 end = cr ? Uint32(static_cast<const Uint8*>(cr) - text) : size;
  outLine->offset = pos;
  outLine->length = end - pos;
  pos = end;
  if (pos < size) {
    ++pos;  // the CR
    // An LF right after the CR belongs to the terminator, so CR LF ends one line, and a trailing
    // CR adds no empty line after it.
    if (pos < size && text[pos] == kLF) ++pos;
  }
  *ioPos = pos;
  return true;
}

bool ParseAddressLine(const Uint8* line, Uint32 length, Uint32* outHost) {
  if (length < 7 || line[0] == '#' || line[0] == '/') return false;
  Uint8 octets[4];
  Uint32 offset = 0, tokenLength = 0;
  for (Uint8& octet : octets) {
    if (!UMemory::NextToken(line, length, kAddressDelimiters, &offset, &tokenLength)) return false;
    // Each token keeps only its low 8 bits, so 300 gives 44; fewer than four tokens fails, and
    // tokens after the fourth are ignored.
    octet = static_cast<Uint8>(UText::TextToInteger(line + offset, tokenLength, 0, 0) & 0xFF);
  }
  *outHost = MakeIPv4(octets[0], octets[1], octets[2], octets[3]);
  return true;
}

Uint32* ParseBanList(const Uint8* text, Uint32 size, Uint32* outCount) {
  Uint32 table[kMaxSettingsEntries];
  Uint32 count = 0;
  Uint32 pos = 0;
  SMyTextSpan line;
  while (NextSettingsLine(text, size, &pos, &line)) {
    Uint32 host;
    if (!ParseAddressLine(text + line.offset, line.length, &host)) continue;
    // Checked after parsing, so unparsable lines take no slot; once the table is full, the rest of
    // the text is ignored.
    if (count == kMaxSettingsEntries) break;
    table[count++] = host;
  }
  *outCount = count;
  return count ? static_cast<Uint32*>(UMemory::New(table, count * sizeof(Uint32))) : nullptr;
}

Uint32 ParseTrackerIP(const Uint8* text, Uint32 size) {
  Uint32 pos = 0;
  SMyTextSpan line;
  while (NextSettingsLine(text, size, &pos, &line)) {
    Uint32 host;
    if (ParseAddressLine(text + line.offset, line.length, &host)) return host;
  }
  // The first line that parses wins; 0 means no address was found.
  return 0;
}

Uint32 ParseServersPerIP(const Uint8* text, Uint32 size) {
  if (!text || size == 0) return 0;
  // The whole buffer is converted, not only its first line.
  return UText::TextToUInteger(text, size, 0, 0);
}

Uint32* ParsePasswordList(const Uint8* text, Uint32 size, Uint32* outCount,
                          SMyTextSpan** outLines) {
  Uint32 table[kMaxSettingsEntries];
  SMyTextSpan spans[kMaxSettingsEntries];
  Uint32 count = 0;
  Uint32 pos = 0;
  SMyTextSpan line;
  while (NextSettingsLine(text, size, &pos, &line)) {
    if (line.length == 0) continue;
    if (count == kMaxSettingsEntries) break;
    spans[count] = line;
    // table[i] and spans[i] describe the same non-empty line; the checksum starts from 0xFFFFFFFF.
    table[count++] = UMemory::Checksum(text + line.offset, line.length, 0xFFFFFFFF);
  }
  *outCount = count;
  if (outLines) *outLines = nullptr;
  if (count == 0) return nullptr;
  Uint32* result = static_cast<Uint32*>(UMemory::New(table, count * sizeof(Uint32)));
  if (outLines) {
    try {
      *outLines = static_cast<SMyTextSpan*>(UMemory::New(spans, count * sizeof(SMyTextSpan)));
    } catch (...) {
      // Should the second block fail, the first is disposed before the error goes on, so the
      // caller never receives half a result.
      UMemory::Dispose(result);
      throw;
    }
  }
  return result;
}

void SplitLines(const Uint8* text, Uint32 size, CPtrList& list) {
  Uint32 pos = 0;
  SMyTextSpan line;
  while (NextSettingsLine(text, size, &pos, &line)) {
    if (line.length == 0) continue;
    auto* info = static_cast<SMyLoginInfo*>(UMemory::NewClear(sizeof(SMyLoginInfo)));
    // Longer lines are cut to kMaxLoginLength bytes, with the length stored in mPassword[0] ahead
    // of the characters.
    Uint32 n = line.length < kMaxLoginLength ? line.length : kMaxLoginLength;
    info->mPassword[0] = static_cast<Uint8>(n);
    std::memcpy(info->mPassword + 1, text + line.offset, n);
    try {
      list.AddItem(info);
    } catch (...) {
      // A failed AddItem leaves info unreferenced, so it is disposed here before rethrowing.
      UMemory::Dispose(info);
      throw;
    }
  }
}

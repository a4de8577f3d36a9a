// Byte comparison and search, the CRC and the tokenizer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "foundation/UMemory.h"

namespace {

// The third argument carries the register between calls. The checksum of the first 4 digits, fed
// in as the initial value for the last 5, gives the same result as one pass over all 9. A zero
// length returns the initial value unchanged.
TEST(UMemoryChecksum, MatchesPublishedCheckValueAndChains) {
  const char* digits = "123456789";
  EXPECT_EQ(UMemory::Checksum(digits, 9, 0xFFFFFFFF), 0x0376E6E7u);
  Uint32 part = UMemory::Checksum(digits, 4, 0xFFFFFFFF);
  EXPECT_EQ(UMemory::Checksum(digits + 4, 5, part), 0x0376E6E7u);
  EXPECT_EQ(UMemory::Checksum(digits, 0, 0x12345678), 0x12345678u);
  const Uint8 high[] = {0xFF, 0x80};
  EXPECT_EQ(UMemory::Checksum(high, 2, 0), 0x27B3C427u);
}

// Bit-by-bit reference of the same polynomial: every table entry is reached
// by some single byte under some initial value.
Uint32 BitwiseCrc(const Uint8* d, Uint32 n, Uint32 crc) {
  // The reference works MSB-first. Each byte is XORed into the top 8 bits, then eight shifts each
  // XOR in the polynomial when the top bit was set. There is no final inversion, so it matches
  // Checksum's raw register.
  for (Uint32 i = 0; i < n; ++i) {
    crc ^= Uint32(d[i]) << 24;
    for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

TEST(UMemoryChecksum, AgreesWithBitwiseReferenceForEveryByte) {
  // Covers 256 bytes under 3 initial values. ASSERT stops at the first mismatch and reports the
  // byte.
  for (int b = 0; b < 256; ++b) {
    const Uint8 byte = static_cast<Uint8>(b);
    for (Uint32 init : {0u, 0xFFFFFFFFu, 0x12345678u})
      ASSERT_EQ(UMemory::Checksum(&byte, 1, init), BitwiseCrc(&byte, 1, init)) << b;
  }
}

using TTokens = std::vector<std::pair<Uint32, Uint32>>;

// offset and length act as the cursor between NextToken calls. Each call that returns true yields
// one (offset, length) token; the values left after the false return are reported as the end
// position.
TTokens Tokenize(const std::string& text, const char* set, Uint32* endOffset, Uint32* endLength) {
  TTokens out;
  Uint32 offset = 0, length = 0;
  while (UMemory::NextToken(text.data(), static_cast<Uint32>(text.size()), set, &offset, &length))
    out.emplace_back(offset, length);
  *endOffset = offset;
  *endLength = length;
  return out;
}

TEST(UMemoryNextToken, OffsetsAndEnd) {
  const char* kSet = ".,-#/ ";
  const struct {
    std::string text;
    TTokens tokens;
    Uint32 endOffset;
  } cases[] = {
      {"10.0.0.1", {{0, 2}, {3, 1}, {5, 1}, {7, 1}}, 8},
      {" ,, 5 ", {{4, 1}}, 6},
      {"", {}, 0},
      {"...", {}, 3},
      {"ab#cd/ef-gh", {{0, 2}, {3, 2}, {6, 2}, {9, 2}}, 11},
      {"\xC8\xC9 x", {{0, 2}, {3, 1}}, 4},
  };
  for (const auto& c : cases) {
    // Both values start at 99, so the test can see that the final false call writes them. It must
    // leave the offset at the text's end and the length at 0.
    Uint32 endOffset = 99, endLength = 99;
    EXPECT_EQ(Tokenize(c.text, kSet, &endOffset, &endLength), c.tokens) << c.text;
    EXPECT_EQ(endOffset, c.endOffset) << c.text;
    EXPECT_EQ(endLength, 0u) << c.text;
  }
}

// Compare returns -1, 0 or 1 over unsigned bytes. In the two-length form the shorter buffer comes
// first regardless of content: "b" (1 byte) is below "aa" (2 bytes) although 'b' > 'a'. Equal with
// length 0 is true.
TEST(UMemoryCompare, ThreeWayAndShorterFirst) {
  EXPECT_EQ(UMemory::Compare("abc", "abd", 3), -1);
  EXPECT_EQ(UMemory::Compare("abd", "abc", 3), 1);
  EXPECT_EQ(UMemory::Compare("abc", "abc", 3), 0);
  EXPECT_EQ(UMemory::Compare("\x80", "\x7F", 1), 1);  // unsigned bytes
  EXPECT_EQ(UMemory::Compare("b", 1, "aa", 2), -1);
  EXPECT_EQ(UMemory::Compare("aa", 2, "b", 1), 1);
  EXPECT_EQ(UMemory::Compare("ab", 2, "ac", 2), -1);
  EXPECT_TRUE(UMemory::Equal("x", "y", 0));
  EXPECT_FALSE(UMemory::Equal("xa", "xb", 2));
}

// Search returns a pointer into the haystack at the first match. It gives nullptr for an empty
// pattern, or for a pattern longer than the haystack. SearchByteBackwards finds the last 'a', at
// offset 3, and a null array gives nullptr for SearchLongArray.
TEST(UMemorySearch, FirstLastAndAbsent) {
  const char data[] = "abcabc";
  EXPECT_EQ(UMemory::Search("bc", 2, data, 6), data + 1);
  EXPECT_EQ(UMemory::Search("abcd", 4, data, 6), nullptr);
  EXPECT_EQ(UMemory::Search("abc", 3, data, 2), nullptr);
  EXPECT_EQ(UMemory::Search("", 0, data, 6), nullptr);
  EXPECT_EQ(UMemory::Search("c", 1, data, 6), data + 2);
  EXPECT_EQ(UMemory::Search("bc", 2, data + 4, 2), data + 4);  // match at the very end
  EXPECT_EQ(UMemory::SearchByte('c', data, 6), data + 2);
  EXPECT_EQ(UMemory::SearchByteBackwards('a', data, 6), data + 3);
  EXPECT_EQ(UMemory::SearchByteBackwards('z', data, 6), nullptr);
  EXPECT_EQ(UMemory::SearchByte('c', data, 2), nullptr);
  const Uint32 longs[] = {5, 7, 7};
  EXPECT_EQ(UMemory::SearchLongArray(7, longs, 3), longs + 1);
  EXPECT_EQ(UMemory::SearchLongArray(9, longs, 3), nullptr);
  EXPECT_EQ(UMemory::SearchLongArray(5, nullptr, 3), nullptr);
}

// Copy handles overlap in both directions. Copying 4 bytes one place forward in "abcdef" gives
// "aabcdf", not a smeared run of 'a', and the call returns the count copied.
TEST(UMemoryCopy, OverlappingRanges) {
  char buf[] = "abcdef";
  EXPECT_EQ(UMemory::Copy(buf + 1, buf, 4), 4u);
  EXPECT_STREQ(buf, "aabcdf");
  char buf2[] = "abcdef";
  UMemory::Copy(buf2, buf2 + 2, 4);
  EXPECT_STREQ(buf2, "cdefef");
}

}  // namespace

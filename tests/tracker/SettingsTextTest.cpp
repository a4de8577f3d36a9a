// The settings file parsers over byte buffers: line structure, comments,
// address tokens, octets reduced to 8 bits, the 1024-entry limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/CPtrList.h"
#include "foundation/UMemory.h"
#include "tracker/SettingsText.h"
#include "tracker/TrackerTypes.h"
#include "TrackerTestUtil.h"

using trackertest::Crc;

namespace {

// U and N give the byte pointer and 32-bit length the parsers take.
const uint8_t* U(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}
uint32_t N(const std::string& s) {
  return static_cast<uint32_t>(s.size());
}

std::vector<uint32_t> Bans(const std::string& text) {
  // Starts at 99, not 0, so a parser that never writes the count is caught; the check below ties a
  // null table to a zero count.
  uint32_t count = 99;
  uint32_t* table = ParseBanList(U(text), N(text), &count);
  std::vector<uint32_t> out(table, table + count);
  EXPECT_EQ(table == nullptr, count == 0);
  UMemory::Dispose(table);
  return out;
}

uint32_t IP(int a, int b, int c, int d) {
  return MakeIPv4(uint8_t(a), uint8_t(b), uint8_t(c), uint8_t(d));
}

// The label becomes the instantiated test's name.
struct BanCase {
  const char* label;
  std::string text;
  std::vector<uint32_t> expected;
};

class BanListParse : public testing::TestWithParam<BanCase> {};

TEST_P(BanListParse, YieldsExactlyTheListedAddresses) {
  EXPECT_EQ(Bans(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BanListParse,
    testing::Values(BanCase{"CommentsShortAndThreeNumberLinesSkipped",
                            "# comment 1.2.3.4\r// 5.6.7.8 old\r100.20.3\r10.0.0.1",
                            {IP(10, 0, 0, 1)}},
                    BanCase{"TokenWithoutDigitsReadsZero", "1.2.3.xx", {IP(1, 2, 3, 0)}},
                    BanCase{"StarReadsZero", "192.168.1.*", {IP(192, 168, 1, 0)}},
                    BanCase{"LeadingZerosAreDecimal", "010.1.1.1", {IP(10, 1, 1, 1)}},
                    BanCase{"CommasSeparate", "1,2,3,4", {IP(1, 2, 3, 4)}},
                    BanCase{"SpacesSeparate", "1 2 3 4", {IP(1, 2, 3, 4)}},
                    BanCase{"HyphensSeparate", "1-2-3-4", {IP(1, 2, 3, 4)}},
                    BanCase{"OctetsKeepLow8Bits", "300.256.1.1", {IP(44, 0, 1, 1)}},
                    BanCase{"TokensAfterFourthIgnored", "1.2.3.4.5.6", {IP(1, 2, 3, 4)}},
                    BanCase{"LineFeedAloneIsNoLineEnd", "1.1.1.1\n2.2.2.2\n", {IP(1, 1, 1, 1)}},
                    BanCase{"CarriageReturnLineFeed",
                            "1.1.1.1\r\n2.2.2.2\r\n",
                            {IP(1, 1, 1, 1), IP(2, 2, 2, 2)}},
                    BanCase{"CarriageReturnOnlyAndDuplicatesKept",
                            "3.3.3.3\r3.3.3.3",
                            {IP(3, 3, 3, 3), IP(3, 3, 3, 3)}},
                    BanCase{"SixByteLineTooShort", "1.2.34\r1.2.3.4", {IP(1, 2, 3, 4)}},
                    BanCase{"SlashAloneStartsAComment", "/1.2.3.4", {}},
                    BanCase{"EmptyText", "", {}}, BanCase{"OnlyLineEnds", "\r\n\r\n\r", {}}),
    [](const auto& info) { return info.param.label; });

TEST(BanListParse, KeepsTheFirst1024Addresses) {
  std::string text;
  for (int i = 0; i < 1100; ++i)
    text += "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256) + "\r\n";
  std::vector<uint32_t> bans = Bans(text);
  ASSERT_EQ(bans.size(), 1024u);
  EXPECT_EQ(bans.front(), IP(10, 0, 0, 0));
  EXPECT_EQ(bans.back(), IP(10, 0, 3, 255));
}

// Comment and non-address lines are skipped until an address appears; no address, or no text at
// all, gives 0.
TEST(TrackerIPParse, FirstAddressLineWins) {
  std::string text = "# bind here\r\n127.0.0.1\r\n10.0.0.1\r\n";
  EXPECT_EQ(ParseTrackerIP(U(text), N(text)), IP(127, 0, 0, 1));
  std::string none = "# nothing\r\nabc\r\n";
  EXPECT_EQ(ParseTrackerIP(U(none), N(none)), 0u);
  EXPECT_EQ(ParseTrackerIP(nullptr, 0), 0u);
}

// Leading spaces are skipped and digits are read up to the first non-digit. A value past 32 bits
// saturates at 4294967295 instead of wrapping, and no digits gives 0.
TEST(ServersPerIPParse, LeadingDecimalNumber) {
  const std::pair<std::string, uint32_t> cases[] = {
      {"3 servers", 3}, {"letters", 0}, {"  007", 7}, {"12\r\n", 12}, {"99999999999", 4294967295u},
      {"", 0}};
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(ParseServersPerIP(U(text), N(text)), expected) << text;
  }
}

// Empty lines are dropped, but a line of one space stays, and # or trailing spaces are kept:
// passwords have no comment rule. Each span gives the offset and length of its line in the
// original text, and each table entry is the CRC of exactly those bytes.
TEST(PasswordListParse, OneCrcPerNonEmptyLineWithItsBytes) {
  std::string text = "alpha\r\n\r\n \r\nbe#ta \r\n";
  uint32_t count = 0;
  SMyTextSpan* lines = nullptr;
  uint32_t* table = ParsePasswordList(U(text), N(text), &count, &lines);
  ASSERT_EQ(count, 3u);
  const std::string expected[] = {"alpha", " ", "be#ta "};
  for (uint32_t i = 0; i < count; ++i) {
    EXPECT_EQ(table[i], Crc(expected[i]));
    EXPECT_EQ(text.substr(lines[i].offset, lines[i].length), expected[i]);
  }
  UMemory::Dispose(table);
  UMemory::Dispose(lines);
}

// Both outputs start as non-zero junk, so this shows each is cleared when no line is left.
TEST(PasswordListParse, EmptyLinesOnlyGiveNoTable) {
  std::string text = "\r\n\r\n";
  uint32_t count = 7;
  SMyTextSpan* lines = reinterpret_cast<SMyTextSpan*>(&count);
  EXPECT_EQ(ParsePasswordList(U(text), N(text), &count, &lines), nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(lines, nullptr);
}

// CR alone ends a line; the spans argument is left out here, and the first 1024 lines are kept in
// order.
TEST(PasswordListParse, KeepsTheFirst1024Lines) {
  std::string text;
  for (int i = 0; i < 1100; ++i) text += "pw" + std::to_string(i) + "\r";
  uint32_t count = 0;
  uint32_t* table = ParsePasswordList(U(text), N(text), &count);
  ASSERT_EQ(count, 1024u);
  EXPECT_EQ(table[1023], Crc("pw1023"));
  UMemory::Dispose(table);
}

// The list is indexed from 1. Empty lines give no item, a 40-character line is cut to its first
// 31, and the test frees the items itself.
TEST(SplitLines, LoginsAreCutTo31Characters) {
  std::string longLine(40, 'x');
  std::string text = "short\r\n\r\n" + longLine;
  CPtrList list;
  SplitLines(U(text), N(text), list);
  ASSERT_EQ(list.mCount, 2u);
  auto* first = static_cast<SMyLoginInfo*>(list.GetItem(1));
  auto* second = static_cast<SMyLoginInfo*>(list.GetItem(2));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(first->mPassword + 1), first->mPassword[0]),
            "short");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(second->mPassword + 1), second->mPassword[0]),
            std::string(31, 'x'));
  for (uint32_t i = 1; i <= list.mCount; ++i) UMemory::Dispose(list.GetItem(i));
}

}  // namespace

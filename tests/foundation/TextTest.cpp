// The formatter, the decimal conversions and the character classes.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include "foundation/UText.h"

namespace {

using TFormatCall = std::function<Uint32(char*, Uint32)>;

// One table row: the name reported on failure, the exact expected output and the call that writes
// it into a buffer.
struct SFormatCase {
  const char* name;
  const char* expected;
  TFormatCall call;
};

// Length-prefixed strings for the %#s conversion: the first byte is the count, so kAbc holds three
// characters and kEmpty none.
const Uint8 kAbc[] = {3, 'a', 'b', 'c'};
const Uint8 kEmpty[] = {0};

// The result is built from the returned count, so the formatter need not write a terminator; max
// must not exceed the 1024-byte buffer.
std::string RunFormat(const TFormatCall& call, Uint32 max = 1024) {
  char buf[1024];
  Uint32 n = call(buf, max);
  return std::string(buf, n);
}

// F makes a capture-less lambda so the rows can live in a constant table; FL captures by reference
// for tests whose arguments are locals.
#define F(...) [](char* b, Uint32 m) { return UText::Format(b, m, __VA_ARGS__); }
#define FL(...) [&](char* b, Uint32 m) { return UText::Format(b, m, __VA_ARGS__); }

// Worked rows: %hi of 0x18000 keeps the low 16 bits 0x8000 and sign-extends them to -32768, while
// %hu of 0x12345 keeps 0x2345, which is 9029; %f and %e end all output, so text after them never
// appears.
const SFormatCase kFormatCases[] = {
    {"plain", "abc", F("abc")},
    {"decimal", "42", F("%d", 42)},
    {"i same as d", "-7", F("%i", -7)},
    {"width pads left", "   42", F("%5d", 42)},
    {"minus pads right", "42   |", F("%-5d|", 42)},
    {"zero fill", "00042", F("%05d", 42)},
    {"zero fill keeps sign first", "-0042", F("%05d", -42)},
    {"plus and zero fill", "+0042", F("%+05d", 42)},
    {"left cancels zero fill", "3    |", F("%-05d|", 3)},
    {"plus flag", "+5", F("%+d", 5)},
    {"space flag", " 5", F("% d", 5)},
    {"plus beats space for negative", "-5", F("%+ d", -5)},
    {"precision min digits", "007", F("%.3d", 7)},
    {"precision beats zero fill", "  007", F("%05.3d", 7)},
    {"precision 0 value 0 no digits", "     |", F("%5.0d|", 0)},
    {"dot alone is precision 0", "|", F("%.d|", 0)},
    {"int minimum", "-2147483648", F("%d", INT32_MIN)},
    {"h sign-extends low 16 bits", "-32768", F("%hi", 0x18000)},
    {"hu low 16 bits", "9029", F("%hu", 0x12345)},
    {"l changes nothing", "7 8", F("%ld %lu", 7, 8u)},
    {"L ignored", "9", F("%Ld", 9)},
    {"unsigned max", "4294967295", F("%u", 0xFFFFFFFFu)},
    {"u never signed", "5", F("%+u", 5u)},
    {"hex lower", "ff", F("%x", 255u)},
    {"hex upper", "FF", F("%X", 255u)},
    {"alt hex prefix", "0xff", F("%#x", 255u)},
    {"alt hex prefix even for zero", "0X0", F("%#X", 0u)},
    {"alt hex zero fill counts prefix", "0x00ff", F("%#06x", 255u)},
    {"alt hex width", "  0x1", F("%#5x", 1u)},
    {"octal", "10", F("%o", 8u)},
    {"alt octal adds zero", "010", F("%#o", 8u)},
    {"alt octal no double zero", "0", F("%#o", 0u)},
    {"alt octal with leading zero digits", "010", F("%#.3o", 8u)},
    {"pointer eight upper digits", "00ABCDEF", F("%p", reinterpret_cast<void*>(0xABCDEF))},
    {"char", "A", F("%c", 'A')},
    {"char low byte", "A", F("%c", 0x141)},
    {"char width", "  A", F("%3c", 'A')},
    {"string", "ab", F("%s", "ab")},
    {"string width right", "   ab", F("%5s", "ab")},
    {"string width left", "ab   |", F("%-5s|", "ab")},
    {"string precision", "a", F("%.1s", "ab")},
    {"null string prints nothing", "[]", F("[%s]", static_cast<const char*>(nullptr))},
    {"pstring", "abc", F("%#s", kAbc)},
    {"pstring precision", "ab", F("%#.2s", kAbc)},
    {"empty pstring", "[]", F("[%#s]", kEmpty)},
    {"percent", "%", F("%%")},
    {"percent ignores width", "%", F("%5%")},
    {"star width", "   7", F("%*d", 4, 7)},
    {"negative star width left-justifies", "7   |", F("%*d|", -4, 7)},
    {"star precision", "007", F("%.*d", 3, 7)},
    {"negative star precision is none", "7", F("%.*d", -1, 7)},
    {"repeated flags", "+07", F("%++0+3d", 7)},
    {"float conversion ends output", "ab", F("ab%fcd", 1.5)},
    {"e conversion ends output", "x", F("x%e", 1.5)},
    {"address text", "10.0.0.1", F("%d.%d.%d.%d", 10, 0, 0, 1)},
    {"identification text", "ID 4/103", F("ID %hi/%hi", 4, 103)},
    {"trailing lone percent", "ab", F("ab%")},
};

// Each row runs with the full 1024-byte limit; the row name identifies any failing case.
TEST(UTextFormat, ConversionsFlagsWidthPrecision) {
  for (const auto& c : kFormatCases) EXPECT_EQ(RunFormat(c.call), c.expected) << c.name;
}

// Format writes at most max bytes and never a terminator: with max 4 the fifth byte keeps its '#',
// and with max 0 nothing is written, so buf[0] still holds the 'a' from the first call.
TEST(UTextFormat, StopsAtMaxSizeWithoutTerminator) {
  char buf[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
  EXPECT_EQ(UText::Format(buf, 4, "abcdef"), 4u);
  EXPECT_EQ(std::string(buf, 5), "abcd#");
  EXPECT_EQ(UText::Format(buf, 0, "abcdef"), 0u);
  EXPECT_EQ(buf[0], 'a');
  // Padding is cut by the limit too: "%8d" with max 3 yields only three of its seven spaces.
  EXPECT_EQ(RunFormat(F("%8d", 5), 3), "   ");
  EXPECT_EQ(RunFormat(F("x%-8d", 5), 4), "x5  ");
}

// Width 22 with precision 22 on a length-prefixed string gives a fixed-size field: 21 characters
// get one trailing space, and 30 characters are cut to 22.
TEST(UTextFormat, TimestampFieldPadsAndCuts) {
  // The first byte is the count; the loops below fill bytes 1 to the count.
  Uint8 shortText[22] = {21};
  Uint8 longText[31] = {30};
  for (int i = 1; i <= 21; ++i) shortText[i] = static_cast<Uint8>('a' + i % 26);
  for (int i = 1; i <= 30; ++i) longText[i] = static_cast<Uint8>('A' + i % 26);
  EXPECT_EQ(RunFormat(FL("%#-22.22s|", shortText)),
            std::string(reinterpret_cast<char*>(shortText + 1), 21) + " |");
  EXPECT_EQ(RunFormat(FL("%#-22.22s|", longText)),
            std::string(reinterpret_cast<char*>(longText + 1), 22) + "|");
}

// %n stores the number of bytes written so far into an int (3 after "abc") and %hn into an Int16
// (5 after "abcde"); neither adds any text.
TEST(UTextFormat, CountStoredByN) {
  int count = -1;
  Int16 shortCount = -1;
  EXPECT_EQ(RunFormat(FL("abc%nde%hnf", &count, &shortCount)), "abcdef");
  EXPECT_EQ(count, 3);
  EXPECT_EQ(shortCount, 5);
}

// A precision of 900 is cut down to a bounded scratch size: the output is more than 400 and at
// most 512 bytes, all zeros before the final 1.
TEST(UTextFormat, HugePrecisionIsLimitedToScratch) {
  std::string s = RunFormat(F("%.900d", 1));
  EXPECT_GT(s.size(), 400u);
  EXPECT_LE(s.size(), 512u);
  EXPECT_EQ(s.back(), '1');
  EXPECT_EQ(s.find_first_not_of('0'), s.size() - 1);
}

// Base 0 lets the text choose the base, as the "-0x1F" and "-010" rows show.
struct SIntCase {
  const char* text;
  Uint32 base;
  Int32 expected;
};

// Results saturate at INT32_MAX and INT32_MIN, parsing stops at the first non-digit, and text with
// no digits gives 0.
TEST(UTextNumbers, TextToIntegerSaturatesAndSkips) {
  const SIntCase cases[] = {
      {"0", 0, 0},
      {"000", 0, 0},
      {"  042", 0, 42},  // leading zeros skipped, so not octal
      {"255x", 0, 255},
      {"abc", 0, 0},
      {"", 0, 0},
      {"21474836470", 0, INT32_MAX},
      {"2147483647", 0, INT32_MAX},
      {"-5", 0, -5},
      {"-1", 0, -1},
      {"-2147483648", 0, INT32_MIN},
      {"-99999999999", 0, INT32_MIN},
      {"+12", 0, 12},
      {"-0x1F", 0, -31},
      {"-010", 0, -8},
      {"ff", 16, 255},
      {"12", 8, 10},
      {"\t7", 0, 7},
  };
  // Each length comes from strlen, so the parser never relies on the terminator.
  for (const auto& c : cases)
    EXPECT_EQ(UText::TextToInteger(c.text, static_cast<Uint32>(strlen(c.text)), 0, c.base),
              c.expected)
        << '"' << c.text << '"';
  // Null text gives 0 whatever the size, and a size of 2 on "123" reads only "12".
  EXPECT_EQ(UText::TextToInteger(nullptr, 5, 0, 0), 0);
  EXPECT_EQ(UText::TextToInteger("123", 2, 0, 0), 12);  // size bounds the text
}

TEST(UTextNumbers, TextToIntegerLooksAtMost63Characters) {
  // The sign stops the skipping of zeros, so the 63-byte window ends after
  // the 7 and the 8 (64th byte) is never seen.
  const std::string negative = "-" + std::string(61, '0') + "78";
  EXPECT_EQ(UText::TextToInteger(negative.data(), 64, 0, 10), -7);
  // Skipped leading zeros do not count against the window.
  const std::string zeros = "  " + std::string(100, '0') + "12";
  EXPECT_EQ(UText::TextToInteger(zeros.data(), static_cast<Uint32>(zeros.size()), 0, 0), 12);
  // The unsigned parse of the same text wraps the negative result: -7 becomes 0u - 7u.
  EXPECT_EQ(UText::TextToUInteger(negative.data(), 64, 0, 10), 0u - 7u);
}

// Overflow saturates at 4294967295, while a minus sign wraps the value: "-1" gives 4294967295 and
// "-2" gives 4294967294.
TEST(UTextNumbers, TextToUIntegerWrapsAndSaturates) {
  const struct {
    const char* text;
    Uint32 expected;
  } cases[] = {
      {"4294967295", 4294967295u},
      {"4294967296", 4294967295u},
      {"99999999999999", 4294967295u},
      {"-1", 4294967295u},
      {"-2", 4294967294u},
      {"3000000000", 3000000000u},
      {"x", 0u},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UText::TextToUInteger(c.text, static_cast<Uint32>(strlen(c.text)), 0, 0), c.expected)
        << c.text;
}

// IntegerToText writes at most max bytes and returns the count; separators put a comma before each
// group of three digits from the right, and a cut keeps the leading characters, so 12345 with max
// 3 gives "123" and -5 with max 1 only "-".
TEST(UTextNumbers, IntegerToText) {
  const struct {
    Int32 value;
    bool separators;
    Uint32 max;
    const char* expected;
  } cases[] = {
      {0, false, 10, "0"},
      {0, true, 0, ""},
      {123, true, 20, "123"},
      {1234567, true, 20, "1,234,567"},
      {-1000, true, 20, "-1,000"},
      {-100000, true, 20, "-100,000"},
      {INT32_MIN, false, 20, "-2147483648"},
      {INT32_MIN, true, 20, "-2,147,483,648"},
      {12345, false, 3, "123"},
      {-5, false, 1, "-"},
  };
  for (const auto& c : cases) {
    char buf[32];
    Uint32 n = UText::IntegerToText(buf, c.max, c.value, c.separators);
    EXPECT_EQ(std::string(buf, n), c.expected) << c.value;
  }
}

// Every byte value is checked: the classes match <cctype> only for 7-bit values, bytes of 128 and
// above are in no class, and ToLower changes only A to Z.
TEST(UTextClasses, SevenBitClasses) {
  for (int c = 0; c < 256; ++c) {
    const Uint8 ch = static_cast<Uint8>(c);
    const bool ascii = c < 128;
    EXPECT_EQ(UText::IsSpace(ch), c == ' ' || (c >= 9 && c <= 13)) << c;
    EXPECT_EQ(UText::IsPrintable(ch), c >= 32 && c <= 126) << c;
    EXPECT_EQ(UText::IsDigit(ch), c >= '0' && c <= '9') << c;
    EXPECT_EQ(UText::IsHex(ch), ascii && isxdigit(c)) << c;
    EXPECT_EQ(UText::IsPunct(ch), ascii && ispunct(c)) << c;
    EXPECT_EQ(UText::IsControl(ch), ascii && iscntrl(c)) << c;
    EXPECT_EQ(UText::ToLower(ch), (c >= 'A' && c <= 'Z') ? c + 32 : c) << c;
  }
  // GetClass returns the class flags themselves: tab is both space and control, DEL only control,
  // and byte 200 none.
  EXPECT_EQ(UText::GetClass(200), 0);
  EXPECT_EQ(UText::GetClass(9), UText::kClassSpaceControl);
  EXPECT_EQ(UText::GetClass(127), UText::kClassControl);
}

// Only ASCII letters are folded, so "\xC4" and "\xE4" compare as unsigned bytes, 0xC4 below 0xE4,
// giving -1; TrimTrailingSpace returns the length without trailing space bytes and keeps the
// control byte 0x01.
TEST(UTextClasses, CompareInsensitiveAndTrim) {
  EXPECT_EQ(UText::CompareInsensitive("HeLLo", "hello", 5), 0);
  EXPECT_EQ(UText::CompareInsensitive("abc", "ABD", 3), -1);
  EXPECT_EQ(UText::CompareInsensitive("[", "a", 1), -1);  // '[' is not folded: 0x5B < 0x61
  EXPECT_EQ(UText::CompareInsensitive("\xC4", "\xE4", 1), -1);
  EXPECT_EQ(UText::TrimTrailingSpace("ab \t\r\n ", 7), 2u);
  EXPECT_EQ(UText::TrimTrailingSpace("  ", 2), 0u);
  EXPECT_EQ(UText::TrimTrailingSpace("a\x01", 2), 2u);
}

}  // namespace

#include "AlertCapture.h"
#include "foundation/ANSI.h"

namespace {

// The precision must bound the read itself; searching for a terminator before applying it would
// run past the two bytes.
TEST(UTextFormat, PrecisionNeverReadsPastItsLimit) {
  const char two[2] = {'a', 'b'};  // no terminator: ASan reports any over-read
  EXPECT_EQ(RunFormat(FL("%.2s|", two)), "ab|");
}

// The ANSI helpers match their C counterparts: StrChr with 0 finds the terminator, StrCompare
// returns -1, 0 or 1, and PStrCopy copies the count byte and the counted bytes.
TEST(ANSIText, StandardMeaningsAndNullArguments) {
  char buf[8] = "zzzzzzz";
  EXPECT_EQ(ANSI::StrLen(nullptr), 0u);
  EXPECT_EQ(ANSI::StrLen("abc"), 3u);
  EXPECT_EQ(ANSI::StrCopy(buf, "hi"), buf);
  EXPECT_STREQ(buf, "hi");
  EXPECT_EQ(ANSI::StrCompare("a", "b"), -1);
  EXPECT_EQ(ANSI::StrCompare("\xE4", "a"), 1);  // bytes are unsigned
  EXPECT_EQ(ANSI::StrCompare("ab", "a"), 1);
  EXPECT_EQ(ANSI::StrCompare("same", "same"), 0);
  const char* text = "a.b";
  EXPECT_EQ(ANSI::StrChr(text, '.'), text + 1);
  EXPECT_EQ(ANSI::StrChr(text, 0), text + 3);
  EXPECT_EQ(ANSI::StrChr(text, 'z'), nullptr);
  Uint8 p[8];
  const Uint8 src[] = {2, 'o', 'k', '!'};
  ANSI::PStrCopy(p, src);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p), 3), std::string("\x02ok"));

  // From here each call gets a null argument: each one shows a captured assertion box and returns
  // a fixed value (the destination, null, -1 or null) instead of crashing.
  CAlertCapture alerts;
  EXPECT_EQ(ANSI::StrCopy(buf, nullptr), buf);
  EXPECT_EQ(ANSI::StrChr(nullptr, 'a'), nullptr);
  EXPECT_EQ(ANSI::StrCompare(nullptr, "a"), -1);
  EXPECT_EQ(ANSI::PStrCopy(nullptr, src), nullptr);
  ASSERT_EQ(alerts.Shown().size(), 4u);
  for (const auto& box : alerts.Shown())
    EXPECT_EQ(box.text.rfind("Assertion failed: ANSI #", 0), 0u) << box.text;
}

}  // namespace

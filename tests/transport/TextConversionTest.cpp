// The IPv4 text conversions and the URL recogniser, as tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "transport/UTransport.h"

namespace {

// Copies the four octets into the integer in memory order, so a always lands in the
// lowest-addressed byte on any host; Host(192, 168, 0, 1) thus holds 192 first in memory, whatever
// the machine's byte order.
uint32_t Host(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t octets[4] = {a, b, c, d};
  uint32_t host;
  std::memcpy(&host, octets, 4);
  return host;
}

std::basic_string<uint8_t> PString(const std::string& s) {
  std::basic_string<uint8_t> p(1, static_cast<uint8_t>(s.size()));
  p.append(s.begin(), s.end());
  return p;
}

TEST(IPAddressToText, WritesDottedOctetsCutAtTheBuffer) {
  struct {
    uint32_t host;
    uint32_t bufferSize;
    const char* expected;
  } cases[] = {
      {Host(192, 168, 0, 1), 32, "192.168.0.1"},   {Host(192, 168, 0, 1), 11, "192.168.0.1"},
      {Host(192, 168, 0, 1), 5, "192.1"},          {Host(0, 0, 0, 0), 32, "0.0.0.0"},
      {Host(255, 254, 10, 9), 32, "255.254.10.9"},
  };
  for (const auto& c : cases) {
    char buffer[32];
    // Prefilling with '#' lets the check below catch any byte written past the returned count,
    // such as a terminating zero.
    std::memset(buffer, '#', sizeof buffer);
    uint32_t n = UTransport::IPAddressToText(c.host, buffer, c.bufferSize);
    EXPECT_EQ(std::string(buffer, n), c.expected);
    EXPECT_EQ(buffer[n], '#') << "no terminator is written";
  }
}

// A zero size or a null buffer returns 0 and leaves the buffer as it was.
TEST(IPAddressToText, WritesNothingWithoutRoom) {
  char buffer[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(UTransport::IPAddressToText(Host(1, 2, 3, 4), buffer, 0), 0u);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(UTransport::IPAddressToText(Host(1, 2, 3, 4), nullptr, 16), 0u);
}

TEST(TextToIPAddress, ReadsOnlyWhatTheDottedRulesAllow) {
  struct {
    const char* text;
    bool ok;
    uint32_t host;
  } cases[] = {
      {"1.2.3.4", true, Host(1, 2, 3, 4)},
      {"001.002.003.004", true, Host(1, 2, 3, 4)},
      {"0.0.0.0", true, 0},
      {"255.255.255.255", true, Host(255, 255, 255, 255)},
      {"192.168.000.010", true, Host(192, 168, 0, 10)},
      {"1.2.3.100x", true, Host(1, 2, 3, 100)},  // the last part is read from 3 characters
      {"1.2.3.1000", true, Host(1, 2, 3, 100)},
      {"1.2.3", false, 0},  // shorter than 7
      {"256.1.1.1", false, 0},
      {"1.2.3.256", false, 0},
      {"1.2.3.4x", false, 0},
      {"1..2.3.4", false, 0},
      {"a.b.c.d", false, 0},
      {"1234.1.1.1", false, 0},  // no "." within the first part's reach
      {"1.2.3.", false, 0},
      {"1.2.3.-1", false, 0},
      {"1.2.3. 4", false, 0},
      {"1.2.3.4.5", false, 0},  // the last part "4.5" holds a non-digit
  };
  for (const auto& c : cases) {
    auto text = PString(c.text);
    // A sentinel start value shows that a failed parse sets the output to 0 instead of leaving it
    // unchanged.
    uint32_t host = 0xDEADBEEF;
    bool ok = UTransport::TextToIPAddress(text.data(), &host);
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_EQ(host, c.ok ? c.host : 0u) << c.text << ": the output is cleared first";
  }
}

// Nil text fails but still clears the output, just as a rejected string does.
TEST(TextToIPAddress, RejectsNilText) {
  uint32_t host = 5;
  EXPECT_FALSE(UTransport::TextToIPAddress(nullptr, &host));
  EXPECT_EQ(host, 0u);
}

TEST(SplitURL, FindsTheHostAfterTheScheme) {
  struct {
    const char* text;
    bool ok;
    uint32_t offset;
    uint32_t size;
  } cases[] = {
      {"tessaly://abc/", true, 10, 3},
      {"http://example.org/path/x", true, 7, 11},
      {"http://host", true, 7, 4},
      {"x:/host/y", true, 3, 4},
      {"C:\\folder\\file", false, 0, 0},
      {"ab:c", false, 0, 0},  // one character after the colon
      {"ab:cd", true, 3, 2},
      {"no colon here", false, 0, 0},
      {"ab:", false, 0, 0},
      {"s://", true, 4, 0},
  };
  for (const auto& c : cases) {
    // The 99 sentinels are only compared on success; a failed split's outputs are not checked.
    uint32_t offset = 99, size = 99;
    bool ok =
        UTransport::SplitURL(c.text, static_cast<uint32_t>(std::strlen(c.text)), &offset, &size);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(offset, c.offset) << c.text;
      EXPECT_EQ(size, c.size) << c.text;
    }
  }
}

}  // namespace

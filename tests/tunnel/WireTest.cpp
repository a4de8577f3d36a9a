// The tunnel's bytes: frame headers, the padding rule, identifiers and the
// exact request and response texts.
#include <gtest/gtest.h>

#include <string>

#include "transport/UHttpWire.h"

using namespace UHttpWire;

namespace {

// Copies count bytes starting at from; the caller keeps the range inside bytes.
std::string Text(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
  return std::string(bytes.begin() + from, bytes.begin() + from + count);
}

// The exact OK header; sizeof minus 1 leaves out the terminating zero.
const char kOkHeader[] =
    "HTTP/1.0 200 OK\r\nProxy-Connection: Keep-Alive\r\nContent-Length: 999999999\r\n"
    "Content-Type: tessaly/protocol\r\n\r\n";

// All 16 bytes differ, so any swapped or misplaced byte changes the formatted text.
const TTunnelID kID = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                       0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};

}  // namespace

// Type, then length, each 4 bytes big-endian: a length of 0x01020304 is stored as 01 02 03 04, and
// values with the top bit set come back unsigned.
TEST(HttpWire, FrameHeaderIsBigEndian) {
  uint8_t header[8];
  PutFrameHeader(header, kFramePadding, 0x01020304);
  const uint8_t expected[8] = {0, 0, 0, 2, 1, 2, 3, 4};
  EXPECT_EQ(0, memcmp(header, expected, 8));
  EXPECT_EQ(kFramePadding, GetFrameType(header));
  EXPECT_EQ(0x01020304u, GetFrameLength(header));
  PutFrameHeader(header, 0xFFFFFFFE, 0x80000001);
  EXPECT_EQ(0xFFFFFFFEu, GetFrameType(header));
  EXPECT_EQ(0x80000001u, GetFrameLength(header));
}

// n is the payload of the data frame just written; n = 0 is a keep-alive, one whole 14336-byte
// padding frame. For n = 14319, 8 + 14319 leaves 9 bytes: an 8-byte header and 1 filler byte.
TEST(HttpWire, PaddingCompletesWritesTo14336) {
  struct {
    uint32_t n;
    uint32_t padding;
  } cases[] = {
      {0, 14336},              // a keep-alive
      {1, 14327}, {5, 14323},  // 8 + 5 + 14323 = 14336
      {14319, 9},              // the smallest padding frame
      {14320, 0},              // 8 bytes of room cannot hold a frame with filler
      {14327, 0}, {14328, 0}, {14336, 0}, {20000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(c.padding, PaddingSize(c.n));
    const std::vector<uint8_t> pad = PadTo(c.n);
    ASSERT_EQ(c.padding, pad.size());
    if (c.padding > 0) {
      EXPECT_EQ(kFramePadding, GetFrameType(pad.data()));
      EXPECT_EQ(c.padding - 8, GetFrameLength(pad.data()));
      // With n = 0 there is no data frame, so the 8 + n sum does not apply.
      if (c.n > 0) {
        EXPECT_EQ(kPaddingTarget, 8 + c.n + c.padding);
      }
    }
  }
}

TEST(HttpWire, IdentifierText) {
  // Formatting uses upper-case hex with dashes at fixed places; parsing accepts either case.
  EXPECT_EQ("01234567-89AB-CDEF-FEDC-BA9876543210", FormatTunnelID(kID));
  struct {
    const char* text;
    bool ok;
  } cases[] = {
      {"01234567-89AB-CDEF-FEDC-BA9876543210", true},
      {"01234567-89ab-cdef-fedc-ba9876543210", true},
      {"0123456789ABCDEFFEDCBA9876543210XXXX", false},  // no dashes
      {"01234567089AB-CDEF-FEDC-BA987654321", false},   // dash misplaced
      {"01234567-89AB-CDEF-FEDC-BA987654321G", false},  // not a hex digit
      {"01234567 89AB-CDEF-FEDC-BA9876543210", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // id is compared only when parsing succeeds.
    TTunnelID id{};
    ASSERT_EQ(c.ok, ParseTunnelID(c.text, id));
    if (c.ok) {
      EXPECT_EQ(kID, id);
    }
  }
}

TEST(HttpWire, OkResponseIsHeaderPaddedThenTwoKeepAlives) {
  const std::vector<uint8_t> r = OkResponse();
  const size_t h = sizeof(kOkHeader) - 1;
  // Exactly three targets: the header plus a padding frame filling the first 14336 bytes, then
  // full keep-alives at offsets 14336 and 28672.
  ASSERT_EQ(3u * kPaddingTarget, r.size());
  EXPECT_EQ(kOkHeader, Text(r, 0, h));
  EXPECT_EQ(kFramePadding, GetFrameType(&r[h]));
  EXPECT_EQ(kPaddingTarget - h - 8, GetFrameLength(&r[h]));
  for (size_t at : {size_t{kPaddingTarget}, size_t{2 * kPaddingTarget}}) {
    EXPECT_EQ(kFramePadding, GetFrameType(&r[at]));
    EXPECT_EQ(kPaddingTarget - 8, GetFrameLength(&r[at]));
  }
}

TEST(HttpWire, FoundResponseAndEndFrame) {
  const std::vector<uint8_t> r = FoundResponse();
  const std::string header =
      "HTTP/1.0 302 Found\r\nConnection: close\r\nContent-Length: 8\r\n"
      "Content-Type: tessaly/protocol\r\n\r\n";
  // Content-Length 8 covers one all-zero 8-byte frame, the same bytes as EndFrame().
  ASSERT_EQ(header.size() + 8, r.size());
  EXPECT_EQ(header, Text(r, 0, header.size()));
  EXPECT_EQ(std::vector<uint8_t>(8, 0), std::vector<uint8_t>(r.end() - 8, r.end()));
  EXPECT_EQ(std::vector<uint8_t>(8, 0), EndFrame());
}

TEST(HttpWire, PeerRequests) {
  EXPECT_EQ(
      "GET http://127.0.0.1:5497/01234567-89AB-CDEF-FEDC-BA9876543210 HTTP/1.0\r\n"
      "Proxy-Connection: Keep-Alive\r\nPragma: no-cache\r\nHost: 127.0.0.1:5497\r\n"
      "Accept: tessaly/protocol\r\n\r\n",
      GetRequest("127.0.0.1:5497", kID));
  const std::string post = PostRequest("127.0.0.1:5497", kID);
  EXPECT_EQ(
      "POST http://127.0.0.1:5497/01234567-89AB-CDEF-FEDC-BA9876543210 HTTP/1.0\r\n"
      "Proxy-Connection: Keep-Alive\r\nPragma: no-cache\r\nHost: 127.0.0.1:5497\r\n"
      "Content-Length: 999999999\r\nContent-Type: tessaly/protocol\r\n\r\n",
      post);
  const std::vector<uint8_t> body = PostBodyStart(static_cast<uint32_t>(post.size()));
  // The POST header plus the body start fill four targets, 57344 bytes, and the first body frame's
  // length completes the first 14336-byte block.
  EXPECT_EQ(4u * kPaddingTarget, post.size() + body.size());
  EXPECT_EQ(kPaddingTarget - post.size() - 8, GetFrameLength(body.data()));
}

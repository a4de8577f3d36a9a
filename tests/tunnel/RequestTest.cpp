// The listener's request reader, fed the way a connection delivers bytes:
// nothing is read below the reader's threshold, and each read takes what
// NextRead allows of what has arrived so far.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transport/UHttpRequest.h"

using namespace UHttpRequest;
using namespace UHttpWire;

namespace {

// A fixed 16-byte tunnel ID shared by every request here.
const TTunnelID kID = {0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
const std::string kHost = "127.0.0.1:5497";

std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Delivers input in the given arrival pieces (the rest arrives last); returns
// how many bytes the reader left unread.
struct SResult {
  SRequestReader reader;
  size_t unread;
};

// Each listed piece adds that many bytes to what has arrived, and the whole input is appended as a
// last piece so everything arrives in the end; after each arrival the reader is fed as long as
// NextRead allows, and a 0 means wait for more.
SResult Deliver(const std::vector<uint8_t>& input, std::vector<size_t> pieces = {}) {
  SResult res;
  size_t arrived = 0, read = 0;
  pieces.push_back(input.size());
  for (size_t piece : pieces) {
    // Clamped so the appended final piece never counts beyond the input's end.
    arrived = std::min(input.size(), arrived + piece);
    for (;;) {
      uint32_t threshold = 0;
      // NextRead is given only the bytes that have arrived but are not yet read; the threshold it
      // reports is not needed by this loop.
      const uint32_t want = NextRead(res.reader, static_cast<uint32_t>(arrived - read), &threshold);
      if (want == 0) break;
      EXPECT_LE(want, kMaxRead);
      Feed(res.reader, input.data() + read, want);
      read += want;
    }
  }
  res.unread = input.size() - read;
  return res;
}

// The body start is computed from the request's length and appended straight after it.
std::vector<uint8_t> PostWithBody(const std::string& request) {
  return Concat(Bytes(request), PostBodyStart(static_cast<uint32_t>(request.size())));
}

}  // namespace

TEST(HttpRequest, GetCompletesAtHeaderEnd) {
  const SResult r = Deliver(Bytes(GetRequest(kHost, kID)));
  EXPECT_EQ(kRequestComplete, r.reader.state);
  EXPECT_TRUE(r.reader.isGet);
  EXPECT_EQ(kID, r.reader.tunnelID);
}

// The reader completes once the header and the first frame are in; the remaining 3 *
// kPaddingTarget bytes are left unread for the tunnel.
TEST(HttpRequest, PostSkipsOnlyItsFirstFrame) {
  const std::vector<uint8_t> input = PostWithBody(PostRequest(kHost, kID));
  const SResult r = Deliver(input);
  EXPECT_EQ(kRequestComplete, r.reader.state);
  EXPECT_FALSE(r.reader.isGet);
  EXPECT_EQ(kID, r.reader.tunnelID);
  EXPECT_EQ(3u * kPaddingTarget, r.unread);  // the rest belongs to the tunnel
}

// An origin-form path, "/" plus the ID, is accepted alongside an extra Via header.
TEST(HttpRequest, ProxyOriginFormIsAccepted) {
  const std::string request =
      "GET /" + FormatTunnelID(kID) + " HTTP/1.0\r\nHost: 127.0.0.1:5497\r\nVia: 1.1 proxy\r\n\r\n";
  const SResult r = Deliver(Bytes(request));
  EXPECT_EQ(kRequestComplete, r.reader.state);
  EXPECT_EQ(kID, r.reader.tunnelID);
}

// Splits run from the end of the request line to 12 bytes past the header; each must complete and
// leave the same amount unread as a single delivery does.
TEST(HttpRequest, HeaderSplitAnywhereAfterRequestLine) {
  const std::string request = PostRequest(kHost, kID);
  const std::vector<uint8_t> input = PostWithBody(request);
  const size_t lineEnd = request.find("\r\n") + 2;
  for (size_t split = lineEnd; split <= request.size() + 12; ++split) {
    SCOPED_TRACE(split);
    const SResult r = Deliver(input, {split});
    EXPECT_EQ(kRequestComplete, r.reader.state);
    EXPECT_EQ(3u * kPaddingTarget, r.unread);
  }
}

// Below 42 bytes NextRead returns 0 and sets the threshold to 42; at 42 it takes all 42; with
// 100000 available it is capped at kMaxRead.
TEST(HttpRequest, FewerThan42BytesAreNotLookedAt) {
  const std::vector<uint8_t> input = Bytes(GetRequest(kHost, kID));
  SRequestReader reader;
  uint32_t threshold = 0;
  EXPECT_EQ(0u, NextRead(reader, 41, &threshold));
  EXPECT_EQ(42u, threshold);
  EXPECT_EQ(42u, NextRead(reader, 42, &threshold));
  EXPECT_EQ(kMaxRead, NextRead(reader, 100000, &threshold));
}

TEST(HttpRequest, RefusedRequests) {
  const std::string id = FormatTunnelID(kID);
  std::string noDashes = id;
  // Replacing each dash with '0' keeps the ID's length but breaks its format.
  for (char& c : noDashes)
    if (c == '-') c = '0';
  const std::string tail = "\r\nHost: x\r\n\r\n";
  const std::string cases[] = {
      "PUT http://h/" + id + " HTTP/1.0" + tail,
      "GET http://h/" + noDashes + " HTTP/1.0" + tail,
      "GET /" + id.substr(1) + " HTTP/1.0" + tail,  // version only 36 bytes in
      "GET http://h/" + id + " HTTP/1.1" + tail,
      "GET http://h/" + id + " HTTP/1.0\r\nX: " + std::string(252, 'a') + tail,  // 257-byte line
      std::string(5000, '\0'),
  };
  // Refused for the wrong method, the dashless ID, the shortened path, HTTP/1.1, an over-long
  // header line or zero bytes; once refused, the reader asks for nothing more even with 1000 bytes
  // available.
  for (const std::string& c : cases) {
    SCOPED_TRACE(c.substr(0, 60));
    const SResult r = Deliver(Bytes(c));
    EXPECT_EQ(kRequestRefused, r.reader.state);
    uint32_t threshold = 0;
    EXPECT_EQ(0u, NextRead(r.reader, 1000, &threshold));  // never reads again
  }
}

// "X: " plus 250 letters plus CRLF is 255 bytes and with 251 letters it is 256; the expected state
// follows from comparing that length to kMaxHeaderLine.
TEST(HttpRequest, LineOf256BytesIsTheLongestAccepted) {
  const std::string head = "GET http://h/" + FormatTunnelID(kID) + " HTTP/1.0\r\n";
  for (size_t value : {size_t{250}, size_t{251}}) {
    SCOPED_TRACE(value);
    const std::string line = "X: " + std::string(value, 'a') + "\r\n";  // 255 or 256... bytes
    const SResult r = Deliver(Bytes(head + line + "\r\n"));
    EXPECT_EQ(line.size() <= kMaxHeaderLine ? kRequestComplete : kRequestRefused, r.reader.state);
  }
}

// About 200000 bytes of header lines with no blank line, arriving in pieces of 100, 7000 and 30000
// before the rest: the reader stays in the header state yet reads every byte.
TEST(HttpRequest, EndlessHeaderNeverCompletesAndKeepsReading) {
  std::string header = "GET http://h/" + FormatTunnelID(kID) + " HTTP/1.0\r\n";
  while (header.size() < 200000) header += "X-Filler: 0123456789\r\n";
  const SResult r = Deliver(Bytes(header), {100, 7000, 30000});
  EXPECT_EQ(kRequestHeader, r.reader.state);
  EXPECT_EQ(0u, r.unread);  // read and forgotten, not piled up
}

// The first frame here is a data frame with a 3-byte payload, followed by 4 further bytes; the
// unread count shows where the reader stopped.
TEST(HttpRequest, FirstPostFrameArrivingInPieces) {
  const std::string request = PostRequest(kHost, kID);
  std::vector<uint8_t> input = Bytes(request);
  uint8_t header[8];
  PutFrameHeader(header, kFrameData, 3);  // the first frame is skipped whatever its type
  input.insert(input.end(), header, header + 8);
  input.insert(input.end(), {'a', 'b', 'c', 'N', 'E', 'X', 'T'});
  const size_t n = request.size();
  struct {
    std::vector<size_t> pieces;
    size_t unread;
  } cases[] = {
      {{}, 0},  // all in one read: what follows the first frame there is dropped
      {{n}, 4}, {{n + 3}, 4}, {{n + 8}, 4}, {{n + 9}, 4},  // later reads stop at its end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pieces.empty() ? 0 : c.pieces[0]);
    const SResult r = Deliver(input, c.pieces);
    EXPECT_EQ(kRequestComplete, r.reader.state);
    EXPECT_EQ(c.unread, r.unread);
  }
}

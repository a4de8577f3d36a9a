// UClientTunnel: requests, frames and padding of the tunnel's client side.
#include "tools/UClientTunnel.h"

#include "tools/UClientNet.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>

namespace UClientTunnel {

namespace {

using UClientNet::Fail;
using UClientNet::TClock;
using UClientNet::WaitFor;

// Receive treats any type other than data or padding as the end of the stream.
constexpr uint32_t kData = 1, kPadding = 2, kEnd = 0;  // any other type ends the stream too
// Each frame header is a 4-byte type followed by a 4-byte payload length, both big-endian.
constexpr size_t kHeader = 8;
constexpr size_t kPadTarget = 14336;
// Cap on buffered bytes while looking for the end of the GET's response header.
constexpr size_t kMaxResponseHeader = 16384;

int Open(const std::string& host, uint16_t port, TClock::time_point deadline,
         const std::string& peer) {
  return UClientNet::Connect(UClientNet::Resolve(host, port), peer, deadline);
}

// Passes an empty what, so the errors read "timed out sending" and "cannot send" with no object
// named.
void SendAll(int fd, const uint8_t* data, size_t size, TClock::time_point deadline,
             const std::string& peer) {
  UClientNet::SendAll(fd, data, size, peer, deadline, "");
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

uint32_t GetU32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Writes the 8-byte header and then the payload. A zero-length frame is the header alone.
void AppendFrame(std::vector<uint8_t>& out, uint32_t type, const uint8_t* data, size_t size) {
  PutU32(out, type);
  PutU32(out, static_cast<uint32_t>(size));
  if (size > 0) out.insert(out.end(), data, data + size);
}

// A padding frame completing `written` bytes to the padding target: the
// same rule as the tracker's, since proxies may hold back shorter writes.
void AppendPadding(std::vector<uint8_t>& out, size_t written, bool afterFrame) {
  // Example: after a 100-byte data frame (108 bytes), room is 14236. Less the padding frame's own
  // header that leaves 14228, i.e. 8 + 14220 zero bytes, making 14336 in all.
  if (written >= kPadTarget) return;
  size_t room = kPadTarget - written;
  if (afterFrame) {
    // A padding frame needs its 8-byte header and at least one byte. When less room remains, e.g.
    // written 14330, nothing is added and the write stays shorter than the target.
    if (room < 9) return;
    room -= kHeader;
  }
  if (room < 9) return;
  PutU32(out, kPadding);
  PutU32(out, static_cast<uint32_t>(room - kHeader));
  out.resize(out.size() + room - kHeader, 0);
}

// Draws 16 random bytes and uses the low 8 bits of each draw. They become 32 uppercase hex digits
// with hyphens before bytes 4, 6, 8 and 10, i.e. groups of 8-4-4-4-12.
std::string NewIdentifier() {
  static const char kHex[] = "0123456789ABCDEF";
  std::random_device random;
  std::string text;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    const unsigned byte = random() & 0xFF;
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

std::string Request(const char* method, const std::string& host, const std::string& id,
                    const std::string& tail) {
  return std::string(method) + " http://" + host + "/" + id +
         " HTTP/1.0\r\nProxy-Connection: Keep-Alive\r\nPragma: no-cache\r\nHost: " + host + "\r\n" +
         tail + "\r\n";
}

}  // namespace

// Order matters: the GET is sent first, then the POST with its padded opening, and only then is
// the GET's response read. Both requests carry the same identifier, which is what pairs the two
// halves.
CTunnel::CTunnel(const SRoute& route, TDeadline deadline) : mDeadline(deadline) {
  const bool viaProxy = !route.proxyHost.empty();
  const std::string hostText = route.host + ":" + std::to_string(route.port);
  // Example: "proxy:8080 to tracker:5497" through a proxy, "tracker:5497" without one.
  mPeer = viaProxy ? route.proxyHost + ":" + std::to_string(route.proxyPort) + " to " + hostText
                   : hostText;
  const std::string& connectHost = viaProxy ? route.proxyHost : route.host;
  const uint16_t connectPort = viaProxy ? route.proxyPort : route.port;
  const std::string id = NewIdentifier();
  try {
    mGet = Open(connectHost, connectPort, deadline, mPeer);
    const std::string get = Request("GET", hostText, id, "Accept: tessaly/protocol\r\n");
    SendAll(mGet, reinterpret_cast<const uint8_t*>(get.data()), get.size(), deadline, mPeer);

    mPost = Open(connectHost, connectPort, deadline, mPeer);
    const std::string post = Request(
        "POST", hostText, id, "Content-Length: 999999999\r\nContent-Type: tessaly/protocol\r\n");
    std::vector<uint8_t> opening(post.begin(), post.end());
    // Example: a 200-byte request gives written 192 and room 14144, less 8 for the frame this
    // padding follows; the padding frame is 14136 bytes, and the request plus padding is 14336.
    AppendPadding(opening, post.size() - kHeader, true);  // header plus padding: 14336
    // Each call with 0 and false appends a full 14336-byte padding frame (8 + 14328). The opening
    // therefore totals 4 × 14336 = 57344 bytes.
    for (int i = 0; i < 3; ++i) AppendPadding(opening, 0, false);
    SendAll(mPost, opening.data(), opening.size(), deadline, mPeer);

    // The GET's response header, up to its empty line.
    for (;;) {
      // Searches the buffered GET bytes for the blank line that ends the response header.
      const auto end = std::search(mPending.begin(), mPending.end(), "\r\n\r\n", "\r\n\r\n" + 4);
      if (end != mPending.end()) {
        // The status line is everything up to the first CR; it must contain " 200".
        const std::string status(mPending.begin(),
                                 std::find(mPending.begin(), mPending.end(), '\r'));
        if (status.find(" 200") == std::string::npos)
          Fail("tunnel refused: \"" + status + "\"", mPeer);
        // Bytes after the header are kept, since they already belong to the framed body that
        // Receive parses.
        mPending.erase(mPending.begin(), end + 4);
        break;
      }
      if (mPending.size() > kMaxResponseHeader) Fail("no end of the response header", mPeer);
      if (!WaitFor(mGet, POLLIN, deadline)) Fail("timed out waiting for the tunnel", mPeer);
      uint8_t buffer[4096];
      ssize_t n = recv(mGet, buffer, sizeof buffer, 0);
      if (n == 0) Fail("tunnel closed before its response", mPeer);
      // An interrupted or empty read loops back to poll.
      if (n < 0 && errno != EINTR && errno != EAGAIN) Fail("cannot read the tunnel", mPeer, errno);
      if (n > 0) mPending.insert(mPending.end(), buffer, buffer + n);
    }
  } catch (...) {
    // The destructor does not run when the constructor throws, so both halves are closed here.
    // Halves not yet opened are still -1 and are skipped.
    if (mGet >= 0) close(mGet);
    if (mPost >= 0) close(mPost);
    throw;
  }
}

// The end frame is sent with MSG_DONTWAIT, so closing never blocks; its result is ignored.
CTunnel::~CTunnel() {
  std::vector<uint8_t> end;
  AppendFrame(end, kEnd, nullptr, 0);
  send(mPost, end.data(), end.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  close(mPost);
  close(mGet);
}

// The data frame and its padding go out in one write. Example: a 6-byte payload gives 14 + 8 +
// 14314 = 14336 bytes.
void CTunnel::Send(const uint8_t* data, size_t size) {
  std::vector<uint8_t> frame;
  AppendFrame(frame, kData, data, size);
  AppendPadding(frame, size, true);
  SendAll(mPost, frame.data(), frame.size(), mDeadline, mPeer);
}

// mType and mLeft carry a frame that is split across reads. Only data payloads reach out, and
// padding is skipped. The function returns once data arrived, the stream ended, or the wait ran
// out.
bool CTunnel::Receive(std::vector<uint8_t>& out, TDeadline until) {
  const size_t before = out.size();
  while (!mEnded) {
    size_t at = 0;
    while (at < mPending.size() && !mEnded) {
      if (mLeft == 0) {
        // A partial frame header stays in mPending until more bytes arrive.
        if (mPending.size() - at < kHeader) break;
        mType = GetU32(&mPending[at]);
        mLeft = GetU32(&mPending[at + 4]);
        at += kHeader;
        // The length of an ending frame is read but never used.
        mEnded = mType != kData && mType != kPadding;
        continue;
      }
      const size_t n = std::min<size_t>(mLeft, mPending.size() - at);
      if (mType == kData) out.insert(out.end(), mPending.begin() + at, mPending.begin() + at + n);
      at += n;
      mLeft -= static_cast<uint32_t>(n);
    }
    mPending.erase(mPending.begin(), mPending.begin() + at);
    if (out.size() > before || mEnded) break;
    // The wait is bounded by both the caller's until and the tunnel's own deadline.
    if (!WaitFor(mGet, POLLIN, std::min(until, mDeadline))) break;
    uint8_t buffer[16384];
    ssize_t n = recv(mGet, buffer, sizeof buffer, 0);
    // A closed GET ends the stream just as an end frame does.
    if (n == 0) mEnded = true;
    if (n < 0 && errno != EINTR && errno != EAGAIN) Fail("tunnel lost", mPeer, errno);
    if (n > 0) mPending.insert(mPending.end(), buffer, buffer + n);
  }
  // Data delivered gives true even if the stream also ended; a time-out with nothing gives true;
  // an ended stream with nothing gives false.
  return out.size() > before || !mEnded;
}

// Follows the direct fetch, except that Receive reports a time-out as no bytes and a still-open
// tunnel.
std::vector<UClientWire::SListedServer> FetchListing(const SRoute& route, int timeoutMs,
                                                     int settleMs) {
  using UClientWire::CListingDecoder;
  const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
  // The tunnel's destructor sends the end frame and closes both halves on every exit, including
  // errors.
  CTunnel tunnel(route, deadline);
  tunnel.Send(UClientWire::kHandshake.data(), UClientWire::kHandshake.size());
  CListingDecoder decoder;
  for (;;) {
    auto until = deadline;
    if (decoder.Progress() == CListingDecoder::EProgress::kMaybeComplete)
      until = std::min(deadline, TClock::now() + std::chrono::milliseconds(settleMs));
    std::vector<uint8_t> bytes;
    const bool open = tunnel.Receive(bytes, until);
    if (!bytes.empty()) decoder.Feed(bytes.data(), bytes.size());
    if (decoder.Progress() == CListingDecoder::EProgress::kComplete) break;
    // No bytes means the wait ran out or the stream ended. A possibly complete listing is
    // accepted; otherwise an ended stream or a passed deadline is an error, and anything else
    // waits again.
    if (bytes.empty()) {
      if (decoder.Progress() == CListingDecoder::EProgress::kMaybeComplete) break;
      if (!open) throw std::runtime_error("tunnel ended before the listing was complete");
      if (TClock::now() >= deadline)
        throw std::runtime_error("timed out waiting for the listing through the tunnel");
    }
  }
  return decoder.Servers();
}

}  // namespace UClientTunnel

// UClientSocket: blocking-free TCP listing fetch and UDP announcement sending.
#include "tools/UClientSocket.h"

#include "tools/UClientNet.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace UClientSocket {

using UClientWire::CListingDecoder;

namespace {

// Closes the descriptor on every path out.
class CFd {
 public:
  // Owns one descriptor and closes it exactly once, since copies are deleted. A negative value
  // from a failed socket() is never closed.
  explicit CFd(int fd) : mFd(fd) {}
  ~CFd() {
    if (mFd >= 0) close(mFd);
  }
  CFd(const CFd&) = delete;
  CFd& operator=(const CFd&) = delete;
  int Get() const { return mFd; }

 private:
  int mFd;
};

using UClientNet::Fail;
using UClientNet::Peer;
using UClientNet::TClock;
using UClientNet::WaitFor;

// Progress summary for error texts, e.g. "120 bytes, 3 servers received".
std::string Describe(const CListingDecoder& decoder) {
  return std::to_string(decoder.BytesFed()) + " bytes, " +
         std::to_string(decoder.Servers().size()) + " servers received";
}

}  // namespace

// One deadline, fixed before connecting, covers the connect, the handshake and every read. The
// settle wait below can only shorten a wait, never extend it.
std::vector<UClientWire::SListedServer> FetchListing(const std::string& host, uint16_t port,
                                                     int timeoutMs, int settleMs) {
  const std::string peer = Peer(host, port);
  const sockaddr_in address = UClientNet::Resolve(host, port);
  const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);

  CFd fd(UClientNet::Connect(address, peer, deadline));
  UClientNet::SendAll(fd.Get(), UClientWire::kHandshake.data(), UClientWire::kHandshake.size(),
                      peer, deadline, "the handshake");

  CListingDecoder decoder;
  uint8_t buffer[16384];
  for (;;) {
    // With timeoutMs 5000 and settleMs 300, a listing that may be complete waits at most 300 ms
    // more for bytes, and less if the overall deadline is nearer.
    auto waitUntil = deadline;
    if (decoder.Progress() == CListingDecoder::EProgress::kMaybeComplete)
      waitUntil = std::min(deadline, TClock::now() + std::chrono::milliseconds(settleMs));
    if (!WaitFor(fd.Get(), POLLIN, waitUntil)) {
      // Silence after a possibly complete listing is taken as its end. Silence at any other point
      // is a time-out.
      if (decoder.Progress() == CListingDecoder::EProgress::kMaybeComplete) break;
      Fail("timed out waiting for the listing after " + Describe(decoder), peer);
    }
    ssize_t n = recv(fd.Get(), buffer, sizeof buffer, 0);
    if (n < 0) {
      // A wake-up with nothing to read goes back to waiting.
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      // A receive error is tolerated only when the records already match the announced total.
      if (decoder.Progress() == CListingDecoder::EProgress::kMaybeComplete) break;
      Fail("connection lost after " + Describe(decoder), peer, errno);
    }
    // An orderly close. Before the echo it points to a refused handshake, and after it to a
    // cut-off listing.
    if (n == 0) {
      if (decoder.Progress() == CListingDecoder::EProgress::kMaybeComplete) break;
      if (!decoder.EchoSeen())
        Fail("connection closed before the handshake echo (handshake refused?)", peer);
      Fail("truncated listing: connection closed after " + Describe(decoder), peer);
    }
    decoder.Feed(buffer, static_cast<size_t>(n));
    // Reading stops as soon as the listing is certain; later bytes are never read.
    if (decoder.Progress() == CListingDecoder::EProgress::kComplete) break;
  }
  return decoder.Servers();
}

// Uses one unconnected UDP socket and sendto per datagram. Nothing is read back, so success only
// means the local stack accepted each datagram.
void SendDatagrams(const std::string& host, uint16_t port,
                   const std::vector<std::vector<uint8_t>>& datagrams) {
  const std::string peer = Peer(host, port);
  const sockaddr_in address = UClientNet::Resolve(host, port);
  CFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (fd.Get() < 0) Fail("cannot create a socket", peer, errno);
  for (const auto& datagram : datagrams) {
    ssize_t n;
    do {
      n = sendto(fd.Get(), datagram.data(), datagram.size(), 0,
                 reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (n < 0 && errno == EINTR);
    if (n < 0) Fail("cannot send an announcement", peer, errno);
  }
}

}  // namespace UClientSocket

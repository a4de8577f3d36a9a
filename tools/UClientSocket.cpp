// UClientSocket: blocking-free TCP listing fetch and UDP announcement sending.
#include "tools/UClientSocket.h"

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

using TClock = std::chrono::steady_clock;

std::string Peer(const std::string& host, uint16_t port) {
  return host + ":" + std::to_string(port);
}

[[noreturn]] void Fail(const std::string& what, const std::string& peer, int error = 0) {
  std::string text = what + " (" + peer + ")";
  if (error != 0) text += ": " + std::string(std::strerror(error));
  throw std::runtime_error(text);
}

sockaddr_in Resolve(const std::string& host, uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0 || found == nullptr)
    throw std::runtime_error("cannot resolve host " + host + ": " + gai_strerror(rc));
  sockaddr_in address;
  std::memcpy(&address, found->ai_addr, sizeof address);
  freeaddrinfo(found);
  address.sin_port = htons(port);
  return address;
}

int RemainingMs(TClock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Waits for events on fd until the deadline; false on time-out.
bool WaitFor(int fd, short events, TClock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int rc = poll(&p, 1, RemainingMs(deadline));
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
  }
}

void Connect(int fd, const sockaddr_in& address, const std::string& peer,
             TClock::time_point deadline) {
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return;
  if (errno == ECONNREFUSED) Fail("connection refused", peer);
  if (errno != EINPROGRESS) Fail("cannot connect", peer, errno);
  if (!WaitFor(fd, POLLOUT, deadline)) Fail("timed out connecting", peer);
  int error = 0;
  socklen_t size = sizeof error;
  getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
  if (error == ECONNREFUSED) Fail("connection refused", peer);
  if (error != 0) Fail("cannot connect", peer, error);
}

void SendAll(int fd, const uint8_t* data, size_t size, const std::string& peer,
             TClock::time_point deadline) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, deadline)) Fail("timed out sending the handshake", peer);
    } else if (n < 0 && errno != EINTR) {
      Fail("cannot send the handshake", peer, errno);
    }
  }
}

std::string Describe(const CListingDecoder& decoder) {
  return std::to_string(decoder.BytesFed()) + " bytes, " +
         std::to_string(decoder.Servers().size()) + " servers received";
}

}  // namespace

std::vector<UClientWire::SListedServer> FetchListing(const std::string& host, uint16_t port,
                                                     int timeoutMs, int settleMs) {
  const std::string peer = Peer(host, port);
  const sockaddr_in address = Resolve(host, port);
  const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);

  CFd fd(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (fd.Get() < 0) Fail("cannot create a socket", peer, errno);
  Connect(fd.Get(), address, peer, deadline);
  SendAll(fd.Get(), UClientWire::kHandshake.data(), UClientWire::kHandshake.size(), peer, deadline);

  CListingDecoder decoder;
  uint8_t buffer[16384];
  for (;;) {
    auto waitUntil = deadline;
    if (decoder.Progress() == CListingDecoder::EProgress::kMaybeComplete)
      waitUntil = std::min(deadline, TClock::now() + std::chrono::milliseconds(settleMs));
    if (!WaitFor(fd.Get(), POLLIN, waitUntil)) {
      if (decoder.Progress() == CListingDecoder::EProgress::kMaybeComplete) break;
      Fail("timed out waiting for the listing after " + Describe(decoder), peer);
    }
    ssize_t n = recv(fd.Get(), buffer, sizeof buffer, 0);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      if (decoder.Progress() == CListingDecoder::EProgress::kMaybeComplete) break;
      Fail("connection lost after " + Describe(decoder), peer, errno);
    }
    if (n == 0) {
      if (decoder.Progress() == CListingDecoder::EProgress::kMaybeComplete) break;
      if (!decoder.EchoSeen())
        Fail("connection closed before the handshake echo (handshake refused?)", peer);
      Fail("truncated listing: connection closed after " + Describe(decoder), peer);
    }
    decoder.Feed(buffer, static_cast<size_t>(n));
    if (decoder.Progress() == CListingDecoder::EProgress::kComplete) break;
  }
  return decoder.Servers();
}

void SendDatagrams(const std::string& host, uint16_t port,
                   const std::vector<std::vector<uint8_t>>& datagrams) {
  const std::string peer = Peer(host, port);
  const sockaddr_in address = Resolve(host, port);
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

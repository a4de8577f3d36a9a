// UClientNet: blocking-free socket helpers of the client.
#include "tools/UClientNet.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace UClientNet {

// The "host:port" label that every error text of these helpers carries.
std::string Peer(const std::string& host, uint16_t port) {
  return host + ":" + std::to_string(port);
}

// Always throws. An error of 0 adds no system text, e.g. Fail("timed out connecting", "h:5498")
// gives "timed out connecting (h:5498)".
void Fail(const std::string& what, const std::string& peer, int error) {
  std::string text = what + " (" + peer + ")";
  if (error != 0) text += ": " + std::string(std::strerror(error));
  throw std::runtime_error(text);
}

// Asks for IPv4 only and takes the first address found. The service is left null and the port is
// written afterwards in network byte order.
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

// Clamps an expired deadline to 0, because a negative poll time-out would wait without limit
// instead of returning at once.
int RemainingMs(TClock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Each retry after EINTR recomputes the time left, so interruptions cannot stretch the total wait
// past the deadline.
bool WaitFor(int fd, short events, TClock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int rc = poll(&p, 1, RemainingMs(deadline));
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
  }
}

namespace {

void FinishConnect(int fd, const sockaddr_in& address, const std::string& peer,
                   TClock::time_point deadline) {
  // The socket is non-blocking, so connect usually returns EINPROGRESS. The outcome is known only
  // after the socket becomes writable.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return;
  if (errno == ECONNREFUSED) Fail("connection refused", peer);
  if (errno != EINPROGRESS) Fail("cannot connect", peer, errno);
  if (!WaitFor(fd, POLLOUT, deadline)) Fail("timed out connecting", peer);
  int error = 0;
  socklen_t size = sizeof error;
  // SO_ERROR holds the deferred result of the connect: 0 means connected, anything else is the
  // failure's errno.
  getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
  if (error == ECONNREFUSED) Fail("connection refused", peer);
  if (error != 0) Fail("cannot connect", peer, error);
}

}  // namespace

// Non-blocking so that every later connect, send and receive can be bounded by poll. On any
// failure the descriptor is closed before rethrowing, so the caller owns it only on success.
int Connect(const sockaddr_in& address, const std::string& peer, TClock::time_point deadline) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) Fail("cannot create a socket", peer, errno);
  try {
    FinishConnect(fd, address, peer, deadline);
  } catch (...) {
    close(fd);
    throw;
  }
  return fd;
}

// Loops over partial sends. MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a
// SIGPIPE, and EINTR just retries.
void SendAll(int fd, const uint8_t* data, size_t size, const std::string& peer,
             TClock::time_point deadline, const std::string& what) {
  // Example: what "the handshake" gives "timed out sending the handshake", and an empty what gives
  // "timed out sending".
  const std::string object = what.empty() ? "" : " " + what;
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, deadline)) Fail("timed out sending" + object, peer);
    } else if (n < 0 && errno != EINTR) {
      Fail("cannot send" + object, peer, errno);
    }
  }
}

}  // namespace UClientNet

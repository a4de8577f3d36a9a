// The socket transport's platform half over POSIX sockets and epoll (through
// UPlatformQueue). See URegularTransport(P).h for the contract.
#include "transport/URegularTransport(P).h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>

#include "shell/UPlatformQueue.h"

namespace URegularTransport::Platform {

namespace {

// The send buffer size given to every socket OpenSocket makes.
constexpr int kSendBufferSize = 65536;
// Edge-triggered, so readiness is reported only on a change; Rearm applies the same set again.
constexpr uint32_t kWatched = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;

void OnReady(void* context, int, uint32_t ready) {
  unsigned events = 0;
  if (ready & EPOLLIN) events |= kEventRead;
  if (ready & EPOLLOUT) events |= kEventWrite;
  // Peer shutdown, hang-up and error all become a close event, and one call may carry several
  // events together.
  if (ready & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) events |= kEventClose;
  HandleEvents(static_cast<SRegularTransport*>(context), events);
}

void ToAddress(const sockaddr_in& in, SIPAddress* out) {
  out->type = kIPAddressType;
  out->port = ntohs(in.sin_port);
  // The address is copied as is, keeping network order in host.
  std::memcpy(&out->host, &in.sin_addr.s_addr, 4);  // already network order
  out->reserved = 0;
}

// Every call here returns a count or zero on success and a negated errno on failure.
long Result(long r) {
  return r < 0 ? -errno : r;
}

}  // namespace

void Init() {
  UPlatformQueue::Init();
}

int OpenSocket(bool isStream) {
  // Non-blocking and close-on-exec are set at creation, with no separate call that could fail
  // afterwards.
  int type = (isStream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC;
  int fd = socket(AF_INET, type, 0);
  if (fd < 0) return -errno;
  int size = kSendBufferSize;
  if (setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) != 0) {
    // errno is saved before close, which may change it; the socket is closed so the caller never
    // gets a half-set-up descriptor.
    int e = errno;
    close(fd);
    return -e;
  }
  return fd;
}

int Bind(int fd, uint32_t host, uint16_t port, bool reuseAddress) {
  if (reuseAddress) {
    int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return -errno;
  }
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(port);
  std::memcpy(&in.sin_addr.s_addr, &host, 4);  // host holds network order
  return bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0 ? 0 : -errno;
}

int Listen(int fd, int backlog) {
  return listen(fd, backlog) == 0 ? 0 : -errno;
}

int Accept(int fd, SIPAddress* outPeer) {
  sockaddr_in in{};
  socklen_t length = sizeof in;
  // Accepted sockets are made non-blocking and close-on-exec the same way.
  int c = accept4(fd, reinterpret_cast<sockaddr*>(&in), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (c < 0) return -errno;
  // Replies go out as the owner writes them: without this, a short echo
  // followed by a larger write waits for the peer's delayed acknowledgement.
  int on = 1;
  // The result is not checked; a socket without the option still works.
  setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ToAddress(in, outPeer);
  return c;
}

long Send(int fd, const void* data, uint32_t size) {
  // MSG_NOSIGNAL makes a write to a vanished peer return -EPIPE instead of raising SIGPIPE.
  return Result(send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT));
}

long Receive(int fd, void* buffer, uint32_t size) {
  return Result(recv(fd, buffer, size, MSG_DONTWAIT));
}

long ReceiveFrom(int fd, void* buffer, uint32_t size, SIPAddress* outPeer) {
  sockaddr_in in{};
  socklen_t length = sizeof in;
  long r = recvfrom(fd, buffer, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&in), &length);
  if (r < 0) return -errno;
  ToAddress(in, outPeer);
  return r;
}

long ReceiveMany(int fd, uint8_t* slots, uint32_t slotSize, uint32_t count, uint32_t* outSizes,
                 SIPAddress* outPeers) {
  constexpr uint32_t kMost = 64;
  // At most 64 datagrams per call, so the fixed stack arrays suffice; slot i starts at slots + i *
  // slotSize.
  if (count > kMost) count = kMost;
  iovec iov[kMost];
  sockaddr_in from[kMost];
  mmsghdr messages[kMost];
  for (uint32_t i = 0; i < count; ++i) {
    iov[i].iov_base = slots + static_cast<size_t>(i) * slotSize;
    iov[i].iov_len = slotSize;
    messages[i] = {};
    messages[i].msg_hdr.msg_name = &from[i];
    messages[i].msg_hdr.msg_namelen = sizeof from[i];
    messages[i].msg_hdr.msg_iov = &iov[i];
    messages[i].msg_hdr.msg_iovlen = 1;
  }
  int n = recvmmsg(fd, messages, count, MSG_DONTWAIT, nullptr);
  // On success, only the first n entries of outSizes and outPeers are filled.
  if (n < 0) return -errno;
  for (int i = 0; i < n; ++i) {
    outSizes[i] = messages[i].msg_len;  // already cut to the slot
    ToAddress(from[i], &outPeers[i]);
  }
  return n;
}

long BytesWaiting(int fd) {
  int n = 0;
  // FIONREAD gives the bytes readable now without reading them.
  return ioctl(fd, FIONREAD, &n) == 0 ? n : -errno;
}

void ShutdownSending(int fd) {
  // Ends only the sending direction, so the peer sees end of stream while reading can go on.
  shutdown(fd, SHUT_WR);
}

void Close(int fd) {
  // Unregistered before close, while the descriptor number still belongs to this socket.
  UPlatformQueue::RemoveFD(fd);
  close(fd);
}

void Register(int fd, SRegularTransport* t) {
  UPlatformQueue::AddFD(fd, kWatched, OnReady, t);
}

void Rearm(int fd) {
  UPlatformQueue::ModifyFD(fd, kWatched);
}

bool IsWouldBlock(long error) {
  // Both codes are checked because they may differ on some systems.
  return error == -EAGAIN || error == -EWOULDBLOCK;
}

bool IsConnectionGone(long error) {
  // These errors mean the peer or the path is lost, as opposed to a write that merely has to wait.
  return error == -ECONNRESET || error == -EPIPE || error == -ENOTCONN || error == -ETIMEDOUT ||
         error == -ECONNABORTED || error == -EHOSTUNREACH || error == -ENETUNREACH;
}

}  // namespace URegularTransport::Platform

// Helpers for transport tests: a recorder of transport messages, raw client
// sockets on 127.0.0.1, and pumping of the real event loop. Every wait is
// bounded by a count of turns so a broken transport fails instead of hanging.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <vector>

#include "foundation/UError.h"
#include "shell/UApplication.h"
#include "shell/UPlatformQueue.h"
#include "transport/URegularTransport.h"
#include "transport/UTransport.h"

namespace loopback {

inline uint32_t Host(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t octets[4] = {a, b, c, d};
  uint32_t host;
  std::memcpy(&host, octets, 4);
  return host;
}
inline const uint32_t kLoopback = Host(127, 0, 0, 1);

struct SEvent {
  void* object;
  uint32_t code;
};

// Records every transport message delivered to it.
struct SRecorder {
  std::vector<SEvent> events;
  static void Proc(void* context, void* object, uint32_t code, const void*, uint32_t) {
    static_cast<SRecorder*>(context)->events.push_back({object, code});
  }
  int Count(void* object, uint32_t code) const {
    int n = 0;
    for (const SEvent& e : events) n += (e.object == object && e.code == code) ? 1 : 0;
    return n;
  }
};

// One turn: wait briefly for the platform queue, then a pass of the loop.
inline void Turn(int waitMs = 20) {
  pollfd p{UPlatformQueue::GetPollFD(), POLLIN, 0};
  poll(&p, 1, waitMs);
  UApplication::ProcessMessages();
}

// Turns the loop until done() holds; at most maxTurns turns.
inline bool PumpUntil(const std::function<bool()>& done, const std::function<void()>& each = {},
                      int maxTurns = 500) {
  for (int i = 0; i < maxTurns; i++) {
    if (done()) return true;
    Turn();
    if (each) each();
  }
  return done();
}

// A few turns with nothing expected to happen.
inline void Settle() {
  for (int i = 0; i < 5; i++) Turn();
}

inline uint16_t FreePort(int type) {
  int fd = socket(AF_INET, type, 0);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in);
  socklen_t len = sizeof in;
  getsockname(fd, reinterpret_cast<sockaddr*>(&in), &len);
  close(fd);
  return ntohs(in.sin_port);
}

inline SIPAddress Address(uint16_t port) {
  return SIPAddress{kIPAddressType, port, 0, 0};
}

inline uint16_t LocalPort(int fd) {
  sockaddr_in in{};
  socklen_t len = sizeof in;
  getsockname(fd, reinterpret_cast<sockaddr*>(&in), &len);
  return ntohs(in.sin_port);
}

// A non-blocking client connected to 127.0.0.1:port. A small receive buffer
// makes the server's sends back up, so its send queue is exercised.
inline int Connect(uint16_t port, int receiveBuffer = 0) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(int));
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(port);
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

inline void SendAll(int fd, const void* data, size_t size) {
  ASSERT_EQ(send(fd, data, size, MSG_NOSIGNAL), static_cast<ssize_t>(size));
}

// Appends whatever the client can read now; false once the peer has closed.
inline bool ReadSome(int fd, std::vector<uint8_t>& into) {
  uint8_t chunk[65536];
  for (;;) {
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n > 0) {
      into.insert(into.end(), chunk, chunk + n);
      continue;
    }
    return n != 0;
  }
}

inline std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> v(size);
  for (size_t i = 0; i < size; i++) v[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
  return v;
}

inline SRegularTransport* Regular(TTransport t) {
  return static_cast<SRegularTransport*>(t->implementation);
}

// A loop, a TCP listener on 127.0.0.1 and a recorder.
class StreamFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    UApplication::Init();
    UTransport::Init();
    port = FreePort(SOCK_STREAM);
    listener = UTransport::New(kTCPProtocol, true, 0);
    UTransport::SetLocalIP(listener, kLoopback);
    SIPAddress a = Address(port);
    UTransport::Listen(listener, &a, sizeof a);
    UTransport::SetMessageHandler(listener, SRecorder::Proc, &recorder);
  }
  void TearDown() override {
    for (int fd : clients) close(fd);
    for (TTransport t : accepted) UTransport::Dispose(t);
    UTransport::Dispose(listener);
    UApplication::ProcessMessages();
  }

  // Connects a client and accepts it on the server side with the recorder.
  TTransport ConnectAndAccept(int* outClient, int receiveBuffer = 0) {
    int fd = Connect(port, receiveBuffer);
    EXPECT_GE(fd, 0);
    clients.push_back(fd);
    TTransport c = nullptr;
    PumpUntil([&] {
      if (c == nullptr) c = UTransport::Accept(listener, nullptr, nullptr);
      return c != nullptr;
    });
    EXPECT_NE(c, nullptr);
    if (c != nullptr) {
      UTransport::SetMessageHandler(c, SRecorder::Proc, &recorder);
      accepted.push_back(c);
    }
    *outClient = fd;
    return c;
  }

  void Forget(TTransport t) {
    for (auto& a : accepted)
      if (a == t) a = nullptr;
  }

  uint16_t port = 0;
  TTransport listener = nullptr;
  SRecorder recorder;
  std::vector<int> clients;
  std::vector<TTransport> accepted;
};

}  // namespace loopback

// A tunnel listener on 127.0.0.1 driven by the real event loop, a substituted
// clock that only moves when a test says so, and plain blocking sockets that
// play the client's two halves.
#pragma once
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/UError.h"
#include "shell/UApplication.h"
#include "shell/UClock.h"
#include "transport/UHttpTransport.h"
#include "transport/UHttpTunnel.h"
#include "transport/UHttpWire.h"
#include "transport/UTransport.h"

namespace tunnel {

using Bytes = std::vector<uint8_t>;

// Fake time in milliseconds; it moves only through Advance, since SetUp installs FakeClock as the
// clock source.
inline uint64_t sNow = 1000000;
inline uint64_t FakeClock() {
  return sNow;
}

// Messages the owner received, in order.
struct SOwner {
  std::vector<std::pair<uint32_t, void*>> messages;
  // Appends each message's code and object in arrival order; context must point to an SOwner.
  static void Proc(void* context, void* object, uint32_t code, const void*, uint32_t) {
    static_cast<SOwner*>(context)->messages.emplace_back(code, object);
  }
  // Counts messages that match both the object and the code.
  int Count(void* object, uint32_t code) const {
    int n = 0;
    for (const auto& m : messages) n += m.first == code && m.second == object;
    return n;
  }
};

inline SHttpTunnel* Tunnel(TTransport t) {
  // Only valid for transports whose implementation is an SHttpTunnel.
  return static_cast<SHttpTunnel*>(t->implementation);
}

inline Bytes ToBytes(const std::string& s) {
  return {s.begin(), s.end()};
}

class TunnelTest : public ::testing::Test {
 public:
  SOwner owner;
  TTransport listener = nullptr;
  uint16_t port = 0;
  std::vector<int> sockets;
  std::vector<TTransport> accepted;

  // The fake clock is installed before init; ports are tried upward from a pid-derived start until
  // Listen succeeds, and each failure disposes the listener and makes a fresh one before the next
  // try.
  void SetUp() override {
    UClock::SetSource(FakeClock);
    UApplication::Init();
    UTransport::Init();
    listener = UTransport::New(kTCPProtocol, false, 0);
    for (uint16_t p = 20000 + getpid() % 20000; port == 0; ++p) {
      SIPAddress a{kIPAddressType, p, 0x0100007F, 0};
      try {
        UTransport::SetLocalIP(listener, 0x0100007F);
        UTransport::Listen(listener, &a, sizeof a);
        port = p;
      } catch (const SError&) {
        UTransport::Dispose(listener);
        listener = UTransport::New(kTCPProtocol, false, 0);
      }
    }
    UTransport::SetMessageHandler(listener, SOwner::Proc, &owner);
  }

  // Client sockets close first, then accepted transports and the listener are disposed; the clock
  // then jumps 200000 ms so housekeeping frees what remains, before the real clock is restored.
  void TearDown() override {
    for (int fd : sockets) close(fd);
    for (TTransport t : accepted) UTransport::Dispose(t);
    UTransport::Dispose(listener);
    Advance(200000);  // housekeeping frees what is left
    UClock::SetSource(nullptr);
  }

  static void Pump() { UApplication::ProcessMessages(); }

  // Runs the loop until cond holds; false after 5 s of real time.
  static bool PumpUntil(const std::function<bool()>& cond) {
    // Checks after every pump, sleeping 1 ms between passes, and gives up after 5 s of real time,
    // not fake time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      Pump();
      if (cond()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Lets whatever is in flight on loopback arrive and be handled.
  static void Settle() {
    // Twenty pump-and-sleep rounds, roughly 20 ms of real time.
    for (int i = 0; i < 20; ++i) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  static void Advance(uint64_t ms) {
    // Moves fake time forward, then pumps once so timers that are now due run.
    sNow += ms;
    Pump();
  }

  int Connect(int receiveBuffer = 0) {
    // The receive buffer is set before connect so that it applies to the connection; the fd is
    // recorded so TearDown closes it.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0)
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a));
    sockets.push_back(fd);
    return fd;
  }

  static void Write(int fd, const Bytes& b) {
    size_t done = 0;
    while (done < b.size()) {
      // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE;
      // the ASSERT then returns from Write.
      ssize_t n = send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
      ASSERT_GT(n, 0);
      done += static_cast<size_t>(n);
    }
  }

  // Reads n bytes (fewer at end of stream), pumping the loop meanwhile.
  static Bytes Read(int fd, size_t n) {
    // Each pass pumps the loop, waits up to 1 ms for input and reads no more than is still wanted;
    // a recv of 0 or less, meaning end of stream or an error, stops early.
    Bytes out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (out.size() < n && std::chrono::steady_clock::now() < end) {
      Pump();
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 1) <= 0) continue;
      uint8_t buf[65536];
      ssize_t got = recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
      if (got <= 0) break;
      out.insert(out.end(), buf, buf + got);
    }
    return out;
  }

  // Reads to the end of the stream (or 5 s).
  static Bytes ReadToEnd(int fd) { return Read(fd, SIZE_MAX); }

  // Whether nothing at all is waiting to be read now.
  static bool NothingWaiting(int fd) {
    // Settling first lets in-flight bytes arrive; a poll with no timeout then reports only what is
    // already there.
    Settle();
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 0;
  }

  static UHttpWire::TTunnelID ID(uint8_t seed) {
    UHttpWire::TTunnelID id;
    // Byte i is seed * 17 + i, truncated to 8 bits: seed 1 gives 17, 18, 19 and so on.
    for (size_t i = 0; i < id.size(); ++i) id[i] = static_cast<uint8_t>(seed * 17 + i);
    return id;
  }

  std::string Host() const { return "127.0.0.1:" + std::to_string(port); }

  int OpenGet(const UHttpWire::TTunnelID& id, int receiveBuffer = 0) {
    int fd = Connect(receiveBuffer);
    Write(fd, ToBytes(UHttpWire::GetRequest(Host(), id)));
    return fd;
  }

  // The request and the start of its body go out in one write.
  int OpenPost(const UHttpWire::TTunnelID& id) {
    int fd = Connect();
    const std::string request = UHttpWire::PostRequest(Host(), id);
    Bytes b = ToBytes(request);
    const Bytes body = UHttpWire::PostBodyStart(static_cast<uint32_t>(request.size()));
    b.insert(b.end(), body.begin(), body.end());
    Write(fd, b);
    return fd;
  }

  // Retries Accept until a transport appears or 5 s pass; on success it gets the owner's handler,
  // is recorded for disposal, and the peer address is copied out.
  TTransport AcceptOne(SIPAddress* peer = nullptr) {
    TTransport t = nullptr;
    uint32_t size = sizeof(SIPAddress);
    SIPAddress a{};
    PumpUntil([&] {
      t = UTransport::Accept(listener, &a, &size);
      return t != nullptr;
    });
    if (t != nullptr) {
      UTransport::SetMessageHandler(t, SOwner::Proc, &owner);
      accepted.push_back(t);
      if (peer) *peer = a;
    }
    return t;
  }

  struct STunnel {
    TTransport t;
    int get;
    int post;
  };

  // A tunnel whose GET has already received the 200 response and padding.
  STunnel Open(uint8_t seed, int getReceiveBuffer = 0) {
    // Both halves connect before the accept; the GET then reads up to 3 * kPaddingTarget bytes,
    // which must equal OkResponse().
    STunnel s{};
    s.get = OpenGet(ID(seed), getReceiveBuffer);
    s.post = OpenPost(ID(seed));
    s.t = AcceptOne();
    EXPECT_NE(nullptr, s.t);
    EXPECT_EQ(UHttpWire::OkResponse(), Read(s.get, 3 * UHttpWire::kPaddingTarget));
    return s;
  }

  // Same layout as the frame body format: an 8-byte header from PutFrameHeader, then the payload.
  static Bytes Frame(uint32_t type, const Bytes& payload) {
    Bytes f(8);
    UHttpWire::PutFrameHeader(f.data(), type, static_cast<uint32_t>(payload.size()));
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
  }
};

}  // namespace tunnel

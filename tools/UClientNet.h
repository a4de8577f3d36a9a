// UClientNet: the client's socket helpers shared by the direct listing and the
// tunnel: resolving, connecting, sending and waiting, every wait bounded by a
// deadline. Failures are std::runtime_error whose text names the peer.
#pragma once
#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace UClientNet {

using TClock = std::chrono::steady_clock;

std::string Peer(const std::string& host, uint16_t port);
[[noreturn]] void Fail(const std::string& what, const std::string& peer, int error = 0);
sockaddr_in Resolve(const std::string& host, uint16_t port);
int RemainingMs(TClock::time_point deadline);
// Waits for events on fd until the deadline; false on time-out.
bool WaitFor(int fd, short events, TClock::time_point deadline);
// A connected non-blocking TCP socket; the caller closes it.
int Connect(const sockaddr_in& address, const std::string& peer, TClock::time_point deadline);
// what: the thing being sent, for the error texts ("the handshake").
void SendAll(int fd, const uint8_t* data, size_t size, const std::string& peer,
             TClock::time_point deadline, const std::string& what);

}  // namespace UClientNet

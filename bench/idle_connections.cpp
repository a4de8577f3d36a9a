// Idle connections: opens many loopback connections to a socket-transport
// listener, each of which sends half of a 6-byte request and then nothing,
// and measures the CPU the event loop uses while they sit there. An owner
// that waits for 6 bytes must not be woken again and again for the 3 it
// already saw; the figure to look for is (near) zero CPU and zero notices
// during the idle period.
//
// Usage: idle_connections [connections=1000] [idle seconds=3]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shell/UApplication.h"
#include "shell/UClock.h"
#include "shell/UPlatformQueue.h"
#include "transport/UTransport.h"

namespace {

struct SServer {
  TTransport listener = nullptr;
  std::vector<TTransport> connections;
  unsigned long notices = 0;
  unsigned long completeRequests = 0;
};

// Behaves like a listing server: accepts everything, and reads a request
// only once all 6 bytes are there.
void OnMessage(void* context, void* object, uint32_t code, const void*, uint32_t) {
  auto server = static_cast<SServer*>(context);
  server->notices++;
  if (object == server->listener) {
    while (TTransport c = UTransport::Accept(server->listener, nullptr, nullptr)) {
      UTransport::SetMessageHandler(c, OnMessage, server);
      server->connections.push_back(c);
    }
    return;
  }
  auto t = static_cast<TTransport>(object);
  if (code == msgTransportDataArrived && UTransport::GetReceiveSize(t) >= 6) {
    uint8_t request[6];
    UTransport::Receive(t, request, sizeof request);
    server->completeRequests++;
  }
}

void RaiseDescriptorLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  getrlimit(RLIMIT_NOFILE, &limit);
  std::printf("descriptor limit        %lu\n", static_cast<unsigned long>(limit.rlim_cur));
}

uint16_t FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in);
  socklen_t len = sizeof in;
  getsockname(fd, reinterpret_cast<sockaddr*>(&in), &len);
  close(fd);
  return ntohs(in.sin_port);
}

double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Runs the loop until done() holds, waiting in the kernel between passes; a
// bounded number of passes so a lost notice shows as a failure, not a hang.
template <class F>
bool PumpUntil(F done) {
  for (int pass = 0; pass < 10000; pass++) {
    UApplication::ProcessMessages();
    if (done()) return true;
    pollfd p{UPlatformQueue::GetPollFD(), POLLIN, 0};
    poll(&p, 1, 1000);
  }
  return done();
}

void QuitTimer(uint32_t timerID) {
  UPlatformQueue::KillTimer(timerID);
  UApplication::Quit();
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 3;
  RaiseDescriptorLimit();
  UApplication::Init();
  UTransport::Init();

  SServer server;
  uint8_t loopback[4] = {127, 0, 0, 1};
  uint32_t host;
  std::memcpy(&host, loopback, 4);
  uint16_t port = FreePort();
  server.listener = UTransport::New(kTCPProtocol, true, 0);
  UTransport::SetLocalIP(server.listener, host);
  SIPAddress address{kIPAddressType, port, 0, 0};
  UTransport::Listen(server.listener, &address, sizeof address);
  UTransport::SetMessageHandler(server.listener, OnMessage, &server);

  // Connect one at a time and let the loop accept, since the backlog is 10.
  std::vector<int> clients;
  uint64_t start = UClock::Milliseconds();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < count; i++) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 ||
        (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
      std::printf("connect %d failed: %s\n", i, std::strerror(errno));
      return 1;
    }
    clients.push_back(fd);
    PumpUntil([&] { return server.connections.size() > size_t(i); });
    if (send(fd, "TSY", 3, MSG_NOSIGNAL) != 3) {
      std::printf("send %d failed\n", i);
      return 1;
    }
  }
  for (int turn = 0; turn < 50; turn++) UApplication::ProcessMessages();
  std::printf("connections accepted    %zu of %d in %llu ms\n", server.connections.size(), count,
              static_cast<unsigned long long>(UClock::Milliseconds() - start));
  std::printf("notices while setting up %lu\n", server.notices);

  // The idle period: only the quit timer should wake the loop.
  unsigned long noticesBefore = server.notices;
  double cpuBefore = CpuMs();
  uint64_t idleStart = UClock::Milliseconds();
  UPlatformQueue::SetTimer(static_cast<uint32_t>(idleSeconds) * 1000, QuitTimer);
  UApplication::Run();
  double cpu = CpuMs() - cpuBefore;
  uint64_t wall = UClock::Milliseconds() - idleStart;
  std::printf("idle period             %llu ms wall\n", static_cast<unsigned long long>(wall));
  std::printf("CPU during idle period  %.1f ms (%.3f%% of one core)\n", cpu,
              wall ? 100.0 * cpu / double(wall) : 0.0);
  std::printf("notices during idle     %lu\n", server.notices - noticesBefore);

  // Completing every request shows the connections were alive all along.
  UApplication::ResetQuit();
  for (int fd : clients) send(fd, "Q\0\1", 3, MSG_NOSIGNAL);
  PumpUntil([&] { return server.completeRequests == server.connections.size(); });
  std::printf("requests completed      %lu\n", server.completeRequests);

  for (int fd : clients) close(fd);
  for (TTransport t : server.connections) UTransport::Dispose(t);
  UTransport::Dispose(server.listener);
  UApplication::ProcessMessages();
  return server.completeRequests == server.connections.size() ? 0 : 1;
}

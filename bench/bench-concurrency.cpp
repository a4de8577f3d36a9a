// bench-concurrency: the tracker's listing rate with thousands of idle
// connections open, each stuck halfway through its handshake, against its
// rate with none; and the CPU it spends while those connections sit idle.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "bench/BenchSupport.h"

using namespace BenchSupport;

static int ConnectIdle() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(kListingPort);
  timeval wait{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      send(fd, "TSY", 3, MSG_NOSIGNAL) != 3) {
    close(fd);
    return -1;
  }
  return fd;
}

int main(int argc, char** argv) {
  try {
    const int clients = static_cast<int>(Option(argc, argv, "--clients", 50));
    const int idle = static_cast<int>(Option(argc, argv, "--idle", 5000));
    const int durationMs = static_cast<int>(Option(argc, argv, "--duration-ms", 3000));
    const uint32_t servers = static_cast<uint32_t>(Option(argc, argv, "--servers", 2000));
    long limit = RaiseFileLimit();
    if (limit < idle + clients + 64) {
      std::fprintf(stderr, "bench-concurrency: descriptor limit %ld is too low\n", limit);
      return 1;
    }
    CTrackerProcess tracker(FindTracker(argc, argv));
    if (RegisterServers(0, servers, servers) != servers) {
      std::fprintf(stderr, "bench-concurrency: servers not registered\n");
      return 1;
    }
    Bytes listing = CaptureListing(kListingPort);
    SLoadResult none = RunListingLoad(kListingPort, clients, listing.size(), durationMs);

    std::vector<int> held;
    for (int i = 0; i < idle; ++i) {
      int fd = ConnectIdle();
      if (fd < 0) break;
      held.push_back(fd);
    }
    // Let the tracker accept and read them all before measuring.
    for (int i = 0; i < 100 && ListingTotal(kListingPort) < 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    uint64_t ticks0 = CpuTicks(tracker.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    uint64_t idleTicks = CpuTicks(tracker.Pid()) - ticks0;
    SLoadResult loaded = RunListingLoad(kListingPort, clients, listing.size(), durationMs);
    for (int fd : held) close(fd);
    // A second run without idle connections brackets the loaded one, so a
    // drift of the shared machine during the run does not read as a cost of
    // the idle connections.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    SLoadResult after = RunListingLoad(kListingPort, clients, listing.size(), durationMs);
    const double noneRate = (none.Rate() + after.Rate()) / 2;

    std::printf("listing of %u servers, %d clients; descriptor limit %ld\n", servers, clients,
                limit);
    std::printf("  idle connections held (3-byte handshakes): %zu of %d\n", held.size(), idle);
    std::printf("  tracker CPU over 3 s with them idle: %.0f ms\n",
                idleTicks * 1000.0 / TicksPerSecond());
    std::printf("  no idle:   %8.1f listings/s  p50 %.2f ms  p99 %.2f ms\n", none.Rate(),
                none.mP50Ms, none.mP99Ms);
    std::printf("  no idle:   %8.1f listings/s  p50 %.2f ms  p99 %.2f ms  (after)\n", after.Rate(),
                after.mP50Ms, after.mP99Ms);
    std::printf("  %zu idle: %8.1f listings/s  p50 %.2f ms  p99 %.2f ms\n", held.size(),
                loaded.Rate(), loaded.mP50Ms, loaded.mP99Ms);
    PrintRatio("listings per second", loaded.Rate(), noneRate, 0.9, "with idle",
               "without (mean of before and after)");
    return none.mErrors == 0 && loaded.mErrors == 0 && after.mErrors == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench-concurrency: %s\n", e.what());
    return 1;
  }
}

// bench-memory: the tracker's resident memory per registered server, and the
// CPU it uses while idle with a full registry.
#include <cstdio>
#include <thread>

#include "bench/BenchSupport.h"
#include "tools/UClientWire.h"

using namespace BenchSupport;

// Measures the tracker's resident memory per listed server and the CPU it uses while idle with a
// full registry. Resident size is read once after a 500 ms settle and again after count servers
// are registered and one captured listing is decoded. The growth is divided by the number of
// servers the listing actually carries. CPU ticks are then sampled across idleSeconds of sleep.
// The program exits 2 on a bad count, and 1 on any exception or when the listing holds a different
// number of servers than requested.
int main(int argc, char** argv) {
  try {
    const uint32_t count = static_cast<uint32_t>(Option(argc, argv, "--count", 60000));
    const int idleSeconds = static_cast<int>(Option(argc, argv, "--idle-seconds", 10));
    if (count == 0 || count > 65000) {
      std::fprintf(stderr, "--count must be 1..65000 (one address, distinct ports)\n");
      return 2;
    }
    CTrackerProcess tracker(FindTracker(argc, argv));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    uint64_t empty = ResidentBytes(tracker.Pid());
    uint32_t total = RegisterServers(0, count, count);
    Bytes listing = CaptureListing(kListingPort);
    UClientWire::CListingDecoder decoder;
    decoder.Feed(listing.data(), listing.size());
    size_t listed = decoder.Servers().size();
    uint64_t full = ResidentBytes(tracker.Pid());

    // Sampling starts only after registration and the listing capture, so that work is not counted
    // as idle CPU.
    uint64_t ticks0 = CpuTicks(tracker.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    uint64_t ticks = CpuTicks(tracker.Pid()) - ticks0;

    // Dividing by listed rather than count charges the growth to servers the tracker actually
    // holds, and an empty listing gives 0 instead of a division by zero. Example: 30 MiB of growth
    // over 60000 servers gives about 524 bytes each.
    double perServer = listed ? static_cast<double>(full - empty) / static_cast<double>(listed) : 0;
    std::printf("memory with %zu registered servers (header total %u)\n", listed, total);
    std::printf(
        "  VmRSS empty %.1f MiB, full %.1f MiB: %.1f bytes per server "
        "(listing record averages %.1f bytes)\n",
        empty / 1048576.0, full / 1048576.0, perServer,
        static_cast<double>(listing.size()) / static_cast<double>(listed ? listed : 1));
    // Ticks become milliseconds as ticks × 1000 / TicksPerSecond, and the percentage also divides
    // by idleSeconds. Example: 50 ticks at 100 per second over 10 s is 500 ms, or 5%.
    std::printf("  idle CPU over %d s: %.0f ms (%.2f%%)\n", idleSeconds,
                ticks * 1000.0 / TicksPerSecond(), ticks * 100.0 / TicksPerSecond() / idleSeconds);
    return listed == count ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench-memory: %s\n", e.what());
    return 1;
  }
}

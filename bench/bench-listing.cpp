// bench-listing: complete listings per second and their latency for many
// concurrent clients, from the tracker and from a bare epoll server that
// sends the very bytes the tracker sent, at two registry sizes.
#include <cstdio>

#include "bench/BenchSupport.h"

using namespace BenchSupport;

// Measures complete listings per second and their latency from the tracker and from a bare server
// that replays the tracker's own listing bytes, first with 2000 and then with 20000 registered
// servers. Main starts the tracker once and grows its registry for each size. It captures one
// listing and drives the same client load against both ports, and Report prints one line per side.
// The program exits 1 at once if the tracker lists a different number of servers than were
// registered. Otherwise it exits 0 only when every load run finished without errors.
static void Report(const char* who, const SLoadResult& r) {
  std::printf("  %-9s %8.1f listings/s  p50 %8.2f ms  p99 %8.2f ms  (%llu listings, %llu errors)\n",
              who, r.Rate(), r.mP50Ms, r.mP99Ms, static_cast<unsigned long long>(r.mListings),
              static_cast<unsigned long long>(r.mErrors));
}

int main(int argc, char** argv) {
  try {
    const int clients = static_cast<int>(Option(argc, argv, "--clients", 50));
    const int durationMs = static_cast<int>(Option(argc, argv, "--duration-ms", 3000));
    CTrackerProcess tracker(FindTracker(argc, argv));
    bool ok = true;
    uint32_t registered = 0;
    // registered holds the size reached on the previous pass, and it is handed to RegisterServers
    // together with the new target.
    for (uint32_t servers : {2000u, 20000u}) {
      uint32_t total = RegisterServers(registered, servers, servers);
      registered = servers;
      if (total != servers) {
        std::fprintf(stderr, "bench-listing: tracker lists %u of %u servers\n", total, servers);
        return 1;
      }
      // The captured bytes feed the bare server, so both sides send identical data, and their size
      // tells each load run how long a complete listing is.
      Bytes listing = CaptureListing(kListingPort);
      CBareListingServer bare(listing);
      std::printf("listing of %u servers (%zu bytes), %d concurrent clients, %.1f s each\n",
                  servers, listing.size(), clients, durationMs / 1000.0);
      SLoadResult t = RunListingLoad(kListingPort, clients, listing.size(), durationMs);
      SLoadResult b = RunListingLoad(bare.Port(), clients, listing.size(), durationMs);
      Report("tracker", t);
      Report("baseline", b);
      PrintRatio("complete listings per second", t.Rate(), b.Rate(), 0.8);
      // A run with errors makes the exit code 1 but does not stop the larger registry size from
      // being measured.
      ok = ok && t.mErrors == 0 && b.mErrors == 0;
    }
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench-listing: %s\n", e.what());
    return 1;
  }
}

// bench-ingest: announcements registered per second by the tracker versus a
// bare recvmmsg loop receiving the same datagrams. The sender keeps each
// receiver's socket queue filled but never overfull, so both are measured at
// their own pace and nothing is lost to a full buffer.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "bench/BenchSupport.h"

using namespace BenchSupport;

namespace {

struct SRun {
  uint32_t received = 0;
  double seconds = 0;
  uint64_t drops = 0;
};

// Receives until count datagrams arrived or nothing came for a second.
SRun Baseline(uint32_t count) {
  uint16_t port;
  int fd = BindUdp(0, &port);
  timeval wait{0, 100000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::atomic<uint32_t> received{0};
  TClock::time_point last{};
  std::thread receiver([&] {
    constexpr unsigned kBatch = 64;
    static uint8_t buffers[kBatch][1024];
    iovec iov[kBatch];
    mmsghdr messages[kBatch];
    auto idleSince = TClock::now();
    while (received < count && TClock::now() - idleSince < std::chrono::seconds(1)) {
      for (unsigned k = 0; k < kBatch; ++k) {
        iov[k] = {buffers[k], sizeof buffers[k]};
        messages[k] = {};
        messages[k].msg_hdr.msg_iov = &iov[k];
        messages[k].msg_hdr.msg_iovlen = 1;
      }
      int n = recvmmsg(fd, messages, kBatch, 0, nullptr);
      if (n <= 0) continue;
      received += static_cast<uint32_t>(n);
      last = idleSince = TClock::now();
    }
  });
  auto start = TClock::now();
  SBlastResult blast = Blast(port, 0, count, 1);
  receiver.join();
  close(fd);
  return {received, Seconds(last - start), blast.mDrops};
}

SRun Tracker(const std::string& executable, uint32_t count) {
  CTrackerProcess tracker(executable);
  auto start = TClock::now();
  SBlastResult blast = Blast(kAnnouncePort, 0, count, 1);
  // A listing is answered only after the datagrams read before it were
  // registered, so the first listing showing the full count marks the end.
  // Listings cost the tracker time too: ask only once its queue is empty.
  long total = -1, previous = -2;
  auto stableSince = TClock::now();
  auto end = TClock::now();
  while (TClock::now() - start < std::chrono::seconds(120)) {
    while (UdpQueueBytes(kAnnouncePort) > 0 && TClock::now() - start < std::chrono::seconds(120)) {
    }
    total = ListingTotal(kListingPort);
    end = TClock::now();
    if (total == static_cast<long>(count & 0xFFFF)) break;
    if (total != previous) stableSince = end;
    if (end - stableSince > std::chrono::seconds(2)) break;  // lost datagrams: it will not grow
    previous = total;
  }
  return {static_cast<uint32_t>(total < 0 ? 0 : total), Seconds(end - start), blast.mDrops};
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const uint32_t count = static_cast<uint32_t>(Option(argc, argv, "--count", 50000));
    if (count == 0 || count > 65000) {
      std::fprintf(stderr, "--count must be 1..65000 (one address, distinct ports)\n");
      return 2;
    }
    const std::string executable = FindTracker(argc, argv);
    SRun base = Baseline(count);
    SRun tracked = Tracker(executable, count);
    std::printf("ingestion of %u distinct announcements from 127.0.0.1\n", count);
    std::printf("  baseline recvmmsg: %u received in %.3f s (%llu dropped)\n", base.received,
                base.seconds, static_cast<unsigned long long>(base.drops));
    std::printf("  tracker:           %u registered in %.3f s (%llu dropped)\n", tracked.received,
                tracked.seconds, static_cast<unsigned long long>(tracked.drops));
    PrintRatio("announcements per second", tracked.received / tracked.seconds,
               base.received / base.seconds, 0.8);
    return tracked.received == count ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench-ingest: %s\n", e.what());
    return 1;
  }
}

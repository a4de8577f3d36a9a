// BenchSupport: what every benchmark program shares. It starts the real
// tracker in a private temporary folder (bound to 127.0.0.1 through its own
// address file), blasts announcements at a UDP port without overrunning the
// receiver, runs a fixed number of concurrent listing clients for a bounded
// time, and reads a process's memory and CPU figures from /proc.
//
// Invariants: every socket is on 127.0.0.1; every wait has a deadline; a
// started tracker is stopped (SIGTERM, then SIGKILL) and its folder removed
// when the CTrackerProcess goes away, whatever path the program takes.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace BenchSupport {

using TClock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kAnnouncePort = 5499;
constexpr uint16_t kListingPort = 5498;

double Seconds(TClock::duration d);

// The tracker executable: "--tracker PATH" among the arguments, else the
// build tree's tracker/tessaly-tracker beside this program's bench/ folder.
std::string FindTracker(int argc, char** argv);
// The value after "--name" among the arguments, or fallback.
long Option(int argc, char** argv, const char* name, long fallback);

// Raises the descriptor limit to the hard limit; returns the new soft limit.
// Children started afterwards inherit it.
long RaiseFileLimit();

class CTrackerProcess {
 public:
  explicit CTrackerProcess(const std::string& executable);  // throws on failure
  ~CTrackerProcess();
  CTrackerProcess(const CTrackerProcess&) = delete;
  CTrackerProcess& operator=(const CTrackerProcess&) = delete;

  pid_t Pid() const { return mPid; }
  void Stop();

 private:
  std::string mFolder;
  pid_t mPid = -1;
};

// Binds a UDP socket on 127.0.0.1 (port 0: any); returns the descriptor.
int BindUdp(uint16_t port, uint16_t* boundPort);
// Listening TCP socket on 127.0.0.1, non-blocking.
int ListenTcp(uint16_t port, uint16_t* boundPort);

// Announcement i of a run: name "bench-<i>", port first+i, ID i. Distinct
// names and ports, so each one is a new registry entry.
Bytes Announcement(uint32_t i, uint16_t firstPort);

struct SBlastResult {
  uint32_t mSent = 0;
  uint64_t mDrops = 0;  // the receiving socket's drop counter grew by this much
};
// Sends datagrams [from, to) by sendmmsg, never letting the receiving socket's
// queue (seen in /proc/net/udp) exceed queueLimit bytes, so nothing is lost
// to a full buffer and the receiver is never idle for lack of input.
SBlastResult Blast(uint16_t port, uint32_t from, uint32_t to, uint16_t firstPort,
                   size_t queueLimit = 96 * 1024);

// Bytes waiting in the receive queue of the UDP socket bound to the port on
// 127.0.0.1 (or any address), from /proc/net/udp; -1 when not found.
long UdpQueueBytes(uint16_t port);

// Registers servers [from, to) with the tracker and waits (bounded) until a
// listing reports the expected total. Returns the total last seen.
uint32_t RegisterServers(uint32_t from, uint32_t to, uint32_t expectedTotal);

// The total from the first batch header of one listing (low 16 bits), or -1.
long ListingTotal(uint16_t port, int timeoutMs = 5000);
// The complete bytes one listing connection receives: echo plus batches.
Bytes CaptureListing(uint16_t port, int timeoutMs = 30000);

struct SLoadResult {
  uint64_t mListings = 0;
  uint64_t mErrors = 0;
  double mSeconds = 0;
  double mP50Ms = 0, mP99Ms = 0;
  double Rate() const { return mSeconds > 0 ? mListings / mSeconds : 0; }
};
// clients connections each repeat handshake -> read expectedBytes for
// durationMs (each connection finishes its listing in progress).
SLoadResult RunListingLoad(uint16_t port, int clients, size_t expectedBytes, int durationMs);

// A bare epoll server that answers every 6-byte handshake with reply.
class CBareListingServer {
 public:
  explicit CBareListingServer(Bytes reply);
  ~CBareListingServer();
  uint16_t Port() const { return mPort; }

 private:
  struct SImpl;
  SImpl* mImpl;
  uint16_t mPort = 0;
};

uint64_t ResidentBytes(pid_t pid);  // VmRSS
uint64_t CpuTicks(pid_t pid);       // utime + stime, clock ticks
long TicksPerSecond();

// Prints "what: <label> <measured> <baseLabel> <baseline> ratio" and whether
// the ratio reaches the target.
void PrintRatio(const char* what, double measured, double baseline, double target,
                const char* label = "tracker", const char* baseLabel = "baseline");

}  // namespace BenchSupport

// BenchSupport: tracker process control, announcement blasting, listing load
// generation, the bare baseline server and /proc readings.
#include "bench/BenchSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tools/UClientWire.h"

namespace BenchSupport {

namespace fs = std::filesystem;

// Converts any steady-clock duration to fractional seconds; for example, 1500 ms gives 1.5.
double Seconds(TClock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The strerror text is appended only when errno is nonzero, so a Failure must be built right after
// the failing call, before anything else can overwrite errno.
static std::runtime_error Failure(const std::string& what) {
  return std::runtime_error(what + (errno ? std::string(": ") + std::strerror(errno) : ""));
}

std::string FindTracker(int argc, char** argv) {
  // The i + 1 < argc bound guarantees that a value follows the flag, so a trailing "--tracker"
  // with nothing after it is ignored and the default path is tried.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--tracker") == 0) return argv[i + 1];
  // Resolves the running executable and climbs two directories: for /x/build/bench/prog the
  // candidate becomes /x/build/tracker/tessaly-tracker.
  fs::path self = fs::read_symlink("/proc/self/exe");
  fs::path candidate = self.parent_path().parent_path() / "tracker" / "tessaly-tracker";
  if (!fs::exists(candidate))
    throw std::runtime_error("tracker not found at " + candidate.string() +
                             "; pass --tracker PATH");
  return candidate.string();
}

long Option(int argc, char** argv, const char* name, long fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::strtol(argv[i + 1], nullptr, 10);
  return fallback;
}

long RaiseFileLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  // Reading the limit back reports what actually took effect, so the caller sees the real soft
  // limit even if the raise was refused.
  getrlimit(RLIMIT_NOFILE, &limit);
  return static_cast<long>(limit.rlim_cur);
}

static sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

int BindUdp(uint16_t port, uint16_t* boundPort) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  socklen_t size = sizeof a;
  // When port 0 was requested, the kernel picked the port, and getsockname reads it back for the
  // caller.
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  if (boundPort) *boundPort = ntohs(a.sin_port);
  return fd;
}

int ListenTcp(uint16_t port, uint16_t* boundPort) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int on = 1;
  // SO_REUSEADDR allows the port to be bound again soon after an earlier listener closed, while
  // its old connections linger in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a = Loopback(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4096) != 0) {
    close(fd);
    return -1;
  }
  socklen_t size = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  if (boundPort) *boundPort = ntohs(a.sin_port);
  return fd;
}

// ---- tracker process ----

CTrackerProcess::CTrackerProcess(const std::string& executable) {
  // The tracker's ports are fixed; refuse to start beside another user of them.
  int probeUdp = BindUdp(kAnnouncePort, nullptr);
  // Probes both fixed ports by binding them and closing them again. If either bind fails,
  // something else holds that port.
  int probeTcp = ListenTcp(kListingPort, nullptr);
  bool free = probeUdp >= 0 && probeTcp >= 0;
  if (probeUdp >= 0) close(probeUdp);
  if (probeTcp >= 0) close(probeTcp);
  if (!free)
    throw std::runtime_error("ports 5498/5499 on 127.0.0.1 are in use (another tracker running?)");

  // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array rather than a
  // string literal.
  char folder[] = "/tmp/tessaly-bench-XXXXXX";
  if (!mkdtemp(folder)) throw Failure("mkdtemp");
  mFolder = folder;
  fs::path copy = fs::path(mFolder) / "tessaly-tracker";
  // The tracker runs as a copy inside the private folder and with that folder as its working
  // directory, so files it opens by relative name, such as TrackerIP.txt and tracker.log, stay
  // there.
  fs::copy_file(executable, copy);
  std::ofstream(fs::path(mFolder) / "TrackerIP.txt") << "127.0.0.1";

  mPid = fork();
  if (mPid < 0) throw Failure("fork");
  // In the child, every failure ends in _exit(127), which skips the destructors and atexit
  // handlers that belong to the parent.
  if (mPid == 0) {
    unsetenv("DISPLAY");
    if (chdir(mFolder.c_str()) != 0) _exit(127);
    int log = open("tracker.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Both standard output and standard error go to tracker.log in the folder. The destructor
    // deletes that log together with the folder.
    dup2(log, 1);
    dup2(log, 2);
    execl(copy.c_str(), copy.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }

  // Polls for up to 15 s. A child that has exited makes the constructor throw, and the first
  // listing that returns a total marks the tracker as ready. Each probe waits at most 500 ms.
  auto deadline = TClock::now() + std::chrono::seconds(15);
  while (TClock::now() < deadline) {
    int status;
    if (waitpid(mPid, &status, WNOHANG) == mPid) {
      // waitpid has already reaped the child, so mPid is cleared to keep Stop from signalling a
      // pid that may have been reused. Because the constructor throws, the destructor never runs,
      // and the folder with its log stays on disk.
      mPid = -1;
      throw std::runtime_error("tracker exited at start; see its log in " + mFolder);
    }
    if (ListingTotal(kListingPort, 500) >= 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // This is called explicitly because a throwing constructor skips the destructor; the child would
  // otherwise keep running.
  Stop();
  throw std::runtime_error("tracker did not answer listings within 15 s");
}

// Calling Stop again does nothing once mPid is -1, so an explicit Stop followed by the destructor
// is harmless.
void CTrackerProcess::Stop() {
  if (mPid > 0) {
    kill(mPid, SIGTERM);
    auto deadline = TClock::now() + std::chrono::seconds(5);
    int status;
    // After SIGTERM, checks every 20 ms for up to 5 s. Then it sends SIGKILL and does a blocking
    // waitpid, so the child is reaped before mPid is cleared.
    while (waitpid(mPid, &status, WNOHANG) == 0) {
      if (TClock::now() > deadline) {
        kill(mPid, SIGKILL);
        waitpid(mPid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    mPid = -1;
  }
}

CTrackerProcess::~CTrackerProcess() {
  Stop();
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!mFolder.empty()) fs::remove_all(mFolder, ignored);
}

// ---- announcements ----

Bytes Announcement(uint32_t i, uint16_t firstPort) {
  std::string name = "bench-" + std::to_string(i);
  std::string desc = "benchmark server";
  // Both values wrap at 16 bits: with firstPort 1 and i 65535, the port becomes 0.
  uint16_t port = static_cast<uint16_t>(firstPort + i);
  uint16_t users = static_cast<uint16_t>(i % 100);
  // The port, the user count and the 32-bit index are written big-endian. For example, i = 300
  // with firstPort 1 gives port bytes 0x01 0x2D and users 0.
  Bytes d = {0,
             1,
             static_cast<uint8_t>(port >> 8),
             static_cast<uint8_t>(port),
             static_cast<uint8_t>(users >> 8),
             static_cast<uint8_t>(users),
             0,
             0,
             static_cast<uint8_t>(i >> 24),
             static_cast<uint8_t>(i >> 16),
             static_cast<uint8_t>(i >> 8),
             static_cast<uint8_t>(i)};
  // Each string is preceded by a one-byte length. "bench-" plus at most ten digits keeps the name
  // well under 256 bytes. A final zero byte closes the datagram.
  d.push_back(static_cast<uint8_t>(name.size()));
  d.insert(d.end(), name.begin(), name.end());
  d.push_back(static_cast<uint8_t>(desc.size()));
  d.insert(d.end(), desc.begin(), desc.end());
  d.push_back(0);
  return d;
}

// Reads the receive queue (bytes) and drop counter of the UDP socket bound
// to the port on 127.0.0.1 or on any address, from /proc/net/udp.
class CUdpQueueProbe {
 public:
  // The descriptor stays open and is rewound on every Read, which avoids reopening the file on
  // each pass of Blast's wait loop.
  explicit CUdpQueueProbe(uint16_t port) : mPort(port) {
    mFd = open("/proc/net/udp", O_RDONLY | O_CLOEXEC);
  }
  ~CUdpQueueProbe() {
    if (mFd >= 0) close(mFd);
  }
  bool Read(uint64_t* queue, uint64_t* drops) {
    if (mFd < 0) return false;
    std::string text;
    char buffer[65536];
    // Rewinding to offset 0 makes the kernel regenerate the table, so each Read sees current queue
    // and drop values.
    lseek(mFd, 0, SEEK_SET);
    ssize_t n;
    while ((n = read(mFd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    std::istringstream lines(text);
    std::string line;
    // The first line is the column header and is skipped.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      unsigned slot, localIP, localPort, remoteIP, remotePort, state, tx, rx;
      // Parses the slot, the local and remote address:port pairs in hex, the state, and
      // tx_queue:rx_queue. Any line that yields fewer than eight fields is skipped.
      if (std::sscanf(line.c_str(), " %u: %X:%X %X:%X %X %X:%X", &slot, &localIP, &localPort,
                      &remoteIP, &remotePort, &state, &tx, &rx) != 8)
        continue;
      if (localPort != mPort || (localIP != 0x0100007F && localIP != 0)) continue;
      // The drop counter is the last column. The code finds the last non-blank character, then the
      // space before it, and parses the number after that space.
      size_t last = line.find_last_not_of(" \n");
      size_t start = line.find_last_of(' ', last);
      *queue = rx;
      *drops = std::strtoull(line.c_str() + start + 1, nullptr, 10);
      return true;
    }
    return false;
  }

 private:
  int mFd = -1;
  uint16_t mPort;
};

long UdpQueueBytes(uint16_t port) {
  uint64_t queue = 0, drops = 0;
  // Returns -1 when no matching socket is listed, for example before a receiver has bound the
  // port.
  return CUdpQueueProbe(port).Read(&queue, &drops) ? static_cast<long>(queue) : -1;
}

SBlastResult Blast(uint16_t port, uint32_t from, uint32_t to, uint16_t firstPort,
                   size_t queueLimit) {
  SBlastResult result;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(port);
  // Connecting fixes the destination, so sendmmsg needs no per-message address. It also makes the
  // kernel report an unreachable port as ECONNREFUSED on a later send.
  connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // Requests a 4 MiB send buffer; the kernel may clamp this to its configured maximum.
  int big = 4 << 20;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);

  CUdpQueueProbe probe(port);
  uint64_t queue = 0, dropsBefore = 0, drops = 0;
  // If no probe reading is available (no socket listed yet, or /proc unreadable), the sender never
  // throttles and mDrops stays 0.
  bool probing = probe.Read(&queue, &dropsBefore);

  constexpr unsigned kBatch = 64;
  std::vector<Bytes> datagrams(kBatch);
  iovec iov[kBatch];
  mmsghdr messages[kBatch];
  for (uint32_t next = from; next < to;) {
    // The last batch may be short: the range 0 to 100 is sent as 64 datagrams, then 36.
    unsigned count = static_cast<unsigned>(std::min<uint32_t>(kBatch, to - next));
    for (unsigned k = 0; k < count; ++k) {
      // datagrams keeps each payload alive until sendmmsg has used it, and the iov entries point
      // into these vectors.
      datagrams[k] = Announcement(next + k, firstPort);
      iov[k] = {datagrams[k].data(), datagrams[k].size()};
      messages[k] = {};
      messages[k].msg_hdr.msg_iov = &iov[k];
      messages[k].msg_hdr.msg_iovlen = 1;
    }
    if (probing) {
      // Spins on /proc while the receive queue is above queueLimit, for at most 10 s per batch,
      // then sends regardless.
      auto give_up = TClock::now() + std::chrono::seconds(10);
      while (probe.Read(&queue, &drops) && queue > queueLimit && TClock::now() < give_up) {
      }
    }
    unsigned sent = 0;
    while (sent < count) {
      // sendmmsg may accept only part of the batch. sent moves past what was sent, and the
      // remainder is offered again.
      int n = sendmmsg(fd, messages + sent, count - sent, 0);
      if (n < 0) {
        // These errors retry the same messages immediately, with no pause in between.
        if (errno == EINTR || errno == EAGAIN || errno == ENOBUFS) continue;
        if (errno == ECONNREFUSED) continue;  // an earlier datagram found no receiver
        close(fd);
        throw Failure("sendmmsg");
      }
      sent += static_cast<unsigned>(n);
    }
    next += count;
    result.mSent += count;
  }
  // Drops are the growth of the receiver's counter over the run. The value stays 0 if the final
  // read fails.
  if (probing && probe.Read(&queue, &drops)) result.mDrops = drops - dropsBefore;
  close(fd);
  return result;
}

uint32_t RegisterServers(uint32_t from, uint32_t to, uint32_t expectedTotal) {
  // Uses firstPort 1, so server i announces port i + 1.
  Blast(kAnnouncePort, from, to, 1);
  auto deadline = TClock::now() + std::chrono::seconds(60);
  long total = -1;
  while (TClock::now() < deadline) {
    total = ListingTotal(kListingPort);
    // The listing total has 16 bits, so the count is compared modulo 65536: 70000 servers would
    // match a total of 4464.
    if (total == static_cast<long>(expectedTotal & 0xFFFF)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Returns the last total seen even after the 60 s time-out, so callers compare it with their
  // count. A total of -1 (no answer) becomes 0.
  return static_cast<uint32_t>(total < 0 ? 0 : total);
}

// ---- listing clients ----

static int ConnectLoopback(uint16_t port, int timeoutMs) {
  // The socket is non-blocking, so the connect can be bounded by poll instead of the kernel's own
  // connect time-out.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  pollfd p{fd, POLLOUT, 0};
  int error = 0;
  socklen_t size = sizeof error;
  // A writable socket whose SO_ERROR is 0 is connected; a refused connect shows a nonzero error. A
  // time-out or any error closes the socket and returns -1.
  if (poll(&p, 1, timeoutMs) != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 ||
      error != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads into out until it holds want bytes; false on close, error or time-out.
static bool ReadExactly(int fd, Bytes& out, size_t want, TClock::time_point deadline) {
  uint8_t buffer[65536];
  while (out.size() < want) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
    // recv asks for at most the bytes still missing, so nothing past want is taken from the
    // stream.
    ssize_t n = recv(fd, buffer, std::min(sizeof buffer, want - out.size()), 0);
    // A zero read means the peer closed. EAGAIN or EINTR loops back and polls again against the
    // shrinking deadline.
    if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) return false;
    if (n > 0) out.insert(out.end(), buffer, buffer + n);
  }
  return true;
}

long ListingTotal(uint16_t port, int timeoutMs) {
  int fd = ConnectLoopback(port, timeoutMs);
  if (fd < 0) return -1;
  auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
  Bytes got;
  long total = -1;
  // Sends the 6-byte handshake and needs 14 bytes back. The first 6 must echo the handshake, and
  // bytes 10 and 11 form the total big-endian: 0x07 0xD0 gives 2000.
  if (send(fd, UClientWire::kHandshake.data(), 6, MSG_NOSIGNAL) == 6 &&
      ReadExactly(fd, got, 14, deadline) &&
      std::equal(got.begin(), got.begin() + 6, UClientWire::kHandshake.begin()))
    total = (got[10] << 8) | got[11];
  close(fd);
  return total;
}

Bytes CaptureListing(uint16_t port, int timeoutMs) {
  int fd = ConnectLoopback(port, timeoutMs);
  if (fd < 0) throw std::runtime_error("cannot connect to capture a listing");
  auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
  Bytes all;
  UClientWire::CListingDecoder decoder;
  send(fd, UClientWire::kHandshake.data(), 6, MSG_NOSIGNAL);
  using EProgress = UClientWire::CListingDecoder::EProgress;
  // Once the decoder reports kMaybeComplete, each wait is capped at 300 ms, so such a listing ends
  // after 300 ms of silence. A deadline, close or error also stops the loop, but only kIncomplete
  // throws.
  while (decoder.Progress() != EProgress::kComplete) {
    Bytes chunk;
    auto until = decoder.Progress() == EProgress::kMaybeComplete
                     ? std::min(deadline, TClock::now() + std::chrono::milliseconds(300))
                     : deadline;
    // Read whatever arrives next, at most 64 KiB.
    pollfd p{fd, POLLIN, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - TClock::now());
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) break;
    uint8_t buffer[65536];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    // all keeps every received byte, echo included, so its size can serve as the exact reply
    // length that RunListingLoad expects.
    all.insert(all.end(), buffer, buffer + n);
    decoder.Feed(buffer, static_cast<size_t>(n));
  }
  close(fd);
  if (decoder.Progress() == EProgress::kIncomplete)
    throw std::runtime_error("captured listing is incomplete");
  return all;
}

SLoadResult RunListingLoad(uint16_t port, int clients, size_t expectedBytes, int durationMs) {
  struct SConn {
    int fd = -1;
    size_t received = 0;
    TClock::time_point started;
  };
  SLoadResult result;
  std::vector<SConn> conns(static_cast<size_t>(clients));
  std::vector<double> latencies;
  int epfd = epoll_create1(EPOLL_CLOEXEC);
  int open = 0;
  // All connections are opened before timing starts. Failures count as errors and are not retried,
  // and the handshakes then go out together.
  for (size_t i = 0; i < conns.size(); ++i) {
    conns[i].fd = ConnectLoopback(port, 5000);
    if (conns[i].fd < 0) {
      ++result.mErrors;
      continue;
    }
    // The epoll data holds the index into conns, so an event maps straight back to its SConn.
    epoll_event ev{EPOLLIN, {.u64 = i}};
    epoll_ctl(epfd, EPOLL_CTL_ADD, conns[i].fd, &ev);
    ++open;
  }
  const auto start = TClock::now();
  const auto end = start + std::chrono::milliseconds(durationMs);
  // After end no new listing starts, but listings in progress get up to 30 s more to finish.
  const auto hardEnd = end + std::chrono::seconds(30);
  for (auto& c : conns) {
    if (c.fd < 0) continue;
    c.started = TClock::now();
    send(c.fd, UClientWire::kHandshake.data(), 6, MSG_NOSIGNAL);
  }
  auto drop = [&](SConn& c, bool error) {
    epoll_ctl(epfd, EPOLL_CTL_DEL, c.fd, nullptr);
    close(c.fd);
    c.fd = -1;
    --open;
    if (error) ++result.mErrors;
  };
  // static keeps the 64 KiB buffer off the stack. The received bytes are only counted and never
  // inspected.
  static uint8_t buffer[1 << 16];
  epoll_event events[64];
  while (open > 0 && TClock::now() < hardEnd) {
    int n = epoll_wait(epfd, events, 64, 100);
    for (int e = 0; e < n; ++e) {
      SConn& c = conns[events[e].data.u64];
      if (c.fd < 0) continue;
      // The descriptors are level-triggered, so one recv per event is enough; any data left over
      // reports the descriptor again on the next epoll_wait.
      ssize_t got = recv(c.fd, buffer, sizeof buffer, 0);
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        drop(c, true);
        continue;
      }
      if (got < 0) continue;
      c.received += static_cast<size_t>(got);
      // A listing counts only when the bytes received equal expectedBytes exactly. Receiving more,
      // or a close before that point, counts as an error.
      if (c.received < expectedBytes) continue;
      if (c.received > expectedBytes) {
        drop(c, true);
        continue;
      }
      auto now = TClock::now();
      // Latency runs from sending the handshake to receiving the last expected byte, in
      // milliseconds.
      latencies.push_back(Seconds(now - c.started) * 1000);
      ++result.mListings;
      if (now >= end) {
        drop(c, false);
      } else {
        c.received = 0;
        c.started = now;
        send(c.fd, UClientWire::kHandshake.data(), 6, MSG_NOSIGNAL);
      }
    }
  }
  result.mSeconds = Seconds(TClock::now() - start);
  for (auto& c : conns)
    if (c.fd >= 0) drop(c, true);
  close(epfd);
  if (!latencies.empty()) {
    std::sort(latencies.begin(), latencies.end());
    // Percentiles come from the sorted latencies. With 200 samples, p50 is index 100 and p99 is
    // index 198; min keeps a single sample at index 0.
    result.mP50Ms = latencies[latencies.size() / 2];
    result.mP99Ms = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
  }
  return result;
}

// ---- bare baseline server ----

struct CBareListingServer::SImpl {
  Bytes reply;
  int listener = -1, epfd = -1, wake = -1;
  std::thread thread;

  struct SConn {
    size_t handshakeBytes = 0;
    uint64_t owed = 0;  // replies not yet fully written
    size_t offset = 0;  // into the reply being written
  };

  // Writes reply copies back to back, one per complete handshake. Stopping at EAGAIN works because
  // the descriptor is edge-triggered for EPOLLOUT, so the next writable edge calls Flush again.
  void Flush(int fd, SConn& c) {
    while (c.owed > 0) {
      ssize_t n = send(fd, reply.data() + c.offset, reply.size() - c.offset, MSG_NOSIGNAL);
      if (n <= 0) return;  // EAGAIN: EPOLLOUT (edge) brings us back
      c.offset += static_cast<size_t>(n);
      if (c.offset == reply.size()) {
        c.offset = 0;
        --c.owed;
      }
    }
  }

  void Run() {
    std::vector<SConn> conns;
    epoll_event events[64];
    uint8_t buffer[4096];
    for (;;) {
      // Waits with no time-out. Only the eventfd written by the destructor ends the loop.
      int n = epoll_wait(epfd, events, 64, -1);
      for (int e = 0; e < n; ++e) {
        int fd = events[e].data.fd;
        if (fd == wake) return;
        if (fd == listener) {
          int c;
          // Accepts until the non-blocking listener reports no more pending connections.
          while ((c = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
            // conns is indexed by descriptor number and grows to fit. A reused descriptor number
            // starts with a fresh SConn.
            if (conns.size() <= static_cast<size_t>(c)) conns.resize(static_cast<size_t>(c) + 1);
            conns[static_cast<size_t>(c)] = SConn{};
            // Edge-triggered in both directions, so each event must read until EAGAIN and write
            // until EAGAIN, as the loops below do.
            epoll_event ev{EPOLLIN | EPOLLOUT | EPOLLET | EPOLLRDHUP, {.fd = c}};
            epoll_ctl(epfd, EPOLL_CTL_ADD, c, &ev);
          }
          continue;
        }
        SConn& c = conns[static_cast<size_t>(fd)];
        bool closed = false;
        for (;;) {
          ssize_t got = recv(fd, buffer, sizeof buffer, 0);
          if (got > 0) {
            c.handshakeBytes += static_cast<size_t>(got);
            // Handshakes are counted in 6-byte units across reads, and their contents are never
            // checked. A read of 4 bytes followed by one of 8 totals 12, which owes 2 replies and
            // leaves 0 over.
            c.owed += c.handshakeBytes / 6;
            c.handshakeBytes %= 6;
            continue;
          }
          // errno is consulted only when got < 0, because got == 0 short-circuits the expression
          // first.
          closed = got == 0 || (errno != EAGAIN && errno != EINTR);
          break;
        }
        if (closed) {
          epoll_ctl(epfd, EPOLL_CTL_DEL, fd, nullptr);
          close(fd);
          continue;
        }
        Flush(fd, c);
      }
    }
  }
};

CBareListingServer::CBareListingServer(Bytes reply) : mImpl(new SImpl) {
  mImpl->reply = std::move(reply);
  // Port 0 lets the kernel choose, and mPort receives the result. The listener and the eventfd are
  // both watched level-triggered for EPOLLIN.
  mImpl->listener = ListenTcp(0, &mPort);
  mImpl->epfd = epoll_create1(EPOLL_CLOEXEC);
  mImpl->wake = eventfd(0, EFD_CLOEXEC);
  epoll_event ev{EPOLLIN, {.fd = mImpl->listener}};
  epoll_ctl(mImpl->epfd, EPOLL_CTL_ADD, mImpl->listener, &ev);
  ev.data.fd = mImpl->wake;
  epoll_ctl(mImpl->epfd, EPOLL_CTL_ADD, mImpl->wake, &ev);
  // The lambda copies the raw pointer, so the thread and the object share SImpl. The destructor
  // joins the thread before deleting it.
  mImpl->thread = std::thread([impl = mImpl] { impl->Run(); });
}

CBareListingServer::~CBareListingServer() {
  uint64_t one = 1;
  // Writing 1 makes the eventfd readable and wakes Run. If the write failed, the join below would
  // never return, so the process aborts instead.
  if (write(mImpl->wake, &one, sizeof one) != sizeof one) std::abort();
  mImpl->thread.join();
  close(mImpl->listener);
  close(mImpl->epfd);
  close(mImpl->wake);
  delete mImpl;
}

// ---- /proc ----

uint64_t ResidentBytes(pid_t pid) {
  // Reads whitespace-separated keys and skips the rest of any line that does not match. VmRSS is
  // given in kB, and the function returns 0 if the file or the field is missing.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      uint64_t kb = 0;
      status >> kb;
      return kb * 1024;
    }
    status.ignore(1 << 16, '\n');
  }
  return 0;
}

uint64_t CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name sits in parentheses and may itself contain spaces or ')', so parsing starts
  // after the last ')'. The +2 skips that ')' and the space after it.
  size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  uint64_t utime = 0, stime = 0;
  // After the command name: state is field 3; utime and stime are 14 and 15.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return utime + stime;
}

long TicksPerSecond() {
  // CpuTicks divided by this value gives CPU seconds.
  return sysconf(_SC_CLK_TCK);
}

void PrintRatio(const char* what, double measured, double baseline, double target,
                const char* label, const char* baseLabel) {
  // A baseline of zero or below gives a ratio of 0, which reports NOT met for any positive target
  // instead of dividing by zero.
  double ratio = baseline > 0 ? measured / baseline : 0;
  std::printf("%s: %s %.1f, %s %.1f, ratio %.2f (target >= %.2f: %s)\n", what, label, measured,
              baseLabel, baseline, ratio, target, ratio >= target ? "met" : "NOT met");
}

}  // namespace BenchSupport

// The real tracker executable run from a temporary folder (its settings files
// beside it), and small raw-socket helpers that talk to it over 127.0.0.1.
// Every wait has a generous deadline and fails the test when it passes;
// nothing here measures speed.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TrackerTestUtil.h"

namespace trackertest {

using Clock = std::chrono::steady_clock;
inline constexpr auto kDeadline = std::chrono::seconds(15);

inline bool WaitFor(const std::function<bool()>& condition) {
  auto end = Clock::now() + kDeadline;
  while (Clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

inline sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A descriptor closed at the end of its scope.
class CFd {
 public:
  explicit CFd(int fd = -1) : mFd(fd) {}
  ~CFd() { Reset(); }
  CFd(CFd&& o) noexcept : mFd(o.mFd) { o.mFd = -1; }
  CFd& operator=(CFd&& o) noexcept {
    Reset();
    mFd = o.mFd;
    o.mFd = -1;
    return *this;
  }
  int Get() const { return mFd; }
  void Reset() {
    if (mFd >= 0) close(mFd);
    mFd = -1;
  }

 private:
  int mFd;
};

// A socket bound to 127.0.0.1:port, to hold the port (listening for TCP).
inline CFd Occupy(int type, uint16_t port) {
  CFd fd(socket(AF_INET, type, 0));
  int on = 1;
  if (type == SOCK_STREAM) setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a = Loopback(port);
  if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return CFd();
  if (type == SOCK_STREAM && listen(fd.Get(), 4) != 0) return CFd();
  return fd;
}

// Names of the tracker's fixed ports that something else holds now.
inline std::string BusyPorts() {
  std::string busy;
  if (Occupy(SOCK_DGRAM, 5499).Get() < 0) busy += " UDP 5499";
  if (Occupy(SOCK_STREAM, 5498).Get() < 0) busy += " TCP 5498";
  if (Occupy(SOCK_STREAM, 5497).Get() < 0) busy += " TCP 5497";
  return busy;
}

inline CFd ConnectListing() {
  CFd fd(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a = Loopback(5498);
  if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return CFd();
  return fd;
}

inline void SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += size_t(n);
  }
}

// Reads exactly n bytes; fewer when the peer closes or the deadline passes.
inline std::string ReadBytes(int fd, size_t n, std::chrono::milliseconds wait = kDeadline) {
  std::string out;
  auto end = Clock::now() + wait;
  while (out.size() < n) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, int(left.count())) <= 0) break;
    char buf[65536];
    ssize_t got = recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
    if (got <= 0) break;
    out.append(buf, size_t(got));
  }
  return out;
}

inline const std::string kHandshake("TSYQ\x00\x01", 6);

struct SRecord {
  std::string bytes;  // the record as sent
  std::string name;
  uint16_t port;
  uint16_t users;
};

struct SListing {
  bool complete = false;
  std::string echo;
  std::string bytes;  // every batch as received
  std::vector<std::string> batches;
  uint32_t total = 0;
  std::vector<SRecord> records;
  bool Has(const std::string& name) const {
    for (const SRecord& r : records)
      if (r.name == name) return true;
    return false;
  }
  const SRecord* Find(const std::string& name) const {
    for (const SRecord& r : records)
      if (r.name == name) return &r;
    return nullptr;
  }
};

inline uint32_t U16(const std::string& s, size_t at) {
  return (uint8_t(s[at]) << 8) | uint8_t(s[at + 1]);
}

// Reads one listing (the echo already consumed): batches until their counts
// add up to the total.
inline SListing ReadListing(int fd) {
  SListing l;
  uint32_t seen = 0;
  do {
    std::string header = ReadBytes(fd, 8);
    if (header.size() != 8) return l;
    std::string body = ReadBytes(fd, U16(header, 2) - 4);
    if (body.size() != U16(header, 2) - 4) return l;
    std::string batch = header + body;
    l.bytes += batch;
    l.batches.push_back(batch);
    l.total = U16(header, 4);
    uint32_t count = U16(header, 6);
    size_t p = 8;
    for (uint32_t i = 0; i < count; ++i) {
      if (p + 12 > batch.size()) return l;
      size_t n = uint8_t(batch[p + 10]);
      size_t size = 12 + n + uint8_t(batch[p + 11 + n]);
      l.records.push_back({batch.substr(p, size), batch.substr(p + 11, n),
                           uint16_t(U16(batch, p + 4)), uint16_t(U16(batch, p + 6))});
      p += size;
    }
    seen += count;
  } while (seen < l.total);
  l.complete = true;
  return l;
}

// One connection, one handshake, one listing.
inline SListing FetchListing() {
  CFd fd = ConnectListing();
  if (fd.Get() < 0) return {};
  SendAll(fd.Get(), kHandshake);
  std::string echo = ReadBytes(fd.Get(), 6);
  if (echo.size() != 6) return {};
  SListing l = ReadListing(fd.Get());
  l.echo = echo;
  return l;
}

// Sends announcement datagrams from one socket on 127.0.0.1.
class CAnnouncer {
 public:
  CAnnouncer() : mFd(socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in a = Loopback(0);
    bind(mFd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  void Send(const Bytes& datagram) {
    sockaddr_in to = Loopback(5499);
    sendto(mFd.Get(), datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
           sizeof to);
  }
  void Send(const SAnnounce& a) { Send(Datagram(a)); }

 private:
  CFd mFd;
};

// Bytes waiting in the receive queue of the UDP socket on port 5499, or -1
// when no such socket exists.
inline long UdpQueue5499() {
  std::ifstream in("/proc/net/udp");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues;
    fields >> slot >> local >> remote >> state >> queues;
    if (local.size() > 5 && local.substr(local.size() - 5) == ":157B") {
      return std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
  }
  return -1;
}

// Waits until the tracker has read every datagram sent so far; the next
// listing reflects them all, since one thread reads and lists.
inline bool WaitDatagramsRead() {
  return WaitFor([] { return UdpQueue5499() == 0; });
}

class CTrackerProcess {
 public:
  explicit CTrackerProcess(const CTempFolder& folder) : mFolder(folder) {
    std::filesystem::copy_file(TRACKER_EXECUTABLE, folder.File("tessaly-tracker"));
  }
  ~CTrackerProcess() {
    if (mPid > 0) {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
  }

  void Start() {
    std::string exe = mFolder.File("tessaly-tracker");
    std::string out = mFolder.File("stdout.txt"), err = mFolder.File("stderr.txt");
    mPid = fork();
    if (mPid == 0) {
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(o, 1);
      dup2(e, 2);
      if (chdir(mFolder.Path().c_str()) != 0) _exit(126);
      unsetenv("DISPLAY");
      execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  bool WaitListening() const {
    return WaitFor([] { return ConnectListing().Get() >= 0; });
  }
  bool Alive() const { return mPid > 0 && waitpid(mPid, nullptr, WNOHANG) == 0; }
  std::string Stdout() const { return mFolder.Read("stdout.txt"); }
  std::string Stderr() const { return mFolder.Read("stderr.txt"); }

  // SIGTERM, then the exit status (-1 when it did not exit normally).
  int Stop() {
    if (mPid <= 0) return -1;
    kill(mPid, SIGTERM);
    int status = 0;
    pid_t pid = mPid;
    mPid = -1;
    auto end = Clock::now() + kDeadline;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (Clock::now() > end) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  const CTempFolder& mFolder;
  pid_t mPid = -1;
};

}  // namespace trackertest

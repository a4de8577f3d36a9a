// End to end: the real tracker, a real HTTP proxy (tinyproxy, started here on
// 127.0.0.1 with its own configuration) and a client that can only reach the
// tracker through it. Through the tunnel the client must receive exactly the
// bytes a direct TCP client receives.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "TrackerProcess.h"
#include "tools/UClientTunnel.h"

using namespace trackertest;

namespace {

// Candidate locations of the proxy executable, tried in this order; the first one that this
// process may execute is used.
const char* const kProxyPaths[] = {"/usr/bin/tinyproxy", "/usr/sbin/tinyproxy"};

// Returns the first entry of kProxyPaths that access() reports as executable, or an empty string,
// which SetUp treats as "not installed" and skips the test.
std::string FindProxy() {
  for (const char* path : kProxyPaths)
    if (access(path, X_OK) == 0) return path;
  return "";
}

// Binding to port 0 makes the kernel pick an unused loopback port; getsockname reads back which
// one, and it is returned in host byte order.
uint16_t FreePort() {
  CFd fd(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a = Loopback(0);
  bind(fd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t size = sizeof a;
  getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&a), &size);
  return ntohs(a.sin_port);
}

// Runs the command through the shell and collects all of its standard output; if popen fails, the
// null pipe skips the loop and an empty string is returned, and the pclose deleter waits for the
// command to end.
std::string Output(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  char buf[4096];
  size_t n;
  while (pipe && (n = fread(buf, 1, sizeof buf, pipe.get())) > 0) out.append(buf, n);
  return out;
}

// SetUp runs in a fixed order: find the proxy, wait for the tracker's fixed ports, start the
// tracker and wait until it reports and listens, then start the proxy.
class TunnelProxy : public testing::Test {
 protected:
  void SetUp() override {
    proxyPath = FindProxy();
    if (proxyPath.empty()) GTEST_SKIP() << "tinyproxy is not installed";
    std::string busy;
    // busy keeps the last BusyPorts() reply, so if the wait runs out, the assertion message lists
    // the ports that are still taken.
    WaitFor([&] { return (busy = BusyPorts()).empty(); });
    ASSERT_EQ(busy, "") << "the tracker's fixed ports are in use:" << busy;
    tracker.Start();
    ASSERT_TRUE(WaitFor([&] {
      // The tracker printing "Server Count:" is taken as the sign that it has started;
      // WaitListening then checks that it accepts connections.
      return tracker.Stdout().find("Server Count:") != std::string::npos;
    })) << tracker.Stderr();
    ASSERT_TRUE(tracker.WaitListening()) << tracker.Stderr();
    StartProxy();
  }

  void TearDown() override {
    // proxyPid stays -1 when SetUp ended before StartProxy; waitpid reaps the child so that it
    // does not outlive the test.
    if (proxyPid > 0) {
      kill(proxyPid, SIGTERM);
      waitpid(proxyPid, nullptr, 0);
    }
    // SetUp skips before tracker.Start() when no proxy is found, so the tracker is stopped only
    // when it can have been started.
    if (!proxyPath.empty()) {
      EXPECT_EQ(0, tracker.Stop()) << tracker.Stderr();
    }
  }

  void StartProxy() {
    proxyPort = FreePort();
    // The proxy listens and accepts clients only on loopback, and lets CONNECT reach only port
    // 5497, which is the port the tunnel route targets; its PID and log files stay in the
    // temporary folder, so the log can be printed on failure.
    folder.Write("proxy.conf", "Port " + std::to_string(proxyPort) +
                                   "\nListen 127.0.0.1\nAllow 127.0.0.1\nConnectPort 5497\n"
                                   "PidFile \"" +
                                   folder.File("proxy.pid") +
                                   "\"\n"
                                   "LogFile \"" +
                                   folder.File("proxy.log") +
                                   "\"\n"
                                   "LogLevel Info\nMaxClients 20\nTimeout 600\n");
    // Built before fork, so the child only opens, duplicates and executes.
    const std::string conf = folder.File("proxy.conf");
    proxyPid = fork();
    // In the child, the proxy's output goes to /dev/null; "-d" keeps it in the foreground, so
    // proxyPid is the process that TearDown signals.
    if (proxyPid == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(proxyPath.c_str(), proxyPath.c_str(), "-d", "-c", conf.c_str(),
            static_cast<char*>(nullptr));
      // Reached only if execl fails; the connect loop below then times out and the failure shows
      // the proxy log.
      _exit(127);
    }
    // The proxy counts as ready once a TCP connect to its port succeeds.
    ASSERT_TRUE(WaitFor([&] {
      CFd fd(socket(AF_INET, SOCK_STREAM, 0));
      sockaddr_in a = Loopback(proxyPort);
      return connect(fd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    })) << folder.Read("proxy.log");
  }

  // Announces the servers and a marker; the direct listing once it shows the
  // marker, as raw bytes (echo and batches).
  std::string AnnounceAndListDirectly(int count) {
    for (int i = 0; i < count; ++i) {
      SAnnounce a;
      // Names and descriptions vary in length; servers keeps names and ports unique across calls
      // in one test. For example, count 0 announces marker-0, and then count 3 announces server-1
      // to server-3 on ports 2001 to 2003 and marker-4.
      a.name = "server-" + std::to_string(servers) + std::string(i % 200, 'n');
      a.description = std::string(i % 255, 'd');
      a.port = static_cast<uint16_t>(2000 + servers++);
      a.users = static_cast<uint16_t>(i);
      announcer.Send(a);
      if (i % 20 == 19) WaitDatagramsRead();  // a burst would overflow the socket's queue
    }
    // The marker is sent last, so once it appears in the listing, the earlier announcements are
    // expected to have been processed.
    SAnnounce marker;
    marker.name = "marker-" + std::to_string(servers++);
    announcer.Send(marker);
    SListing listing;
    EXPECT_TRUE(WaitFor([&] {
      listing = FetchListing();
      return listing.Has(marker.name);
    }));
    EXPECT_TRUE(listing.complete);
    return listing.echo + listing.bytes;
  }

  // Everything the tracker sends through one tunnel after the handshake, read
  // until `size` bytes came, then for a short while more to catch extras.
  std::string ListThroughTunnel(bool viaProxy, size_t size) {
    UClientTunnel::SRoute route{"127.0.0.1", 5497, viaProxy ? "127.0.0.1" : "", proxyPort};
    // One deadline bounds the connection, the handshake and every read of this tunnel.
    const auto deadline = Clock::now() + kDeadline;
    UClientTunnel::CTunnel tunnel(route, deadline);
    tunnel.Send(reinterpret_cast<const uint8_t*>(kHandshake.data()), kHandshake.size());
    std::vector<uint8_t> bytes;
    // Each Receive appends to bytes; the loop stops at size bytes, at the deadline, or when a
    // receive fails.
    while (bytes.size() < size && Clock::now() < deadline && tunnel.Receive(bytes, deadline)) {
    }
    // A further 300 ms read picks up anything sent beyond size, so extra trailing bytes make the
    // comparison fail instead of going unseen.
    tunnel.Receive(bytes, Clock::now() + std::chrono::milliseconds(300));
    return std::string(bytes.begin(), bytes.end());
  }

  CTempFolder folder;
  CTrackerProcess tracker{folder};
  CAnnouncer announcer;
  std::string proxyPath;
  pid_t proxyPid = -1;
  uint16_t proxyPort = 0;
  int servers = 0;
};

TEST_F(TunnelProxy, ListingThroughTheProxyIsTheDirectListingByteForByte) {
  for (int count : {0, 3, 300}) {  // one batch, then many batches and frames
    SCOPED_TRACE(count);
    const std::string direct = AnnounceAndListDirectly(count);
    // Guards against comparing two empty or trivially short replies.
    ASSERT_GT(direct.size(), 6u);
    // Both routes are compared against the same direct bytes for each count.
    EXPECT_EQ(direct, ListThroughTunnel(true, direct.size()));
    EXPECT_EQ(direct, ListThroughTunnel(false, direct.size()));
  }
}

TEST_F(TunnelProxy, ClientToolListsTheSameThroughTheProxy) {
  AnnounceAndListDirectly(20);
  const std::string client = CLIENT_EXECUTABLE;
  // CLIENT_EXECUTABLE comes from the build; the direct JSON output is the reference for the
  // proxied and tunnelled runs.
  const std::string direct = Output(client + " list --json");
  // The marker in the direct output shows that the listing was actually fetched before the three
  // outputs are compared.
  ASSERT_NE(std::string::npos, direct.find("marker-")) << direct;
  EXPECT_EQ(direct, Output(client + " list --json --proxy 127.0.0.1:" + std::to_string(proxyPort)));
  EXPECT_EQ(direct, Output(client + " list --json --tunnel"));
}

}  // namespace

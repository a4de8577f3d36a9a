// The client executable against the real tracker on 127.0.0.1: what one
// announces, the other lists, byte for byte, across several batches.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <thread>

#include "bench/BenchSupport.h"

namespace {

struct SResult {
  int exitCode;
  std::string out;
};

// Runs the client through the shell with stderr merged into stdout, so out holds both streams.
// Quoting inside arguments is interpreted by the shell. exitCode is -1 when the client did not
// exit normally, for example when killed by a signal.
SResult Client(const std::string& arguments) {
  std::string command = std::string(CLIENT_EXECUTABLE) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Lists until the tracker shows want servers (announcements are datagrams,
// registered as the tracker gets to them), at most about ten seconds.
SResult ListUntil(const std::string& arguments, size_t want) {
  SResult r{};
  // At most 100 attempts with 100 ms pauses. When the count never shows, the last result is
  // returned unchanged, so callers still check exitCode and output.
  for (int attempt = 0; attempt < 100; ++attempt) {
    r = Client(arguments);
    // For example, "1 server\n" when want is 1 and "40 servers\n" when want is 40.
    std::string count = std::to_string(want) + (want == 1 ? " server\n" : " servers\n");
    if (r.exitCode == 0 && r.out.find(count) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return r;
}

TEST(ClientWithTracker, AnnouncedServersAreListedAsAnnounced) {
  BenchSupport::CTrackerProcess tracker(TRACKER_EXECUTABLE);
  // A fresh tracker lists only the header line and a zero count.
  EXPECT_EQ(Client("list").out, "ADDRESS  PORT  USERS  NAME  DESCRIPTION\n0 servers\n");

  SResult sent = Client(
      "announce --port-of-server 5500 --users 12 --id 7 --name 'Caf\xE9 \"q\"' "
      "--desc 'first one' --reserved 258");
  ASSERT_EQ(sent.exitCode, 0) << sent.out;
  ASSERT_EQ(ListUntil("list", 1).exitCode, 0);
  EXPECT_EQ(Client("list --json").out,
            "[\n  {\"address\": \"127.0.0.1\", \"port\": 5500, \"users\": 12, \"reserved\": 258, "
            "\"name\": \"Caf\\u00E9 \\\"q\\\"\", \"description\": \"first one\"}\n]\n");
}

TEST(ClientWithTracker, ListingOfManyBatchesArrivesWhole) {
  BenchSupport::CTrackerProcess tracker(TRACKER_EXECUTABLE);
  const std::string name(250, 'n'), desc(255, 'd');
  SResult sent =
      Client("announce --port-of-server 7000 --name " + name + " --desc " + desc + " --count 40");
  ASSERT_EQ(sent.exitCode, 0) << sent.out;
  // Each record is 520 bytes, so (8192 - 8) / 520 = 15 per batch, giving batches of 15, 15 and 10.
  SResult listed = ListUntil("list", 40);  // 40 records of 12 + 253 + 255 bytes: 3 batches
  ASSERT_EQ(listed.exitCode, 0) << listed.out;
  EXPECT_NE(listed.out.find("127.0.0.1  7039      0  " + name + "-40  " + desc), std::string::npos);
}

TEST(ClientWithTracker, StoppedTrackerIsAClearFailure) {
  { BenchSupport::CTrackerProcess tracker(TRACKER_EXECUTABLE); }
  SResult r = Client("list --timeout 2000");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("connection refused (127.0.0.1:5498)"), std::string::npos) << r.out;
}

}  // namespace

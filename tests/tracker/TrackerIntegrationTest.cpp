// The real tracker over 127.0.0.1: exact listing bytes, announcement rules,
// limits, bans, passwords, handshakes, large listings, bind failures and a
// clean stop on SIGTERM.
#include <gtest/gtest.h>

#include <string>

#include "TrackerProcess.h"

using namespace trackertest;

namespace {

// The bytes that follow the echo when no server is registered.
const std::string kEmptyBatch("\x00\x01\x00\x04\x00\x00\x00\x00", 8);

// Runs the real tracker as a child process using folder for its settings files, which a test
// writes before Start.
class Tracker : public testing::Test {
 protected:
  void SetUp() override {
    // Other programs' tests on this machine may hold the ports for a while.
    std::string busy;
    // Waits until BusyPorts reports nothing and fails with the busy ports otherwise.
    WaitFor([&] { return (busy = BusyPorts()).empty(); });
    ASSERT_EQ(busy, "") << "the tracker's fixed ports are in use by another program:" << busy;
  }
  void TearDown() override {
    // Stop runs only if Start did; Stop's result is expected to be exit status 0.
    if (started) {
      EXPECT_EQ(tracker.Stop(), 0) << Stderr();
    }
  }
  void Start(bool waitListening = true) {
    tracker.Start();
    started = true;
    // The bind-failure tests pass false because not every endpoint will be listening.
    if (waitListening) {
      // Start-up ends with the first report; by then every endpoint is
      // bound, or the failure told: this tracker, not another one, listens.
      ASSERT_TRUE(WaitFor([&] {
        return tracker.Stdout().find("Server Count:") != std::string::npos;
      })) << Stderr();
      ASSERT_EQ(tracker.Stderr().find("Cannot bind"), std::string::npos) << Stderr();
      ASSERT_TRUE(tracker.WaitListening()) << Stderr();
    }
  }
  std::string Stderr() const { return "stderr: " + tracker.Stderr(); }

  // Sends the announcements, then a valid marker, and returns the first
  // listing that shows the marker: every earlier datagram has been judged.
  SListing AfterAnnouncing(const std::vector<SAnnounce>& announcements,
                           const std::string& password = "") {
    for (const SAnnounce& a : announcements) announcer.Send(a);
    // Numbered names make each marker new, and port 9 sets it apart from test servers. All markers
    // share the sender address and port, so each marker replaces the one before and the registry
    // holds one marker at a time. A password list on the tracker needs the marker to carry a
    // listed password.
    SAnnounce marker;
    marker.name = "marker-" + std::to_string(++markers);
    marker.port = 9;
    marker.password = password;
    announcer.Send(marker);
    SListing listing;
    EXPECT_TRUE(WaitFor([&] {
      listing = FetchListing();
      return listing.Has(marker.name);
    })) << Stderr();
    return listing;
  }

  CTempFolder folder;
  CTrackerProcess tracker{folder};
  CAnnouncer announcer;
  bool started = false;
  int markers = 0;
};

TEST_F(Tracker, EmptyRegistryGetsTheEchoAndOneEmptyBatch) {
  Start();
  CFd fd = ConnectListing();
  SendAll(fd.Get(), kHandshake);
  // Reading exactly 14 bytes, the handshake plus the 8-byte batch, shows the echo comes first and
  // nothing else is expected.
  EXPECT_EQ(ReadBytes(fd.Get(), 14), kHandshake + kEmptyBatch);
}

TEST_F(Tracker, AnnouncedServerIsListedWithItsAnnouncedPort) {
  Start();
  SAnnounce a;
  a.name = "Name";
  a.description = "Desc";
  a.port = 1234;
  a.users = 5;
  a.reserved = 0xBEEF;
  a.serverID = 77;
  announcer.Send(a);
  SListing l;
  ASSERT_TRUE(WaitFor([&] { return (l = FetchListing()).Has("Name"); }));
  EXPECT_EQ(l.echo, kHandshake);
  // 28 bytes: the 8-byte batch header, a 12-byte record frame (see the record-size check in the
  // large-listing test), then the 4-byte name and the 4-byte description.
  EXPECT_EQ(l.bytes, std::string("\x00\x01\x00\x18\x00\x01\x00\x01"
                                 "\x7F\x00\x00\x01\x04\xD2\x00\x05\xBE\xEF"
                                 "\x04"
                                 "Name"
                                 "\x04"
                                 "Desc",
                                 28));
}

// The thief keeps the name but has a new port and ID, so it is refused and Alpha keeps port 100
// and 0 users. A matching ID lets the port change, and a matching address and port lets the name
// change.
TEST_F(Tracker, IdentityByNameWithAddressOrServerID) {
  Start();
  SAnnounce alpha;
  alpha.name = "Alpha";
  alpha.port = 100;
  alpha.serverID = 1;
  SAnnounce thief = alpha;
  thief.port = 200;
  thief.serverID = 2;
  thief.users = 50;
  SListing l = AfterAnnouncing({alpha, thief});
  ASSERT_NE(l.Find("Alpha"), nullptr);
  EXPECT_EQ(l.Find("Alpha")->port, 100);
  EXPECT_EQ(l.Find("Alpha")->users, 0);

  SAnnounce moved = alpha;
  moved.port = 300;  // same server ID: the server moved
  l = AfterAnnouncing({moved});
  ASSERT_NE(l.Find("Alpha"), nullptr);
  EXPECT_EQ(l.Find("Alpha")->port, 300);

  SAnnounce renamed = moved;
  renamed.name = "Beta";  // same address and port: renamed
  l = AfterAnnouncing({renamed});
  EXPECT_FALSE(l.Has("Alpha"));
  EXPECT_TRUE(l.Has("Beta"));
  // Beta plus the latest marker.
  EXPECT_EQ(l.total, 2u);
}

TEST_F(Tracker, ServersPerIPLimitsTheListing) {
  folder.Write("ServersPerIP.txt", "2");
  Start();
  for (const char* name : {"A", "B", "C"}) {
    SAnnounce a;
    a.name = name;
    a.port = uint16_t(name[0]);
    announcer.Send(a);
  }
  // No marker here, because it would be a third server on the same IP. WaitDatagramsRead waits
  // until all three have been judged.
  ASSERT_TRUE(WaitDatagramsRead());
  SListing l = FetchListing();
  EXPECT_TRUE(l.complete);
  EXPECT_EQ(l.total, 2u);
  EXPECT_FALSE(l.Has("C"));
}

TEST_F(Tracker, BannedAddressIsRefused) {
  folder.Write("Banned.txt", "# local tests\r\n127.0.0.1\r\n");
  Start();
  SAnnounce a;
  a.name = "Banned";
  announcer.Send(a);
  ASSERT_TRUE(WaitDatagramsRead());
  SListing l = FetchListing();
  EXPECT_TRUE(l.complete);
  EXPECT_EQ(l.total, 0u);
}

TEST_F(Tracker, PasswordMustEqualALineByteForByte) {
  auto [listed, impostor] = CrcCollision("key-");
  folder.Write("Passwords.txt", "secret\r\n" + listed + "\r\n");
  Start();
  std::vector<SAnnounce> refused;
  for (const std::string& pw :
       {std::string(), std::string("secret "), std::string("Secret"), impostor}) {
    SAnnounce a;
    a.name = "refused-" + std::to_string(refused.size());
    a.port = uint16_t(100 + refused.size());
    a.password = pw;
    refused.push_back(a);
  }
  SListing l = AfterAnnouncing(refused, listed);  // the marker carries a listed password
  // Only the marker: empty, trailing space, changed case and the CRC impostor are all refused.
  EXPECT_EQ(l.total, 1u);
  SAnnounce good;
  good.name = "good";
  good.password = "secret";
  l = AfterAnnouncing({good}, "secret");
  EXPECT_TRUE(l.Has("good"));
}

TEST_F(Tracker, MalformedDatagramsChangeNothing) {
  Start();
  SAnnounce emptyName;
  emptyName.name = "";
  Bytes shortOne = Datagram(emptyName);
  shortOne.resize(14);
  SAnnounce other;
  other.type = 2;
  other.name = "TypeTwo";
  Bytes claimsTooMuch = Datagram(SAnnounce{});
  claimsTooMuch[12 + 7] = 200;  // description length beyond the datagram
  // Empty, one byte, cut to 14 bytes, empty name, type 2, and a description length past the end;
  // none of them is listed.
  for (const Bytes& d :
       {Bytes{}, Bytes{0x00}, shortOne, Datagram(emptyName), Datagram(other), claimsTooMuch}) {
    announcer.Send(d);
  }
  SListing l = AfterAnnouncing({});
  EXPECT_EQ(l.total, 1u);
}

TEST_F(Tracker, SplitHandshakeIsAnsweredOnceComplete) {
  Start();
  CFd fd = ConnectListing();
  SendAll(fd.Get(), kHandshake.substr(0, 3));
  // Nothing may arrive within 300 ms while the handshake is still incomplete.
  EXPECT_EQ(ReadBytes(fd.Get(), 1, std::chrono::milliseconds(300)), "");
  SendAll(fd.Get(), kHandshake.substr(3));
  EXPECT_EQ(ReadBytes(fd.Get(), 14), kHandshake + kEmptyBatch);
}

TEST_F(Tracker, WrongVersionIsClosedWithoutReply) {
  Start();
  CFd fd = ConnectListing();
  SendAll(fd.Get(), std::string("TSYQ\x00\x02", 6));
  // Waits up to 15 s for the close; recv returning 0 means an orderly close with no byte sent.
  pollfd p{fd.Get(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 15000), 1);
  char c;
  EXPECT_EQ(recv(fd.Get(), &c, 1, 0), 0) << "expected the connection closed with no reply";
}

TEST_F(Tracker, SecondHandshakeGetsASecondListingAndIsCounted) {
  Start();
  CFd fd = ConnectListing();
  // Both handshakes arrive in one write, so the reply is two echo-and-batch pairs of 14 bytes
  // each, and the listing counter on stdout reaches 2.
  SendAll(fd.Get(), kHandshake + kHandshake);
  EXPECT_EQ(ReadBytes(fd.Get(), 28), kHandshake + kEmptyBatch + kHandshake + kEmptyBatch);
  EXPECT_TRUE(WaitFor([&] {
    return tracker.Stdout().find("Listing Counter: 2\n") != std::string::npos;
  })) << tracker.Stdout();
}

TEST_F(Tracker, LargeListingComesInBatchesOfAtMost8192Bytes) {
  Start();
  std::vector<SAnnounce> servers;
  // A name of 251 or 252 bytes and a 255-byte description make records of about 519 bytes. Forty
  // of them are about 20 KB, which needs at least three batches of at most 8192 bytes.
  for (int i = 0; i < 40; ++i) {
    SAnnounce a;
    a.name = std::to_string(i) + std::string(250, 'n');
    a.description = std::string(255, 'd');
    a.port = uint16_t(2000 + i);
    a.users = uint16_t(i);
    servers.push_back(a);
  }
  SListing l = AfterAnnouncing(servers);
  ASSERT_TRUE(l.complete);
  EXPECT_EQ(l.total, 41u);
  EXPECT_EQ(l.records.size(), 41u);
  EXPECT_GE(l.batches.size(), 3u);
  for (const std::string& batch : l.batches) {
    EXPECT_LE(batch.size(), 8192u);
    // Each batch repeats the total of 41 (40 servers and the marker) at offset 4.
    EXPECT_EQ(U16(batch, 4), 41u);
  }
  const SRecord* r = l.Find(servers[7].name);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->bytes.size(), 12 + servers[7].name.size() + 255);
  EXPECT_EQ(r->users, 7);
}

TEST_F(Tracker, DefaultAddressBindFailureIsReportedAndTheTrackerRuns) {
  // Holding UDP port 5499 makes the tracker's default-address bind fail.
  CFd holder = Occupy(SOCK_DGRAM, 5499);
  ASSERT_GE(holder.Get(), 0);
  Start(false);
  ASSERT_TRUE(WaitFor([&] {
    return tracker.Stderr().find(
               "Cannot bind to the default address because it is already in "
               "use.") != std::string::npos;
  })) << Stderr();
  ASSERT_TRUE(
      WaitFor([&] { return tracker.Stdout().find("Server Count: 0") != std::string::npos; }));
  EXPECT_TRUE(tracker.Alive());
  // After the failure the tracker keeps running and reports, but opens no listing endpoint, so the
  // connect fails.
  EXPECT_LT(ConnectListing().Get(), 0) << "no later endpoint is opened after a failure";
}

TEST_F(Tracker, AddressedBindFailureQuotesTheAddress) {
  folder.Write("TrackerIP.txt", "# local only\r\n127.0.0.1");
  CFd holder = Occupy(SOCK_STREAM, 5498);
  ASSERT_GE(holder.Get(), 0);
  Start(false);
  ASSERT_TRUE(WaitFor([&] {
    return tracker.Stderr().find(
               "Cannot bind to the address 127.0.0.1 because it is incorrect or "
               "it is already in use.") != std::string::npos;
  })) << Stderr();
  EXPECT_TRUE(tracker.Alive());
}

TEST_F(Tracker, StopsWithStatusZeroOnSigterm) {
  Start();
  EXPECT_EQ(FetchListing().echo, kHandshake);
  // Cleared so that TearDown does not stop the tracker a second time.
  started = false;
  EXPECT_EQ(tracker.Stop(), 0) << Stderr();
}

}  // namespace

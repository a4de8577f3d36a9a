// The registry rules on an application object that is not started (no
// sockets): identity by name with address or server ID, renames, colliding
// keys, the per-address limit, expiry with an injected clock, the user total.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "shell/UClock.h"
#include "tracker/TrackerServ.h"
#include "TrackerTestUtil.h"

using trackertest::Bytes;
using trackertest::Crc;
using trackertest::P;

namespace {

// The fake time in milliseconds, installed by SetUp through UClock::SetSource and advanced by hand
// in the tests.
uint64_t gNowMs = 0;
uint64_t FakeClock() {
  return gNowMs;
}

struct Listed {
  std::string name;
  uint32_t ip;
  uint16_t port;
  uint16_t users;
  uint32_t serverID;
  bool operator==(const Listed&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Listed& l) {
  return os << l.name << "@" << (l.ip >> 24) << ":" << l.port << " users " << l.users << " id "
            << l.serverID;
}

class Registry : public testing::Test {
 protected:
  void SetUp() override {
    // Starts at 1,000,000 ms, not zero, so entries registered at once already carry a nonzero
    // time.
    gNowMs = 1000000;
    UClock::SetSource(FakeClock);
  }
  void TearDown() override {
    // Runs the checks once more after direct calls such as ExpireServers or ApplyServersPerIP,
    // which Announce does not follow. Then it restores the real clock.
    CheckInvariants();
    UClock::SetSource(nullptr);
  }

  // ip here is only the last octet of 10.0.0.x, for brevity.
  void Announce(const std::string& name, uint8_t ip, uint16_t port, uint32_t serverID = 0,
                uint16_t users = 0, const std::string& description = "") {
    SIPAddress address{kIPAddressType, port, MakeIPv4(10, 0, 0, ip), 0};
    Bytes n = P(name), d = P(description);
    // RegisterServer is called without a password, so this path skips the password check that
    // AnnounceServer has.
    app.RegisterServer(address, users, 0, serverID, n.data(), d.data());
    CheckInvariants();
  }

  std::vector<Listed> List() const {
    std::vector<Listed> out;
    const CMyServerStore& s = app.GetServers();
    for (uint32_t i = 0; i < s.GetCount(); ++i) {
      const SMyServerInfo* e = s.GetAt(i);
      uint8_t o[4];
      SplitIPv4(e->mIP, o);
      // Name() points at a length byte followed by the characters.
      out.push_back({std::string(reinterpret_cast<const char*>(e->Name() + 1), e->Name()[0]),
                     uint32_t(o[3]) << 24, e->mPort, e->mUsers, e->mServerID});
    }
    return out;
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Listed& l : List()) names.push_back(l.name);
    return names;
  }

  // Checks that mServerCount matches the store and that keys never decrease (equal keys are
  // allowed). Each key must be the Crc of its name, mUserCount the sum of users, and no name may
  // appear twice. With a limit of 0, no address counters may exist; otherwise there is one counter
  // per distinct address, each exact and within the limit.
  void CheckInvariants() const {
    const CMyServerStore& s = app.GetServers();
    ASSERT_EQ(app.mServerCount, s.GetCount());
    uint32_t users = 0;
    std::map<uint32_t, uint32_t> perIP;
    std::vector<std::string> names;
    for (uint32_t i = 0; i < s.GetCount(); ++i) {
      const SMyServerInfo* e = s.GetAt(i);
      if (i > 0) {
        ASSERT_LE(s.GetAt(i - 1)->mKey, e->mKey);
      }
      std::string name(reinterpret_cast<const char*>(e->Name() + 1), e->Name()[0]);
      ASSERT_EQ(e->mKey, Crc(name));
      names.push_back(name);
      users += e->mUsers;
      ++perIP[e->mIP];
    }
    ASSERT_EQ(app.mUserCount, users);
    std::sort(names.begin(), names.end());
    ASSERT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "duplicate name";
    if (app.mMaxServersPerIP == 0) {
      ASSERT_EQ(app.mIPCountList.mCount, 0u);
      return;
    }
    ASSERT_EQ(app.mIPCountList.mCount, perIP.size());
    // The counter list is indexed from 1 to mCount.
    for (uint32_t i = 1; i <= app.mIPCountList.mCount; ++i) {
      auto* c = static_cast<SMyIPCount*>(app.mIPCountList.GetItem(i));
      ASSERT_EQ(c->mCount, perIP[c->mIP]);
      ASSERT_LE(c->mCount, app.mMaxServersPerIP);
    }
  }

  CMyApplication app;
};

TEST_F(Registry, RefreshUpdatesValuesAndUserTotal) {
  Announce("Alpha", 1, 100, 7, 10);
  Announce("Beta", 2, 100, 8, 5);
  EXPECT_EQ(app.mUserCount, 15u);
  // The refresh replaces Alpha's 10 users with 3 rather than adding them: 3 + 5 = 8.
  Announce("Alpha", 1, 100, 7, 3);  // users dropped
  EXPECT_EQ(app.mServerCount, 2u);
  EXPECT_EQ(app.mUserCount, 8u);
}

TEST_F(Registry, NameHeldByAnotherServerIsIgnored) {
  Announce("Alpha", 1, 100, 7, 10);
  // Both announcements fail to match Alpha's entry by address and port or by ID, so the entry
  // keeps its first values, including its 10 users.
  Announce("Alpha", 2, 200, 8, 99);  // other address, port and ID
  Announce("Alpha", 1, 101, 9, 99);  // same address, other port and ID
  EXPECT_EQ(List(), (std::vector<Listed>{{"Alpha", 1u << 24, 100, 10, 7}}));
}

TEST_F(Registry, SameServerIDMovesTheEntry) {
  Announce("Alpha", 1, 100, 7, 10);
  // The same ID from another address and port moves the entry and takes its new user count.
  Announce("Alpha", 2, 200, 7, 11);
  EXPECT_EQ(List(), (std::vector<Listed>{{"Alpha", 2u << 24, 200, 11, 7}}));
}

TEST_F(Registry, SameAddressAndPortWithANewNameRenames) {
  Announce("Alpha", 1, 100, 7, 10);
  // Beta at Alpha's address and port replaces Alpha. Gamma, at another port, becomes a second
  // entry: 12 + 1 = 13 users.
  Announce("Beta", 1, 100, 7, 12);
  Announce("Gamma", 1, 200, 7, 1);
  // Alpha is gone at once; the renamed entry sits where its new key belongs
  // (the invariants check the order).
  EXPECT_EQ(app.mServerCount, 2u);
  EXPECT_EQ(app.mUserCount, 13u);
  std::vector<std::string> names = Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Beta", "Gamma"}));
}

TEST_F(Registry, RenameMovesToTheNewKeysPositionAmongMany) {
  // 50 entries on ports 1000 to 1049, then ports 1000, 1003, ..., 1048 (17 of them) are renamed,
  // so the count stays at 50.
  for (int i = 0; i < 50; ++i) Announce("S" + std::to_string(i), 1, uint16_t(1000 + i));
  for (int i = 0; i < 50; i += 3) Announce("R" + std::to_string(i), 1, uint16_t(1000 + i));
  EXPECT_EQ(app.mServerCount, 50u);
  std::vector<std::string> names = Names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "S3"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "R3"), 1);
}

TEST_F(Registry, CollidingKeysAreAdjacentNewestFirstAndRefreshTheRightOne) {
  auto [first, second] = trackertest::CrcCollision("srv-");
  ASSERT_NE(first, second);
  ASSERT_EQ(Crc(first), Crc(second));
  // A third, unrelated entry, so the colliding pair is not the whole list.
  Announce("zzz-other", 9, 9);
  Announce(first, 1, 100, 1, 4);
  Announce(second, 2, 200, 2, 6);
  std::vector<Listed> list = List();
  auto it =
      std::find_if(list.begin(), list.end(), [&](const Listed& l) { return l.name == second; });
  ASSERT_NE(it, list.end());
  ASSERT_NE(it + 1, list.end());
  // The later announcement sits directly before the earlier one among equal keys.
  EXPECT_EQ((it + 1)->name, first);
  // Each refresh must find its entry by name, not only by the shared key, so the users end up as
  // 40 and 60 respectively.
  Announce(first, 1, 100, 1, 40);
  Announce(second, 2, 200, 2, 60);
  list = List();
  for (const Listed& l : list) {
    if (l.name == first) {
      EXPECT_EQ(l.users, 40);
    }
    if (l.name == second) {
      EXPECT_EQ(l.users, 60);
    }
  }
  EXPECT_EQ(app.mServerCount, 3u);
}

TEST_F(Registry, PerAddressLimitRefusesAndFreesOnExpiry) {
  app.mMaxServersPerIP = 2;
  Announce("A", 1, 1);
  gNowMs += 400000;
  Announce("B", 1, 2);
  Announce("C", 1, 3);
  EXPECT_EQ(app.mServerCount, 2u);
  gNowMs += 300000;  // A is 700 s old, B 300 s
  app.ExpireServers();
  EXPECT_EQ(Names(), (std::vector<std::string>{"B"}));
  Announce("C", 1, 3);
  EXPECT_EQ(app.mServerCount, 2u);
}

TEST_F(Registry, MoveToAFullAddressRemovesTheServer) {
  app.mMaxServersPerIP = 1;
  Announce("A", 1, 1, 5, 3);
  Announce("B", 2, 1, 6, 4);
  Announce("A", 2, 9, 5, 3);  // same ID, to an address already holding B
  // Moving A to an address already at its limit removes A altogether; only B's 4 users remain.
  EXPECT_EQ(Names(), (std::vector<std::string>{"B"}));
  EXPECT_EQ(app.mUserCount, 4u);
}

TEST_F(Registry, LoweringTheLimitKeepsTheHighestKeys) {
  app.mMaxServersPerIP = 3;
  std::vector<std::string> names = {"one", "two", "three"};
  for (size_t i = 0; i < names.size(); ++i) Announce(names[i], 1, uint16_t(i + 1), 0, 1);
  Announce("elsewhere", 2, 1, 0, 1);
  app.mMaxServersPerIP = 1;
  app.ApplyServersPerIP();
  // The entry kept on the crowded address is the one whose name has the highest Crc, so the
  // survivor depends on the keys. The user total becomes 2: that entry plus "elsewhere".
  std::string highest = *std::max_element(names.begin(), names.end(),
                                          [](auto& a, auto& b) { return Crc(a) < Crc(b); });
  std::vector<std::string> left = Names();
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = {highest, "elsewhere"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  EXPECT_EQ(app.mUserCount, 2u);
}

TEST_F(Registry, LimitZeroStopsCountingAndRaisingItRebuildsTheCounters) {
  app.mMaxServersPerIP = 5;
  Announce("A", 1, 1);
  app.mMaxServersPerIP = 0;
  app.ApplyServersPerIP();
  EXPECT_EQ(app.mIPCountList.mCount, 0u);
  // With the limit at 0 nothing is counted, so address 1 reaches three entries. Raising the limit
  // to 2 trims it to two, and D is then refused.
  Announce("B", 1, 2);
  Announce("C", 1, 3);
  app.mMaxServersPerIP = 2;
  app.ApplyServersPerIP();  // the invariants check the rebuilt counters
  EXPECT_EQ(app.mServerCount, 2u);
  Announce("D", 1, 4);
  EXPECT_EQ(app.mServerCount, 2u);
}

TEST_F(Registry, ExpiryRemovesOnlyEntriesOlderThan660Seconds) {
  Announce("old", 1, 1, 0, 7);
  gNowMs += 660000;
  Announce("new", 1, 2, 0, 3);
  // Expiry needs more than 660 s; one more second puts "old" at 661 s and removes it together with
  // its 7 users.
  app.ExpireServers();  // "old" is exactly 660 s old: kept
  EXPECT_EQ(app.mServerCount, 2u);
  gNowMs += 1000;
  app.ExpireServers();
  EXPECT_EQ(Names(), (std::vector<std::string>{"new"}));
  EXPECT_EQ(app.mUserCount, 3u);
}

TEST_F(Registry, UptimeBeyond32BitMillisecondsDoesNotExpireEverything) {
  gNowMs = (uint64_t(1) << 32) - 2000;  // 49.7 days
  Announce("steady", 1, 1);
  gNowMs += 10000;  // a 32-bit millisecond counter would have wrapped
  app.ExpireServers();
  // The entry is only 10 s old, far below 660 s, so it must stay even though the time crossed 2^32
  // ms.
  EXPECT_EQ(app.mServerCount, 1u);
}

TEST_F(Registry, RemoveServerAtRejectsPositionsThatDoNotExist) {
  // Position 0 does not exist in an empty store, and position 1 does not exist with one entry.
  // Removing position 0 then drops the user total from 2 to 0.
  EXPECT_FALSE(app.RemoveServerAt(0));
  Announce("A", 1, 1, 0, 2);
  EXPECT_FALSE(app.RemoveServerAt(1));
  EXPECT_TRUE(app.RemoveServerAt(0));
  EXPECT_EQ(app.mUserCount, 0u);
}

TEST_F(Registry, AnnouncementChecksPasswordBanAndCompleteness) {
  Bytes n = P("A"), d = P(""), pw = P("x");
  SIPAddress address{kIPAddressType, 1, MakeIPv4(10, 0, 0, 1), 0};
  // A null name, description or password, and then an empty name, each leave the registry empty.
  // Only the last call, with all three present, registers the server.
  app.AnnounceServer(address, 0, 0, 0, nullptr, d.data(), pw.data());
  app.AnnounceServer(address, 0, 0, 0, n.data(), nullptr, pw.data());
  app.AnnounceServer(address, 0, 0, 0, n.data(), d.data(), nullptr);
  Bytes empty = P("");
  app.AnnounceServer(address, 0, 0, 0, empty.data(), d.data(), pw.data());
  EXPECT_EQ(app.mServerCount, 0u);
  app.AnnounceServer(address, 0, 0, 0, n.data(), d.data(), pw.data());  // no password list
  EXPECT_EQ(app.mServerCount, 1u);
}

}  // namespace

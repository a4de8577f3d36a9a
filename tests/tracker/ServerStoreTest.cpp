// The registry's storage: records survive every insertion, rewrite, removal,
// move and compaction intact and in index order; memory stays compact.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tracker/ServerStore.h"
#include "TrackerTestUtil.h"

using trackertest::Bytes;
using trackertest::P;

namespace {

struct Model {
  uint32_t users;
  std::string name;
  std::string description;
};

void Expect(const CMyServerStore& store, const std::vector<Model>& model) {
  ASSERT_EQ(store.GetCount(), model.size());
  for (uint32_t i = 0; i < model.size(); ++i) {
    const SMyServerInfo* s = store.GetAt(i);
    ASSERT_EQ(s->mUsers, model[i].users) << i;
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(s->Name() + 1), s->Name()[0]),
              model[i].name);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(s->Description() + 1), s->Description()[0]),
              model[i].description);
  }
}

TEST(ServerStore, RandomChangesKeepEveryRecordIntact) {
  CMyServerStore store;
  std::vector<Model> model;
  std::mt19937 random(12345);
  auto text = [&](size_t min) {
    std::string s(min + random() % (256 - min), 'a');
    for (char& c : s) c = char('a' + random() % 26);
    return s;
  };
  for (int step = 0; step < 20000; ++step) {
    uint32_t op = random() % 10;
    uint32_t count = store.GetCount();
    if (count == 0 || op < 4) {
      Model m{uint32_t(random() % 65536), text(1), text(0)};
      uint32_t pos = count ? random() % (count + 1) : 0;
      Bytes n = P(m.name), d = P(m.description);
      store.Reserve(SMyServerInfo::SizeFor(n[0], d[0]));
      store.InsertAt(pos, SMyServerInfo{0, 0, 0, 0, 0, uint16_t(m.users), 0}, n.data(), d.data());
      model.insert(model.begin() + pos, m);
    } else if (op < 7) {
      uint32_t pos = random() % count;
      store.RemoveAt(pos);
      model.erase(model.begin() + pos);
    } else if (op < 9) {
      uint32_t pos = random() % count;
      Model m{uint32_t(random() % 65536), random() % 2 ? model[pos].name : text(1), text(0)};
      Bytes n = P(m.name), d = P(m.description);
      store.Reserve(SMyServerInfo::SizeFor(n[0], d[0]));
      store.RewriteAt(pos, SMyServerInfo{0, 0, 0, 0, 0, uint16_t(m.users), 0}, n.data(), d.data());
      model[pos] = m;
    } else {
      uint32_t from = random() % count, to = random() % count;
      store.Move(from, to);
      Model m = model[from];
      model.erase(model.begin() + from);
      model.insert(model.begin() + to, m);
    }
    if (step % 500 == 0) Expect(store, model);
  }
  Expect(store, model);
}

TEST(ServerStore, RewriteMayReuseTheRecordsOwnStrings) {
  CMyServerStore store;
  Bytes n = P("name"), d = P("description");
  store.Reserve(SMyServerInfo::SizeFor(n[0], d[0]));
  store.InsertAt(0, SMyServerInfo{}, n.data(), d.data());
  const SMyServerInfo* s = store.GetAt(0);
  Bytes longer = P("a much longer name than before");
  store.Reserve(SMyServerInfo::SizeFor(longer[0], s->Description()[0]));
  s = store.GetAt(0);
  store.RewriteAt(0, SMyServerInfo{}, longer.data(), s->Description());
  Expect(store, {{0, "a much longer name than before", "description"}});
}

// The address lookup names the first position bearing an address and port,
// whatever happened before: duplicates, rewrites that change the address in
// place or into a new record, removals (probe runs close up behind them),
// moves, compactions, table growth and the store emptied and refilled.
TEST(ServerStore, AddressLookupFollowsEveryChange) {
  CMyServerStore store;
  struct Entry {
    uint32_t ip;
    uint16_t port;
  };
  std::vector<Entry> model;
  std::mt19937 random(777);
  // Few addresses, so duplicates and long probe runs are common.
  auto ipOf = [](uint32_t step) { return 0x0100007Fu + (step << 24); };
  auto address = [&] { return Entry{ipOf(uint32_t(random() % 40)), uint16_t(random() % 30)}; };
  auto check = [&] {
    ASSERT_EQ(store.GetCount(), model.size());
    for (uint32_t ipStep = 0; ipStep < 41; ++ipStep) {
      for (uint16_t port = 0; port < 31; ++port) {
        const uint32_t ip = ipOf(ipStep);
        uint32_t want = 0;
        while (want < model.size() && !(model[want].ip == ip && model[want].port == port)) ++want;
        uint32_t pos = 99;
        const bool found = store.FindByAddress(ip, port, &pos);
        ASSERT_EQ(found, want < model.size()) << ipStep << ":" << port;
        ASSERT_EQ(pos, found ? want : 0u) << ipStep << ":" << port;
      }
    }
  };
  Bytes shortName = P("s"), longName = P(std::string(200, 'x')), d = P("");
  for (int step = 0; step < 12000; ++step) {
    const uint32_t count = store.GetCount();
    const uint32_t op = random() % 10;
    // Grows past two thousand entries, then shrinks to nothing and regrows.
    const bool grow = (step / 3000) % 2 == 0;
    const Bytes& name = random() % 2 ? shortName : longName;
    if (count == 0 || (grow ? op < 6 : op < 2)) {
      Entry e = address();
      uint32_t pos = count ? random() % (count + 1) : 0;
      store.Reserve(SMyServerInfo::SizeFor(name[0], 0));
      store.InsertAt(pos, SMyServerInfo{0, 0, e.ip, 0, e.port, 0, 0}, name.data(), d.data());
      model.insert(model.begin() + pos, e);
    } else if (op < 8) {
      uint32_t pos = random() % count;
      store.RemoveAt(pos);
      model.erase(model.begin() + pos);
    } else if (op < 9) {
      uint32_t pos = random() % count;
      Entry e = address();
      store.Reserve(SMyServerInfo::SizeFor(name[0], 0));
      store.RewriteAt(pos, SMyServerInfo{0, 0, e.ip, 0, e.port, 0, 0}, name.data(), d.data());
      model[pos] = e;
    } else {
      uint32_t from = random() % count, to = random() % count;
      store.Move(from, to);
      Entry e = model[from];
      model.erase(model.begin() + from);
      model.insert(model.begin() + to, e);
    }
    if (step % 400 == 0) check();
  }
  check();
  store.Clear();
  model.clear();
  check();
}

// Held bytes per server against the record's own bytes (fixed fields, two
// length bytes, the characters).
double HeldRatio(const CMyServerStore& store, uint32_t ownBytes) {
  return double(store.GetHeldBytes()) / (double(store.GetCount()) * ownBytes);
}

// Records the size of typical announcements (an 11-character name, a
// 16-character description), each from its own address and port.
TEST(ServerStore, HeldMemoryStaysWithinTwiceTheRecords) {
  CMyServerStore store;
  Bytes n = P("server-0001"), d = P("a server of ours");
  const uint32_t own = SMyServerInfo::kFixedSize + 2 + 11 + 16;
  auto fixed = [](uint32_t i) {
    return SMyServerInfo{0, 0, 0x0100007Fu + (i >> 16 << 24), 0, uint16_t(i), 0, 0};
  };
  for (uint32_t i = 0; i < 100000; ++i) {
    store.Reserve(SMyServerInfo::SizeFor(11, 16));
    store.InsertAt(store.GetCount(), fixed(i), n.data(), d.data());
  }
  EXPECT_LE(HeldRatio(store, own), 2.0);
  // A mass expiry keeps one in ten.
  for (uint32_t pos = store.GetCount(); pos-- > 0;) {
    if (pos % 10 != 0) store.RemoveAt(pos);
  }
  EXPECT_EQ(store.GetCount(), 10000u);
  EXPECT_LE(HeldRatio(store, own), 2.0);
  // Refreshes that grow every record leave garbage behind; it is reclaimed.
  Bytes bigger = P("server-0001-abcdefgh");
  for (uint32_t pos = 0; pos < store.GetCount(); ++pos) {
    store.Reserve(SMyServerInfo::SizeFor(20, 16));
    store.RewriteAt(pos, fixed(pos * 10), bigger.data(), d.data());
  }
  EXPECT_LE(HeldRatio(store, SMyServerInfo::kFixedSize + 2 + 20 + 16), 2.0);
}

}  // namespace

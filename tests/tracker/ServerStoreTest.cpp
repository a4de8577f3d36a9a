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

// Held bytes per server against the record's own bytes (fixed fields, two
// length bytes, the characters).
double HeldRatio(const CMyServerStore& store, uint32_t ownBytes) {
  return double(store.GetHeldBytes()) / (double(store.GetCount()) * ownBytes);
}

TEST(ServerStore, HeldMemoryStaysWithinTwiceTheRecords) {
  CMyServerStore store;
  Bytes n = P("a"), d = P("");
  const uint32_t own = SMyServerInfo::kFixedSize + 2 + 1;  // the smallest record
  for (int i = 0; i < 100000; ++i) {
    store.Reserve(SMyServerInfo::SizeFor(1, 0));
    store.InsertAt(store.GetCount(), SMyServerInfo{}, n.data(), d.data());
  }
  EXPECT_LE(HeldRatio(store, own), 2.0);
  // A mass expiry keeps one in ten.
  for (uint32_t pos = store.GetCount(); pos-- > 0;) {
    if (pos % 10 != 0) store.RemoveAt(pos);
  }
  EXPECT_EQ(store.GetCount(), 10000u);
  EXPECT_LE(HeldRatio(store, own), 2.0);
  // Refreshes that grow every record leave garbage behind; it is reclaimed.
  Bytes bigger = P("abcdefgh");
  for (uint32_t pos = 0; pos < store.GetCount(); ++pos) {
    store.Reserve(SMyServerInfo::SizeFor(8, 0));
    store.RewriteAt(pos, SMyServerInfo{}, bigger.data(), d.data());
  }
  EXPECT_LE(HeldRatio(store, SMyServerInfo::kFixedSize + 2 + 8), 2.0);
}

}  // namespace

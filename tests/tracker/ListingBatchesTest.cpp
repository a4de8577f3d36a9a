// Listing encoding: exact bytes of the header and records, batch splitting at
// 8192 bytes, totals and counts.
#include <gtest/gtest.h>

#include <string>

#include "tracker/ListingBatches.h"
#include "tracker/TrackerTypes.h"
#include "TrackerTestUtil.h"

using trackertest::Bytes;
using trackertest::P;

namespace {

// Appends an entry at the end of the store, reserving room sized from the two length bytes first.
// Strings are built by P, whose first byte is the length.
void Add(CMyServerStore& store, const std::string& name, const std::string& description,
         uint32_t ip = MakeIPv4(10, 0, 0, 1), uint16_t port = 5500, uint16_t users = 0,
         uint16_t reserved = 0) {
  SMyServerInfo fixed{0, 0, ip, 0, port, users, reserved};
  Bytes n = P(name), d = P(description);
  store.Reserve(SMyServerInfo::SizeFor(n[0], d[0]));
  store.InsertAt(store.GetCount(), fixed, n.data(), d.data());
}

// Reads a big-endian 16-bit value, widened so it compares directly with counts.
uint32_t U16(const std::vector<uint8_t>& b, size_t at) {
  return (b[at] << 8) | b[at + 1];
}

TEST(ListingBatches, EmptyRegistryIsOneEmptyBatch) {
  CMyServerStore store;
  SMyListing listing;
  BuildListing(store, listing);
  // batchEnds holds the end offset of each batch; an empty registry gives one 8-byte header-only
  // batch.
  EXPECT_EQ(listing.bytes, (std::vector<uint8_t>{0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(listing.batchEnds, std::vector<uint32_t>{8});
}

TEST(ListingBatches, RecordBytesAreExact) {
  CMyServerStore store;
  Add(store, "Srv", "Hi!", MakeIPv4(192, 168, 0, 1), 0x1538, 0x0102, 0xA0B0);
  SMyListing listing;
  BuildListing(store, listing);
  // Length 22 = 4 header bytes + 10 fixed bytes + 4 for "Srv" + 4 for "Hi!". Port 0x1538 is 5432.
  const std::vector<uint8_t> expected = {
      0x00, 0x01, 0x00, 0x16, 0x00, 0x01, 0x00, 0x01,  // type, length 22, total 1, count 1
      192,  168,  0,    1,                             // address, first octet first
      0x15, 0x38, 0x01, 0x02, 0xA0, 0xB0,              // port, users, reserved
      3,    'S',  'r',  'v',  3,    'H',  'i',  '!'};
  EXPECT_EQ(listing.bytes, expected);
}

// Walks the batches, checking each header against its contents; returns the
// names of all records in order.
std::vector<std::string> CheckBatches(const SMyListing& listing, uint32_t total) {
  // Record layout: the name length is at offset 10 (after 4 address bytes and 6 value bytes), the
  // name starts at 11, and the description length follows it. A record is therefore 12 + name +
  // description bytes, and each batch must end exactly where its last record does.
  std::vector<std::string> names;
  size_t start = 0;
  for (uint32_t end : listing.batchEnds) {
    EXPECT_LE(end - start, kMaxBatchSize);
    EXPECT_EQ(U16(listing.bytes, start), 1u);
    EXPECT_EQ(U16(listing.bytes, start + 2), end - start - 4);
    EXPECT_EQ(U16(listing.bytes, start + 4), total);
    uint32_t count = U16(listing.bytes, start + 6);
    size_t p = start + 8;
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t n = listing.bytes[p + 10];
      names.emplace_back(reinterpret_cast<const char*>(&listing.bytes[p + 11]), n);
      p += 12 + n + listing.bytes[p + 11 + n];
    }
    EXPECT_EQ(p, end);
    start = end;
  }
  EXPECT_EQ(start, listing.bytes.size());
  return names;
}

TEST(ListingBatches, LargestRecordsSplitIntoFullBatches) {
  CMyServerStore store;
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    // The leading index keeps the 40 names distinct while each stays 255 bytes long.
    std::string name = std::to_string(i) + std::string(255 - std::to_string(i).size(), 'n');
    names.push_back(name);
    Add(store, name, std::string(255, 'd'));  // 522-byte records, 15 per batch
  }
  SMyListing listing;
  BuildListing(store, listing);
  EXPECT_EQ(listing.batchEnds.size(), 3u);
  // 8 + 15 * 522 = 7838; the remaining 10 records form the third batch.
  EXPECT_EQ(listing.batchEnds[0], 8u + 15 * 522);
  EXPECT_EQ(CheckBatches(listing, 40), names);
}

TEST(ListingBatches, RecordFillingTheBatchExactlyStaysInIt) {
  CMyServerStore store;
  for (int i = 0; i < 15; ++i) Add(store, std::string(255, char('a' + i)), std::string(255, 'd'));
  // 8 + 15 * 522 = 7838; a record of 354 bytes fills the batch to 8192.
  Add(store, std::string(255, 'z'), std::string(87, 'd'));
  Add(store, "x", "");  // 13 bytes: must open a second batch
  SMyListing listing;
  BuildListing(store, listing);
  ASSERT_EQ(listing.batchEnds.size(), 2u);
  EXPECT_EQ(listing.batchEnds[0], kMaxBatchSize);
  EXPECT_EQ(CheckBatches(listing, 17).size(), 17u);
}

TEST(ListingBatches, TotalIsTheLow16BitsOfTheCount) {
  CMyServerStore store;
  // 65,537 one-byte names make 13-byte records. The total field reads 65,537 - 65,536 = 1, and
  // every header must carry that 1.
  for (uint32_t i = 0; i < 65537; ++i) Add(store, "s", "");
  SMyListing listing;
  BuildListing(store, listing);
  EXPECT_EQ(CheckBatches(listing, 1).size(), 65537u);
}

}  // namespace

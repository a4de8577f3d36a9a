// Announcement encoding and listing decoding against hand-made byte fixtures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/ListingFixture.h"
#include "tools/UClientWire.h"

using UClientWire::CListingDecoder;
using UClientWire::CWireError;
using UClientWire::SAnnouncement;
using Bytes = std::vector<uint8_t>;
using EProgress = CListingDecoder::EProgress;

namespace {

struct SEncodeCase {
  const char* label;
  SAnnouncement announcement;
  Bytes expected;
};

TEST(AnnouncementEncoding, MatchesHandMadeDatagrams) {
  // Layout traced by the bytes: two leading bytes 0x00 0x01, then port, users and reserved as
  // 16-bit and the server ID as 32-bit values (12 bytes), then name, description and password,
  // each with a one-byte length. The smallest case is 12 + 2 + 1 + 1 = 16 bytes.
  const SEncodeCase cases[] = {
      {"smallest acceptable: one-character name, empty description and password",
       {0, 0, 0, 0, "x", "", ""},
       {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 'x', 0x00,
        0x00}},
      {"every field big-endian, strings length-prefixed in order",
       {5500, 3, 0x0102, 0xDEADBEEF, "Ab", "d", "pw"},
       {0x00, 0x01, 0x15, 0x7C, 0x00, 0x03, 0x01, 0x02, 0xDE, 0xAD,
        0xBE, 0xEF, 0x02, 'A',  'b',  0x01, 'd',  0x02, 'p',  'w'}},
      {"high bytes kept as they are",
       {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF, "\xE9", "\x80\xFF", ""},
       {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0xE9, 0x02,
        0x80, 0xFF, 0x00}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UClientWire::EncodeAnnouncement(c.announcement), c.expected) << c.label;
}

TEST(AnnouncementEncoding, LongestStringsGiveTheLargestDatagram) {
  // 12 fixed bytes plus three strings of 1 + 255 bytes: 780 in all.
  SAnnouncement a{1, 2, 3, 4, std::string(255, 'n'), std::string(255, 'd'), std::string(255, 'p')};
  Bytes out = UClientWire::EncodeAnnouncement(a);
  ASSERT_EQ(out.size(), 12u + 3 * 256);
  // The length bytes sit at 12 (name), 12 + 256 (description) and 12 + 512 (password).
  EXPECT_EQ(out[12], 255);
  EXPECT_EQ(out[12 + 256], 255);
  EXPECT_EQ(out[12 + 512], 255);
  EXPECT_EQ(out.back(), 'p');
}

TEST(AnnouncementEncoding, RefusesWhatTheWireCannotCarry) {
  // An empty name is refused, and so is any string of 256 bytes, one more than a length byte can
  // hold.
  const SAnnouncement cases[] = {
      {1, 0, 0, 0, "", "", ""},
      {1, 0, 0, 0, std::string(256, 'n'), "", ""},
      {1, 0, 0, 0, "n", std::string(256, 'd'), ""},
      {1, 0, 0, 0, "n", "", std::string(256, 'p')},
  };
  for (const auto& a : cases)
    EXPECT_THROW(UClientWire::EncodeAnnouncement(a), std::invalid_argument);
}

// The six handshake bytes that a listing stream starts with.
Bytes Echo() {
  return Bytes(UClientWire::kHandshake.begin(), UClientWire::kHandshake.end());
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Splits the stream into pieces of chunk bytes, the last one shorter; for example, 14 bytes in
// chunks of 3 give 3, 3, 3, 3, 2. An exception from Feed propagates to the caller, which the
// malformed-stream test relies on.
CListingDecoder FeedInChunks(const Bytes& stream, size_t chunk) {
  CListingDecoder decoder;
  for (size_t at = 0; at < stream.size(); at += chunk)
    decoder.Feed(stream.data() + at, std::min(chunk, stream.size() - at));
  return decoder;
}

TEST(ListingDecoding, EmptyRegistryIsOneEightByteBatch) {
  // Header: type 1, length 4 (counted after the length field), total 0, count 0. Chunks of 6 end
  // exactly at the echo, and 14 feeds the whole stream at once.
  Bytes stream = Concat({Echo(), {0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00}});
  for (size_t chunk : {1, 3, 6, 14}) {
    CListingDecoder d = FeedInChunks(stream, chunk);
    EXPECT_EQ(d.Progress(), EProgress::kComplete) << chunk;
    EXPECT_TRUE(d.Servers().empty());
  }
}

TEST(ListingDecoding, HandMadeRecordIsReadFieldByField) {
  // Length 0x15 = 21: 4 header bytes, 10 fixed record bytes, "One" with its length byte (4) and a
  // two-byte description with its length byte (3).
  Bytes stream = Concat(
      {Echo(), {0x00, 0x01, 0x00, 0x15, 0x00, 0x01, 0x00, 0x01,  // header, 21 bytes follow
                192,  168,  1,    20,   0x15, 0x7C, 0x00, 0x2A, 0xAB, 0xCD,  // ip port users res
                0x03, 'O',  'n',  'e',  0x02, 'h',  0xE9}});
  CListingDecoder d = FeedInChunks(stream, stream.size());
  ASSERT_EQ(d.Progress(), EProgress::kComplete);
  ASSERT_EQ(d.Servers().size(), 1u);
  const auto& s = d.Servers()[0];
  // Address octets keep their wire order. Port 0x157C is 5500, and users 0x002A is 42.
  EXPECT_EQ(s.mIP, (std::array<uint8_t, 4>{192, 168, 1, 20}));
  EXPECT_EQ(s.mPort, 5500);
  EXPECT_EQ(s.mUsers, 42);
  EXPECT_EQ(s.mReserved, 0xABCD);
  EXPECT_EQ(s.mName, "One");
  EXPECT_EQ(s.mDescription, "h\xE9");
}

TEST(ListingDecoding, MultiBatchListingsArriveWholeWhateverTheSegmentation) {
  struct SCase {
    const char* label;
    size_t count, nameSize, descSize;
  };
  // The first case has 522-byte records, 15 per batch, giving batches of 15, 15 and 10. In the
  // second, a name size of 0 yields names "s0".."s699" plus 3-byte descriptions, 17 to 19 bytes
  // per record and 13,190 bytes in all, so two batches.
  const SCase cases[] = {
      {"largest records, several batches", 40, 255, 255},
      {"small records, two batches", 700, 0, 3},
  };
  for (const auto& c : cases) {
    std::vector<UClientWire::SListedServer> servers;
    for (uint32_t i = 0; i < c.count; ++i)
      servers.push_back(ListingFixture::Server(i, c.nameSize, c.descSize));
    Bytes stream = ListingFixture::Build(servers);
    for (size_t chunk : {size_t{1}, size_t{1000}, stream.size()}) {
      CListingDecoder d = FeedInChunks(stream, chunk);
      // Both kComplete and kMaybeComplete are accepted; only kIncomplete fails.
      EXPECT_NE(d.Progress(), EProgress::kIncomplete) << c.label << " chunk " << chunk;
      EXPECT_GT(d.BatchCount(), 1u) << c.label;
      EXPECT_EQ(d.Servers(), servers) << c.label << " chunk " << chunk;
    }
  }
}

TEST(ListingDecoding, StaysOpenUntilTheCountIsReached) {
  std::vector<UClientWire::SListedServer> servers;
  for (uint32_t i = 0; i < 40; ++i) servers.push_back(ListingFixture::Server(i, 255, 255));
  Bytes stream = ListingFixture::Build(servers);
  // Dropping the final byte leaves the last batch short, so the count is never reached.
  CListingDecoder d = FeedInChunks(Bytes(stream.begin(), stream.end() - 1), 4096);
  EXPECT_EQ(d.Progress(), EProgress::kIncomplete);
  EXPECT_LT(d.Servers().size(), servers.size());
}

// The header's total is only 16 bits. With 65,536 + B servers of B records
// per batch, the total reads B, which the first (full) batch already reaches.
TEST(ListingDecoding, TotalBeyondSixteenBitsDoesNotEndTheListingEarly) {
  // (8192 - 8) / 22 = 372 records per batch. With 65,908 servers, the header total reads 65,908 -
  // 65,536 = 372, which the first batch alone already matches.
  const uint32_t perBatch = (8192 - 8) / (12 + 10);  // records of a 10-byte name
  std::vector<UClientWire::SListedServer> servers;
  for (uint32_t i = 0; i < 65536 + perBatch; ++i) servers.push_back(ListingFixture::Server(i, 10));
  Bytes stream = ListingFixture::Build(servers);
  CListingDecoder d = FeedInChunks(stream, 8192);
  EXPECT_NE(d.Progress(), EProgress::kIncomplete);
  EXPECT_EQ(d.Servers().size(), servers.size());
}

TEST(ListingDecoding, FullBatchMatchingTheCountMayNotBeTheLast) {
  std::vector<UClientWire::SListedServer> servers;
  for (uint32_t i = 0; i < 15; ++i) servers.push_back(ListingFixture::Server(i, 255, 255));
  Bytes stream = ListingFixture::Build(servers);  // one batch of 15 x 522 bytes: no room left
  CListingDecoder d = FeedInChunks(stream, stream.size());
  // The count equals the header total, but the batch had no room for another such record. Since
  // the total is only 16 bits, more batches could follow, so the expected state is kMaybeComplete
  // rather than kComplete.
  EXPECT_EQ(d.Progress(), EProgress::kMaybeComplete);
  EXPECT_EQ(d.Servers().size(), 15u);
}

TEST(ListingDecoding, BytesAfterACompleteListingAreIgnored) {
  // Two extra bytes follow the empty batch; the decoder stays complete instead of throwing.
  Bytes stream = Concat({Echo(), {0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00}, {0xFF, 0xFF}});
  CListingDecoder d = FeedInChunks(stream, stream.size());
  EXPECT_EQ(d.Progress(), EProgress::kComplete);
}

TEST(ListingDecoding, MalformedStreamsAreErrorsNotShortListings) {
  const Bytes goodRecord = {1, 2, 3, 4, 0, 1, 0, 2, 0, 3, 1, 'n', 0};  // 13 bytes
  struct SCase {
    const char* label;
    Bytes stream;
  };
  // Headers give length 4 + record bytes. The count of 2 has only one record. Length 18 leaves one
  // stray byte after a 13-byte record. The name length of 5 has one byte left. The 12-byte record
  // stops before its description length. The total goes from 3 to 4. A lone wrong first byte must
  // already fail.
  const SCase cases[] = {
      {"wrong magic", {'T', 'S', 'Y', 'X', 0, 1}},
      {"wrong version", {'T', 'S', 'Y', 'Q', 0, 2}},
      {"wrong first byte alone", {'X'}},
      {"message type 2", Concat({Echo(), {0, 2, 0, 4, 0, 0, 0, 0}})},
      {"length too small for the header", Concat({Echo(), {0, 1, 0, 2, 0, 0}})},
      {"record count larger than the batch",
       Concat({Echo(), {0, 1, 0, 4 + 13, 0, 2, 0, 2}, goodRecord})},
      {"bytes left over after the records",
       Concat({Echo(), {0, 1, 0, 4 + 14, 0, 1, 0, 1}, goodRecord, {0}})},
      {"name length runs past the batch",
       Concat({Echo(), {0, 1, 0, 4 + 12, 0, 1, 0, 1}, {1, 2, 3, 4, 0, 1, 0, 2, 0, 3, 5, 'n'}})},
      {"description length byte missing",
       Concat({Echo(), {0, 1, 0, 4 + 12, 0, 1, 0, 1}, {1, 2, 3, 4, 0, 1, 0, 2, 0, 3, 1, 'n'}})},
      {"total changes between batches", Concat({Echo(),
                                                {0, 1, 0, 4 + 13, 0, 3, 0, 1},
                                                goodRecord,
                                                {0, 1, 0, 4 + 13, 0, 4, 0, 1},
                                                goodRecord})},
  };
  for (const auto& c : cases) {
    // The error must come out whether the bytes arrive one at a time or all at once.
    for (size_t chunk : {size_t{1}, c.stream.size()}) {
      EXPECT_THROW(FeedInChunks(c.stream, chunk), CWireError) << c.label << " chunk " << chunk;
    }
  }
}

}  // namespace

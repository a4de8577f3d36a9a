// Announcement datagram decoding: which datagrams are looked at, which are
// complete announcements, and that the fields come out big-endian.
#include <gtest/gtest.h>

#include "tracker/AnnounceDatagram.h"
#include "TrackerTestUtil.h"

using trackertest::Bytes;
using trackertest::Datagram;
using trackertest::SAnnounce;

namespace {

enum Verdict { kIgnored, kIncomplete, kComplete };

// A false return from DecodeAnnouncement means the datagram is ignored. A decoded announcement
// that IsAnnouncementComplete rejects counts as incomplete.
Verdict Judge(const Bytes& d) {
  SMyAnnouncement a{};
  if (!DecodeAnnouncement(d.data(), static_cast<uint32_t>(d.size()), &a)) return kIgnored;
  return IsAnnouncementComplete(a) ? kComplete : kIncomplete;
}

Bytes WithName(const std::string& name) {
  SAnnounce a;
  a.name = name;
  return Datagram(a);
}

// Truncates to size, or pads with fill when size is larger.
Bytes Resized(Bytes b, size_t size, uint8_t fill = 0) {
  b.resize(size, fill);
  return b;
}

struct DatagramCase {
  const char* label;
  Bytes datagram;
  Verdict expected;
};

class DatagramValidity : public testing::TestWithParam<DatagramCase> {};

TEST_P(DatagramValidity, Verdict) {
  EXPECT_EQ(Judge(GetParam().datagram), GetParam().expected);
}

Bytes DescriptionTooLong() {
  Bytes b = WithName("ok");
  // Index 15 is the description length byte: 12 fixed bytes, then the name's length byte and "ok".
  b[12 + 3] = 200;  // description length byte claims more than remains
  return b;
}

Bytes PasswordTooLong() {
  Bytes b = WithName("ok");
  b.back() = 1;  // password length 1, but no character follows
  return b;
}

Bytes OtherType() {
  SAnnounce a;
  a.type = 2;
  return Datagram(a);
}

Bytes FitsIn1024Of1500() {
  SAnnounce a;
  a.name = std::string(255, 'n');
  a.description = std::string(255, 'd');
  a.password = std::string(255, 'p');  // 780 bytes
  // The 780-byte announcement is padded to 1500 bytes with 0xEE. The case expects it to be
  // complete, since it lies wholly within the first 1024 bytes.
  return Resized(Datagram(a), 1500, 0xEE);
}

// WithName("") is 15 bytes (12 fixed plus three zero lengths), so 14 bytes are ignored.
// NameClaimsTooMuch keeps 2 of the 3 name bytes. 12 + 4 + 1 keeps the name and the description
// length but drops the password length. Bytes after the password do not matter.
INSTANTIATE_TEST_SUITE_P(
    Table, DatagramValidity,
    testing::Values(
        DatagramCase{"Empty", {}, kIgnored}, DatagramCase{"OneByte", {0x00}, kIgnored},
        DatagramCase{"OtherType", OtherType(), kIgnored},
        DatagramCase{"FourteenBytes", Resized(WithName(""), 14), kIgnored},
        DatagramCase{"FifteenBytesEmptyName", WithName(""), kIncomplete},
        DatagramCase{"SixteenBytesOneCharacterName", WithName("A"), kComplete},
        DatagramCase{"NameClaimsTooMuch", Resized(WithName("abc"), 15), kIncomplete},
        DatagramCase{"DescriptionClaimsTooMuch", DescriptionTooLong(), kIncomplete},
        DatagramCase{"PasswordMissing", Resized(WithName("abc"), 12 + 4 + 1), kIncomplete},
        DatagramCase{"PasswordClaimsTooMuch", PasswordTooLong(), kIncomplete},
        DatagramCase{"TrailingBytesIgnored", Resized(WithName("abc"), 40, 0x55), kComplete},
        DatagramCase{"FirstKilobyteOfALongDatagram", FitsIn1024Of1500(), kComplete}),
    [](const auto& info) { return info.param.label; });

TEST(DatagramDecode, FieldsAreBigEndianAndStringsPointIntoTheBuffer) {
  SAnnounce in;
  in.port = 0x1234;
  in.users = 0xABCD;
  in.reserved = 0x8001;
  in.serverID = 0xDEADBEEF;
  in.name = "Name";
  in.description = "Desc";
  in.password = "pw";
  Bytes d = Datagram(in);
  SMyAnnouncement a{};
  ASSERT_TRUE(DecodeAnnouncement(d.data(), static_cast<uint32_t>(d.size()), &a));
  EXPECT_EQ(a.port, 0x1234);
  EXPECT_EQ(a.users, 0xABCD);
  EXPECT_EQ(a.reserved, 0x8001);
  EXPECT_EQ(a.serverID, 0xDEADBEEFu);
  // The pointers aim at each string's length byte inside d, not at a copy: 12 for the name, 12 + 5
  // = 17 for the description, 17 + 5 = 22 for the password.
  EXPECT_EQ(a.name, d.data() + 12);
  EXPECT_EQ(a.description, d.data() + 17);
  EXPECT_EQ(a.password, d.data() + 22);
}

TEST(DatagramDecode, EveryTruncationOfACompleteAnnouncementIsRefused) {
  SAnnounce in;
  in.name = "abc";
  in.description = "de";
  in.password = "f";
  const Bytes full = Datagram(in);
  ASSERT_EQ(Judge(full), kComplete);
  // Covers every prefix from 0 bytes up to one byte short of the 21-byte datagram (12 + 4 + 3 +
  // 2).
  for (size_t size = 0; size < full.size(); ++size) {
    // An exact-size copy, so a read past the end is caught by the sanitizer.
    Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_NE(Judge(prefix), kComplete) << size;
  }
}

}  // namespace

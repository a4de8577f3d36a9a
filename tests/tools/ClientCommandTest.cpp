// The client's command line: defaults, refusals and the announcements built.
#include <gtest/gtest.h>

#include "tools/UClientCommand.h"

using UClientCommand::CUsageError;
using UClientCommand::EVerb;
using UClientCommand::Parse;
using Args = std::vector<std::string>;

namespace {

// The list verb defaults to port 5498 and announce to 5499; a server port of 0 is accepted for
// announce, while --port 0 is refused for list.
TEST(CommandLine, EachVerbGetsItsOwnDefaultPort) {
  auto list = Parse({"list"});
  EXPECT_EQ(list.mVerb, EVerb::kList);
  EXPECT_EQ(list.mPort, 5498);
  EXPECT_EQ(list.mHost, "127.0.0.1");
  EXPECT_FALSE(list.mJson);

  auto announce = Parse({"announce", "--port-of-server", "0", "--name", "n"});
  EXPECT_EQ(announce.mVerb, EVerb::kAnnounce);
  EXPECT_EQ(announce.mPort, 5499);
  EXPECT_EQ(announce.mAnnouncement.mPort, 0);
}

// The largest values pass: 65535 users and an ID of 4294967295; --json is accepted with list.
TEST(CommandLine, AnnounceTakesEveryField) {
  auto c =
      Parse({"announce", "--host",  "localhost", "--port",     "6000",       "--port-of-server",
             "5500",     "--users", "65535",     "--id",       "4294967295", "--name",
             "N",        "--desc",  "D",         "--password", "P",          "--reserved",
             "7",        "--count", "3"});
  EXPECT_EQ(c.mHost, "localhost");
  EXPECT_EQ(c.mPort, 6000);
  EXPECT_EQ(c.mAnnouncement.mPort, 5500);
  EXPECT_EQ(c.mAnnouncement.mUsers, 65535);
  EXPECT_EQ(c.mAnnouncement.mServerID, 4294967295u);
  EXPECT_EQ(c.mAnnouncement.mName, "N");
  EXPECT_EQ(c.mAnnouncement.mDescription, "D");
  EXPECT_EQ(c.mAnnouncement.mPassword, "P");
  EXPECT_EQ(c.mAnnouncement.mReserved, 7);
  EXPECT_EQ(c.mCount, 3u);
  EXPECT_TRUE(Parse({"list", "--json", "--port", "1"}).mJson);
}

// Refused cases: an unknown verb; a missing or non-numeric value; a port outside 1..65535; a zero
// timeout or count; options the verb does not take; an announcement missing its server port or a
// non-empty name; over-long text; fields past their range; and counts that push generated values
// past their limits, e.g. 65534 + 2 = 65536.
TEST(CommandLine, RefusesBadCommandLines) {
  const Args cases[] = {
      {"fetch"},
      {"list", "--port"},
      {"list", "--port", "0"},
      {"list", "--port", "65536"},
      {"list", "--port", "12x"},
      {"list", "--port", "-1"},
      {"list", "--timeout", "0"},
      {"list", "--name", "n"},
      {"announce", "--name", "n"},
      {"announce", "--port-of-server", "1"},
      {"announce", "--port-of-server", "1", "--name", ""},
      {"announce", "--port-of-server", "1", "--name", std::string(256, 'n')},
      {"announce", "--port-of-server", "1", "--name", "n", "--desc", std::string(256, 'd')},
      {"announce", "--port-of-server", "1", "--name", "n", "--users", "65536"},
      {"announce", "--port-of-server", "1", "--name", "n", "--id", "4294967296"},
      {"announce", "--port-of-server", "1", "--name", "n", "--json"},
      {"announce", "--port-of-server", "1", "--name", "n", "--count", "0"},
      {"announce", "--port-of-server", "1", "--name", std::string(254, 'n'), "--count", "10"},
      {"announce", "--port-of-server", "65534", "--name", "n", "--count", "3"},
  };
  for (const auto& args : cases) {
    std::string joined;
    // Each argument is cut to 20 characters, so the 256-byte names do not flood the failure
    // message.
    for (const auto& a : args) joined += a.substr(0, 20) + " ";
    EXPECT_THROW(Parse(args), CUsageError) << joined;
  }
}

TEST(CommandLine, CountAnnouncesDistinctServers) {
  auto c = Parse(
      {"announce", "--port-of-server", "65533", "--name", "srv", "--id", "10", "--count", "3"});
  // In the last datagram, bytes 2-3 hold the port 65533 + 2 = 65535 (FF FF), bytes 8-11 the ID 10
  // + 2 = 12, and byte 12 the length 5 of "srv-3".
  auto datagrams = UClientCommand::BuildAnnouncements(c);
  ASSERT_EQ(datagrams.size(), 3u);
  // names, ports and IDs count up from the given ones
  const std::vector<uint8_t> last = {0, 1,  0xFF, 0xFF, 0,   0,   0,   0,   0, 0,
                                     0, 12, 5,    's',  'r', 'v', '-', '3', 0, 0};
  EXPECT_EQ(datagrams[2], last);
  // Byte 17 is the fifth name byte, the digit of "srv-1".
  EXPECT_EQ(datagrams[0][13 + 4], '1');
  // Without --count the name stays "srv", so its length byte is 3.
  EXPECT_EQ(UClientCommand::BuildAnnouncements(
                Parse({"announce", "--port-of-server", "1", "--name", "srv"}))[0][12],
            3);
}

}  // namespace

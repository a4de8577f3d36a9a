// Table and JSON output of a listing.
#include <gtest/gtest.h>

#include "tools/UClientFormat.h"

namespace {

// mReserved is left at its default, which the JSON test expects to print as 0.
UClientWire::SListedServer Make(std::array<uint8_t, 4> ip, uint16_t port, uint16_t users,
                                std::string name, std::string desc) {
  UClientWire::SListedServer s;
  s.mIP = ip;
  s.mPort = port;
  s.mUsers = users;
  s.mName = std::move(name);
  s.mDescription = std::move(desc);
  return s;
}

TEST(JsonOutput, EscapesEveryByteThatIsNotPlainText) {
  struct SCase {
    std::string in, out;
  };
  const SCase cases[] = {
      {"plain text", "\"plain text\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"l1\nl2\r\t", "\"l1\\nl2\\r\\t\""},
      {std::string("\x01\x1F", 2), "\"\\u0001\\u001F\""},
      {std::string("\0", 1), "\"\\u0000\""},
      {"caf\xE9", "\"caf\\u00E9\""},
      {"\x7F\x80\xFF", "\"\\u007F\\u0080\\u00FF\""},
  };
  // The expected output is streamed, so a failure shows which case broke.
  for (const auto& c : cases) EXPECT_EQ(UClientFormat::JsonString(c.in), c.out) << c.out;
}

TEST(JsonOutput, ListsEveryFieldOfEveryServer) {
  auto a = Make({127, 0, 0, 1}, 5500, 3, "One", "first");
  a.mReserved = 9;
  auto b = Make({10, 200, 0, 255}, 0, 0, "T\xF6", "");
  EXPECT_EQ(UClientFormat::Json({a, b}),
            "[\n"
            "  {\"address\": \"127.0.0.1\", \"port\": 5500, \"users\": 3, \"reserved\": 9, "
            "\"name\": \"One\", \"description\": \"first\"},\n"
            "  {\"address\": \"10.200.0.255\", \"port\": 0, \"users\": 0, \"reserved\": 0, "
            "\"name\": \"T\\u00F6\", \"description\": \"\"}\n"
            "]\n");
  EXPECT_EQ(UClientFormat::Json({}), "[]\n");
}

TEST(TableOutput, AlignsColumnsAndShowsUnprintableBytesAsHex) {
  auto a = Make({127, 0, 0, 1}, 5500, 12, "One", "first server");
  auto b = Make({10, 200, 0, 255}, 80, 3,
                "Tw\x1B"
                "o\xE9",
                "");
  EXPECT_EQ(UClientFormat::Table({a, b}),
            "ADDRESS       PORT  USERS  NAME         DESCRIPTION\n"
            "127.0.0.1     5500     12  One          first server\n"
            "10.200.0.255    80      3  Tw\\x1Bo\\xE9\n"
            "2 servers\n");
  // With no rows, the column widths are just the header lengths.
  EXPECT_EQ(UClientFormat::Table({}), "ADDRESS  PORT  USERS  NAME  DESCRIPTION\n0 servers\n");
}

}  // namespace

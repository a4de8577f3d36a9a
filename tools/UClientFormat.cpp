// UClientFormat: table and JSON renderings of a listing.
#include "tools/UClientFormat.h"

#include <algorithm>
#include <cstdio>

namespace UClientFormat {

std::string AddressText(const UClientWire::SListedServer& server) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", server.mIP[0], server.mIP[1], server.mIP[2],
                server.mIP[3]);
  return text;
}

// Escapes only what JSON requires plus every byte outside printable ASCII. Each byte becomes the
// code point of the same value, so the text's unknown single-byte encoding is carried over
// unchanged.
std::string JsonString(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04X", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// A terminal cell: printable ASCII as is, everything else as \xNN so that
// control bytes cannot move the cursor or break the columns.
static std::string Cell(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    // The backslash is escaped as well, so a name that literally contains "\x41" shows as \x5Cx41
    // and cannot be confused with an escaped byte.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    }
  }
  return out;
}

// Two passes: the first builds the header row and one row per server, and the second finds each
// column's widest cell across all rows, header included, before padding each line to those widths.
std::string Table(const std::vector<UClientWire::SListedServer>& servers) {
  struct SRow {
    std::string cells[5];
  };
  std::vector<SRow> rows;
  rows.push_back({{"ADDRESS", "PORT", "USERS", "NAME", "DESCRIPTION"}});
  for (const auto& s : servers)
    rows.push_back({{AddressText(s), std::to_string(s.mPort), std::to_string(s.mUsers),
                     Cell(s.mName), Cell(s.mDescription)}});
  size_t width[5] = {};
  for (const auto& row : rows)
    for (int i = 0; i < 5; ++i) width[i] = std::max(width[i], row.cells[i].size());

  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (int i = 0; i < 5; ++i) {
      const std::string& cell = row.cells[i];
      // Port and user counts are right-aligned, but not on the header row, which is recognised by
      // its address being the first row's.
      bool numeric = (i == 1 || i == 2) && &row != &rows.front();
      std::string pad(width[i] - cell.size(), ' ');
      // The last column gets no padding; other columns are padded on the right, e.g. a NAME width
      // of 8 turns "abc" into "abc" plus five spaces.
      line += numeric ? pad + cell : cell + (i == 4 ? "" : pad);
      if (i != 4) line += "  ";
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  // The count uses the singular only for exactly one: "1 server", "0 servers", "2 servers".
  out += std::to_string(servers.size()) + (servers.size() == 1 ? " server\n" : " servers\n");
  return out;
}

// One object per line inside the array. An empty listing gives "[]\n" rather than an array split
// over two lines.
std::string Json(const std::vector<UClientWire::SListedServer>& servers) {
  std::string out = "[";
  for (size_t i = 0; i < servers.size(); ++i) {
    const auto& s = servers[i];
    out += i == 0 ? "\n  " : ",\n  ";
    // Unlike the table, the JSON form also carries the reserved field.
    out += "{\"address\": \"" + AddressText(s) + "\", \"port\": " + std::to_string(s.mPort) +
           ", \"users\": " + std::to_string(s.mUsers) +
           ", \"reserved\": " + std::to_string(s.mReserved) + ", \"name\": " + JsonString(s.mName) +
           ", \"description\": " + JsonString(s.mDescription) + "}";
  }
  out += servers.empty() ? "]\n" : "\n]\n";
  return out;
}

}  // namespace UClientFormat

// Helpers shared by the tracker's tests: length-prefixed strings, announcement
// datagrams, a temporary folder, and two different texts with equal CRC-32.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <algorithm>
#include <vector>

#include "foundation/UMemory.h"

namespace trackertest {

using Bytes = std::vector<uint8_t>;

// A length-prefixed copy of text (at most 255 bytes).
inline Bytes P(const std::string& text) {
  // Sized up front: g++ 12 at -O2 misreads push_back followed by insert as
  // an out-of-bounds copy.
  Bytes out(text.size() + 1);
  out[0] = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), out.begin() + 1);
  return out;
}

inline void PutU16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

inline void PutU32(Bytes& b, uint32_t v) {
  PutU16(b, v >> 16);
  PutU16(b, v & 0xFFFF);
}

struct SAnnounce {
  uint16_t type = 1;
  uint16_t port = 1000;
  uint16_t users = 0;
  uint16_t reserved = 0;
  uint32_t serverID = 0;
  std::string name = "Server";
  std::string description = "";
  std::string password = "";
};

inline Bytes Datagram(const SAnnounce& a) {
  Bytes b;
  PutU16(b, a.type);
  PutU16(b, a.port);
  PutU16(b, a.users);
  PutU16(b, a.reserved);
  PutU32(b, a.serverID);
  for (const std::string* s : {&a.name, &a.description, &a.password}) {
    Bytes p = P(*s);
    b.insert(b.end(), p.begin(), p.end());
  }
  return b;
}

inline uint32_t Crc(const std::string& s) {
  return UMemory::Checksum(s.data(), static_cast<uint32_t>(s.size()), 0xFFFFFFFF);
}

// Two different printable texts of the given prefix with the same CRC-32/MPEG-2,
// found by a birthday search (about 80000 candidates; deterministic).
inline std::pair<std::string, std::string> CrcCollision(const std::string& prefix) {
  std::unordered_map<uint32_t, std::string> seen;
  for (uint32_t i = 0;; ++i) {
    char text[16];
    snprintf(text, sizeof text, "%08x", i);
    std::string candidate = prefix + text;
    auto [it, inserted] = seen.emplace(Crc(candidate), candidate);
    if (!inserted) return {it->second, candidate};
  }
}

// A fresh folder under /tmp, removed with everything in it at the end.
class CTempFolder {
 public:
  CTempFolder() {
    char pattern[] = "/tmp/tracker-test-XXXXXX";
    mPath = mkdtemp(pattern);
  }
  ~CTempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(mPath, ec);
  }
  const std::string& Path() const { return mPath; }
  std::string File(const std::string& name) const { return mPath + "/" + name; }
  void Write(const std::string& name, const std::string& content) const {
    std::ofstream(File(name), std::ios::binary) << content;
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }
  std::string Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Names of everything in the folder.
  std::vector<std::string> List() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(mPath))
      names.push_back(e.path().filename().string());
    return names;
  }

 private:
  std::string mPath;
};

}  // namespace trackertest

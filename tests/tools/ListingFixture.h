// Builds listing byte streams the way a tracker batches them: records back to
// back, a new batch whenever the next record would not fit in 8192 bytes, the
// low 16 bits of the server count in every header.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/UClientWire.h"

namespace ListingFixture {

// Writes v big-endian over two existing bytes; the vector must already extend past at + 1.
inline void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v >> 8);
  out[at + 1] = static_cast<uint8_t>(v);
}

// Each batch starts as 8 zero bytes that flush fills in: type 1, length (bytes after the length
// field), total as servers.size() cut to 16 bits, and the record count. The final flush always
// runs, so an empty server list still yields one header-only batch.
inline std::vector<uint8_t> Build(const std::vector<UClientWire::SListedServer>& servers) {
  std::vector<uint8_t> stream(UClientWire::kHandshake.begin(), UClientWire::kHandshake.end());
  std::vector<uint8_t> batch(8, 0);
  uint16_t inBatch = 0;
  auto flush = [&] {
    PutU16(batch, 0, 1);
    PutU16(batch, 2, static_cast<uint16_t>(batch.size() - 4));
    PutU16(batch, 4, static_cast<uint16_t>(servers.size()));
    PutU16(batch, 6, inBatch);
    stream.insert(stream.end(), batch.begin(), batch.end());
    batch.assign(8, 0);
    inBatch = 0;
  };
  for (const auto& s : servers) {
    size_t need = 12 + s.mName.size() + s.mDescription.size();
    // For example, a batch at 7838 bytes has 354 left: a 522-byte record opens a new batch, while
    // a record of exactly 354 bytes still fits.
    if (need > 8192 - batch.size()) flush();
    batch.insert(batch.end(), s.mIP.begin(), s.mIP.end());
    for (uint16_t v : {s.mPort, s.mUsers, s.mReserved}) {
      batch.push_back(static_cast<uint8_t>(v >> 8));
      batch.push_back(static_cast<uint8_t>(v));
    }
    // Records carry only the name and description, each behind a one-byte length; there is no
    // password field.
    for (const std::string* t : {&s.mName, &s.mDescription}) {
      batch.push_back(static_cast<uint8_t>(t->size()));
      batch.insert(batch.end(), t->begin(), t->end());
    }
    ++inBatch;
  }
  flush();
  return stream;
}

// The address is 10.x.y.z from the low 24 bits of i, and port, users and reserved are cut to 16
// bits. A name size of 0 gives "s" followed by i (Server(12) is "s12"); otherwise the letter
// cycles with i % 26, so Server(27, 3) has the name "bbb".
inline UClientWire::SListedServer Server(uint32_t i, size_t nameSize = 0, size_t descSize = 0) {
  UClientWire::SListedServer s;
  s.mIP = {10, static_cast<uint8_t>(i >> 16), static_cast<uint8_t>(i >> 8),
           static_cast<uint8_t>(i)};
  s.mPort = static_cast<uint16_t>(i);
  s.mUsers = static_cast<uint16_t>(i * 7);
  s.mReserved = static_cast<uint16_t>(i * 3);
  s.mName =
      nameSize ? std::string(nameSize, static_cast<char>('a' + i % 26)) : "s" + std::to_string(i);
  s.mDescription = std::string(descSize, static_cast<char>('A' + i % 26));
  return s;
}

}  // namespace ListingFixture

// Fuzz target: the announcement datagram decoder. Whatever the bytes, decoded
// strings must lie wholly inside the datagram's first 1024 bytes, in order.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzCheck.h"
#include "tracker/AnnounceDatagram.h"

// Requires a non-null string to start at or after the previous string's end and to end within the
// datagram. It returns where the next string may begin; a null string leaves that position
// unchanged.
static const Uint8* CheckString(TPString s, const Uint8* from, const Uint8* end) {
  if (s == nullptr) return from;
  FUZZ_CHECK(s >= from && s < end);
  FUZZ_CHECK(s + 1 + s[0] <= end);
  return s + 1 + s[0];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  SMyAnnouncement a{};
  if (!DecodeAnnouncement(data, static_cast<Uint32>(size), &a)) return 0;
  // A successful decode must imply more than 14 bytes and leading bytes 0 then 1.
  FUZZ_CHECK(size > 14 && data[0] == 0 && data[1] == 1);
  // Strings must come from the first kMaxDatagramSize bytes even when more bytes were passed in.
  const Uint8* end = data + (size < kMaxDatagramSize ? size : kMaxDatagramSize);
  const Uint8* at = CheckString(a.name, data + 12, end);
  at = CheckString(a.description, at, end);
  CheckString(a.password, at, end);
  // port and serverID must equal the big-endian fields at bytes 2-3 and 8-11.
  FUZZ_CHECK(a.port == ((data[2] << 8) | data[3]));
  FUZZ_CHECK(a.serverID ==
             (Uint32(data[8]) << 24 | Uint32(data[9]) << 16 | Uint32(data[10]) << 8 | data[11]));
  if (IsAnnouncementComplete(a)) FUZZ_CHECK(a.name && a.name[0] > 0 && a.description && a.password);
  return 0;
}

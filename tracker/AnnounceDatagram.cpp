// Announcement datagram decoder: bytes read one by one, big-endian.
#include "tracker/AnnounceDatagram.h"

namespace {

Uint16 ReadU16(const Uint8* p) {
  return static_cast<Uint16>((p[0] << 8) | p[1]);
}

Uint32 ReadU32(const Uint8* p) {
  return (Uint32(p[0]) << 24) | (Uint32(p[1]) << 16) | (Uint32(p[2]) << 8) | Uint32(p[3]);
}

// The length-prefixed string at *ioPos, or null (position unchanged).
TPString ReadString(const Uint8* data, Uint32 size, Uint32* ioPos) {
  Uint32 pos = *ioPos;
  if (pos >= size) return nullptr;
  // The length byte counts only the characters: length 5 at position 12 gives end 18, so that
  // string is present only when size is at least 18.
  Uint32 end = pos + 1 + data[pos];
  if (end > size) return nullptr;
  *ioPos = end;
  return data + pos;
}

}  // namespace

bool DecodeAnnouncement(const Uint8* data, Uint32 size, SMyAnnouncement* out) {
  if (!data) return false;
  if (size > kMaxDatagramSize) size = kMaxDatagramSize;
  // Size is tested before the type, so ReadU16 never reads a 0- or 1-byte buffer; past 14 bytes,
  // the fixed fields at 0..11 and the name's length byte at 12 are inside.
  if (size < 2 || ReadU16(data) != 1 || size <= 14) return false;
  out->port = ReadU16(data + 2);
  out->users = ReadU16(data + 4);
  out->reserved = ReadU16(data + 6);
  out->serverID = ReadU32(data + 8);
  Uint32 pos = 12;
  out->name = ReadString(data, size, &pos);
  out->description = ReadString(data, size, &pos);
  out->password = ReadString(data, size, &pos);
  return true;
}

bool IsAnnouncementComplete(const SMyAnnouncement& a) {
  // name[0] is the length byte, so a name of length 0 fails here.
  return a.name && a.name[0] != 0 && a.description && a.password;
}

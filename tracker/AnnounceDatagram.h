// Decoding of a server announcement datagram (all integers big-endian):
//   0 type (1)  2 port  4 user count  6 reserved  8 server ID (u32)
//   12 name, then description, then password: each a length byte + bytes.
// Only the first kMaxDatagramSize bytes of a datagram are ever looked at.
// A string is present only when its length byte and its last character lie
// inside the datagram; an absent string leaves the read position unchanged.
// Decoding works in place: the strings point into the caller's buffer.
#pragma once

#include "foundation/Types.h"

inline constexpr Uint32 kMaxDatagramSize = 1024;

struct SMyAnnouncement {
  Uint16 port;
  Uint16 users;
  Uint16 reserved;
  Uint32 serverID;
  TPString name;         // null when absent
  TPString description;  // null when absent
  TPString password;     // null when absent
};

// False when the datagram is not looked at further (shorter than 2 bytes,
// type not 1, or 14 bytes or fewer). True does not mean acceptable: strings
// may be absent and the name empty.
bool DecodeAnnouncement(const Uint8* data, Uint32 size, SMyAnnouncement* out);

// Whether a decoded announcement carries everything it must: a non-empty
// name, a description and a password (both may be empty).
bool IsAnnouncementComplete(const SMyAnnouncement& a);

// Records and constants of the tracker shared by its parts, the options
// window and the tests. An IPv4 address is a u32 holding the four octets in
// network order (first octet at the lowest address), on every host.
#pragma once

#include <cstring>

#include "foundation/Types.h"
#include "ui/SMyListInfo.h"

struct STransport;

// Per-address counter of listed servers (only while a limit is set).
struct SMyIPCount {
  Uint32 mIP;
  Uint32 mCount;  // at least 1
};

// One accepted listing connection; owns the connection.
struct SMyClient {
  STransport* mConnection;
  Uint64 mSerial;  // order of acceptance: the client list is sorted by it
};

inline constexpr Uint32 kMaxLoginLength = 31;

// SMyLoginInfo and SMyPermBanInfo, the items exchanged with the options
// window, are that window's records.

// Ports and periods of the tracker.
inline constexpr Uint16 kAnnouncePort = 5499;
inline constexpr Uint16 kListingPort = 5498;
inline constexpr Uint16 kTunnelPort = 5497;
inline constexpr Uint32 kExpiryPeriodMs = 300000;
inline constexpr Uint32 kMaxServerAge = 660;  // seconds without an accepted announcement

// Application message numbers and window hit codes.
inline constexpr Uint32 msgRestartNotice = 1100;
inline constexpr Uint32 cmdOptions = 101;
inline constexpr Uint32 cmdCloseWindow = 0x77696E64;  // "wind"

// Hit codes of the options window's modal loop.
inline constexpr Uint32 hitSave = 1;
inline constexpr Uint32 hitCancel = 2;
inline constexpr Uint32 hitAddPassword = 3;
inline constexpr Uint32 hitDeletePassword = 4;
inline constexpr Uint32 hitAddBan = 5;
inline constexpr Uint32 hitDeleteBan = 6;

inline Uint32 MakeIPv4(Uint8 a, Uint8 b, Uint8 c, Uint8 d) {
  const Uint8 octets[4] = {a, b, c, d};
  Uint32 host;
  std::memcpy(&host, octets, 4);
  return host;
}

inline void SplitIPv4(Uint32 host, Uint8 out[4]) {
  std::memcpy(out, &host, 4);
}

// The items of the options window's two lists, also what the application
// hands in and takes back: one password (a length byte 0..31, then the
// characters; bytes after the length are unspecified) and one banned IPv4
// address (four octets in network order, first octet at the lowest address).
#pragma once

#include "foundation/Types.h"

struct SMyLoginInfo {
  Uint8 mPassword[32];
};
static_assert(sizeof(SMyLoginInfo) == 32);

struct SMyPermBanInfo {
  Uint32 mIP;
};

// Common integer widths and the two memory handle types shared by every
// module. TPtr is a fixed block that never moves; THdl is an opaque,
// relocatable, lockable block (see UMemory.h).
#pragma once

#include <cstddef>
#include <cstdint>

using Int8 = std::int8_t;
using Uint8 = std::uint8_t;
using Int16 = std::int16_t;
using Uint16 = std::uint16_t;
using Int32 = std::int32_t;
using Uint32 = std::uint32_t;
using Int64 = std::int64_t;
using Uint64 = std::uint64_t;

using TPtr = void*;

struct SHandleRec;  // private to UMemory
using THdl = SHandleRec*;

struct SFSRefRec;  // private to UFileSys
using TFSRef = SFSRefRec*;

// A length-prefixed string: one length byte (0-255), then that many bytes,
// no terminator. Printed with "%#s".
using TPString = const Uint8*;

// Four-character type/creator codes ('TEXT', 'ttxt') without multi-character
// literals: FourCharCode("TEXT").
constexpr Uint32 FourCharCode(const char (&s)[5]) {
  return (Uint32(Uint8(s[0])) << 24) | (Uint32(Uint8(s[1])) << 16) | (Uint32(Uint8(s[2])) << 8) |
         Uint32(Uint8(s[3]));
}

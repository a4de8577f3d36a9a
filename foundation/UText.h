// Single-byte text: 7-bit ASCII character classes, decimal conversions and
// the framework's printf-like formatter. Nothing here allocates or raises.
//
// Formatter arguments: every integer argument is 32-bit (int / unsigned /
// Int32 / Uint32), 'h' uses its low 16 bits, 'l' changes nothing, 'L' is
// ignored. %c takes an int, %s a const char* (null prints nothing), %#s a
// length-prefixed string (const Uint8*), %p a pointer (upper-case hex, at
// least 8 digits), %n an int* (Int16* with 'h'). Any other conversion
// (floating point included) ends the output there. No terminator is written.
#pragma once

#include <cstdarg>

#include "foundation/Types.h"

namespace UText {

enum : Uint8 {
  kClassControl = 0x01,
  kClassSpaceControl = 0x02,
  kClassSpace = 0x04,
  kClassPunct = 0x08,
  kClassDigit = 0x10,
  kClassHex = 0x20,
  kClassLower = 0x40,
  kClassUpper = 0x80
};

Uint8 GetClass(Uint8 c);  // 0 for 128-255
bool IsSpace(Uint8 c);
bool IsPrintable(Uint8 c);
bool IsControl(Uint8 c);
bool IsPunct(Uint8 c);
bool IsDigit(Uint8 c);
bool IsHex(Uint8 c);
bool IsLower(Uint8 c);
bool IsUpper(Uint8 c);
bool IsAlpha(Uint8 c);
bool IsAlphaNumeric(Uint8 c);
Uint8 ToLower(Uint8 c);  // 'A'-'Z' only
Uint8 ToUpper(Uint8 c);  // 'a'-'z' only
int CompareInsensitive(const void* a, const void* b, Uint32 size);

// strtol semantics after skipping leading spaces and '0's; saturates.
Int32 TextToInteger(const void* text, Uint32 size, Uint32 reserved, Uint32 base);
// strtoul semantics; overflow gives 4294967295, '-' negates modulo 2^32.
Uint32 TextToUInteger(const void* text, Uint32 size, Uint32 reserved, Uint32 base);
// Decimal, optional ',' every three digits; a cut keeps the leftmost.
Uint32 IntegerToText(void* buf, Uint32 maxSize, Int32 value, bool separators);

Uint32 Format(void* buf, Uint32 maxSize, const char* fmt, ...);
Uint32 FormatArgs(void* buf, Uint32 maxSize, const char* fmt, va_list args);

// Length without trailing white space (classes 0x02 and 0x04).
Uint32 TrimTrailingSpace(const void* text, Uint32 size);

// Makes a length-prefixed string of at most 255 characters from C text
// (null gives the empty string); returns out.
Uint8* MakePString(Uint8 (&out)[256], const char* text);

}  // namespace UText

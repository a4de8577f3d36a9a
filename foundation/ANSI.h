// NUL-terminated text routines with standard C meaning. A null argument to
// the copy, compare and find routines is a caller error: it is reported as
// "Assertion failed: ANSI #line" through UDebug::Alert and nothing is read
// or written through it.
#pragma once

#include "foundation/Types.h"

namespace ANSI {

Uint32 StrLen(const char* s);  // null has length 0
char* StrCopy(char* dst, const char* src);
int StrCompare(const char* a, const char* b);  // -1, 0 or 1, bytes unsigned
// Searching for NUL finds the terminator; null when absent.
const char* StrChr(const char* s, int c);
// Length byte plus that many bytes.
Uint8* PStrCopy(Uint8* dst, const Uint8* src);

}  // namespace ANSI

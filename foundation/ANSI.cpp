// NUL-terminated text routines. A null argument is reported as an assertion
// failure and the routine returns a harmless value without touching memory
// through the null pointer.
#include "foundation/ANSI.h"

#include "foundation/UDebug.h"

namespace {
// Provides C-string and length-prefixed string helpers that check for null arguments first. StrLen
// quietly treats null as empty. The copy, compare and search routines report an assertion tagged
// with this module name and the line, then return a value that needs no access through the null
// pointer.
constexpr const char* kModule = "ANSI";
}

namespace ANSI {

Uint32 StrLen(const char* s) {
  if (s == nullptr) return 0;
  Uint32 n = 0;
  while (s[n] != 0) ++n;
  return n;
}

char* StrCopy(char* dst, const char* src) {
  if (dst == nullptr || src == nullptr) {
    UDebug::AssertFailed(kModule, __LINE__);
    // When only the source is null, an empty string is still written, so dst reads as a valid
    // empty string.
    if (dst != nullptr) dst[0] = 0;
    return dst;
  }
  char* d = dst;
  while ((*d++ = *src++) != 0) {
  }
  return dst;
}

int StrCompare(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) {
    UDebug::AssertFailed(kModule, __LINE__);
    // Orders null before any non-null pointer and treats two nulls as equal.
    return a == b ? 0 : (a == nullptr ? -1 : 1);
  }
  // Comparing as unsigned bytes places characters above 127 after the ASCII ones.
  const auto* pa = reinterpret_cast<const Uint8*>(a);
  const auto* pb = reinterpret_cast<const Uint8*>(b);
  while (*pa != 0 && *pa == *pb) ++pa, ++pb;
  return *pa < *pb ? -1 : (*pa > *pb ? 1 : 0);
}

const char* StrChr(const char* s, int c) {
  if (s == nullptr) {
    UDebug::AssertFailed(kModule, __LINE__);
    return nullptr;
  }
  const char wanted = static_cast<char>(c);
  for (;; ++s) {
    // The match is tested before the terminator, so a search for 0 returns the terminator's
    // address.
    if (*s == wanted) return s;
    if (*s == 0) return nullptr;
  }
}

Uint8* PStrCopy(Uint8* dst, const Uint8* src) {
  if (dst == nullptr || src == nullptr) {
    UDebug::AssertFailed(kModule, __LINE__);
    if (dst != nullptr) dst[0] = 0;
    return dst;
  }
  const Uint32 n = src[0];
  // The loop runs up to n inclusive, copying the length byte plus n bytes; a length of 0 copies
  // only the length byte.
  for (Uint32 i = 0; i <= n; ++i) dst[i] = src[i];
  return dst;
}

}  // namespace ANSI

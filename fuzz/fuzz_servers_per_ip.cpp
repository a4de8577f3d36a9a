// Fuzz target: the "ServersPerIP.txt" parser. Any bytes are run; inputs that
// are a plain decimal number (after leading spaces and zeros) ended by the
// end of text or by a punctuation or control byte are also checked against
// the rule: the value itself, or 4294967295 when it does not fit.
#include <cctype>
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzCheck.h"
#include "tracker/SettingsText.h"

static bool EndsPlainNumber(uint8_t c) {
  return c != '+' && c != '-' && !std::isalnum(c) && !std::isspace(c) && c < 0x80;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  Uint32 parsed = ParseServersPerIP(data, static_cast<Uint32>(size));

  size_t at = 0;
  while (at < size && (data[at] == ' ' || data[at] == '0')) ++at;
  size_t end = at;
  while (end < size && data[end] >= '0' && data[end] <= '9') ++end;
  // Only the first 63 bytes after the skipped prefix are read.
  if (end - at >= 63 || (end < size && !EndsPlainNumber(data[end]))) return 0;
  uint64_t expected = 0;
  for (size_t i = at; i < end && expected <= 0xFFFFFFFFull; ++i)
    expected = expected * 10 + (data[i] - '0');
  if (expected > 0xFFFFFFFFull) expected = 0xFFFFFFFFull;
  FUZZ_CHECK(parsed == expected);
  return 0;
}

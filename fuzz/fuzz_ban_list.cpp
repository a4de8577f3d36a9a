// Fuzz target: the "Banned.txt" and "TrackerIP.txt" parsers over any bytes.
// The tracker address is the first address line, so it must equal the first
// entry of the ban list read from the same text.
#include <cstddef>
#include <cstdint>

#include "foundation/UMemory.h"
#include "fuzz/FuzzCheck.h"
#include "tracker/SettingsText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  Uint32 count = 12345;
  Uint32* table = ParseBanList(data, static_cast<Uint32>(size), &count);
  FUZZ_CHECK((table == nullptr) == (count == 0));
  FUZZ_CHECK(count <= kMaxSettingsEntries);
  Uint32 trackerIP = ParseTrackerIP(data, static_cast<Uint32>(size));
  FUZZ_CHECK(trackerIP == (count ? table[0] : 0));
  if (table) UMemory::Dispose(table);
  return 0;
}

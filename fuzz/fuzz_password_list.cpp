// Fuzz target: the "Passwords.txt" parsers. Every entry is the CRC of a
// non-empty line lying inside the text, lines come in order without overlap,
// and the options window's unlimited split sees at least as many lines.
#include <cstddef>
#include <cstdint>

#include "foundation/CPtrList.h"
#include "foundation/UMemory.h"
#include "fuzz/FuzzCheck.h"
#include "tracker/SettingsText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  Uint32 count = 12345;
  SMyTextSpan* lines = nullptr;
  Uint32* table = ParsePasswordList(data, static_cast<Uint32>(size), &count, &lines);
  FUZZ_CHECK((table == nullptr) == (count == 0));
  FUZZ_CHECK((lines == nullptr) == (count == 0));
  FUZZ_CHECK(count <= kMaxSettingsEntries);
  Uint64 previousEnd = 0;
  for (Uint32 i = 0; i < count; ++i) {
    FUZZ_CHECK(lines[i].length > 0);
    FUZZ_CHECK(lines[i].offset >= previousEnd);
    FUZZ_CHECK(Uint64(lines[i].offset) + lines[i].length <= size);
    FUZZ_CHECK(table[i] == UMemory::Checksum(data + lines[i].offset, lines[i].length, 0xFFFFFFFF));
    previousEnd = Uint64(lines[i].offset) + lines[i].length;
  }
  if (table) UMemory::Dispose(table);
  if (lines) UMemory::Dispose(lines);

  CPtrList split;
  SplitLines(data, static_cast<Uint32>(size), split);
  FUZZ_CHECK(split.GetCount() >= count);
  for (Uint32 i = 1; i <= split.GetCount(); ++i) {
    const Uint8* login = static_cast<const Uint8*>(split.GetItem(i));
    FUZZ_CHECK(login[0] >= 1 && login[0] <= 31);
    UMemory::Dispose(const_cast<Uint8*>(login));
  }
  split.Clear();
  return 0;
}

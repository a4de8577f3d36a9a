// Fuzz target: the tunnel listener's request reader. The first input byte
// picks how the rest arrives (piece sizes); the reader must never ask for
// more than waits or than one read allows, must stop for good once complete
// or refused, and must reach the same verdict as when the same first read is
// followed by everything else at once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/FuzzCheck.h"
#include "transport/UHttpRequest.h"

using namespace UHttpRequest;

// Delivers data in pieces of the given sizes (cycled); returns the reader.
static SRequestReader Deliver(const uint8_t* data, size_t size, size_t firstPiece, uint8_t seed) {
  SRequestReader r;
  size_t arrived = 0, read = 0;
  uint32_t state = seed | 1;
  bool first = true;
  while (read < size) {
    size_t piece = first ? firstPiece : 1 + (state = state * 1103515245u + 12345u) % 3000;
    first = false;
    arrived = std::min(size, arrived + piece);
    bool progressed = false;
    for (;;) {
      const uint8_t before = r.state;
      uint32_t threshold = 0;
      const uint32_t waiting = static_cast<uint32_t>(arrived - read);
      const uint32_t want = NextRead(r, waiting, &threshold);
      FUZZ_CHECK(want <= waiting && want <= kMaxRead);
      if (before == kRequestComplete || before == kRequestRefused) FUZZ_CHECK(want == 0);
      if (want == 0) break;
      Feed(r, data + read, want);
      read += want;
      progressed = true;
      FUZZ_CHECK(r.state <= before || r.state == kRequestRefused);
    }
    if (!progressed && arrived == size) break;  // waiting for bytes that never come
  }
  return r;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const uint8_t seed = data[0];
  ++data, --size;
  const size_t firstRead = std::min(size, size_t{kMaxRead});
  const SRequestReader chunked = Deliver(data, size, firstRead, seed);
  const SRequestReader whole = Deliver(data, size, size, seed);
  FUZZ_CHECK(chunked.state == whole.state);
  if (chunked.state == kRequestComplete || chunked.state == kRequestSkipping) {
    FUZZ_CHECK(chunked.isGet == whole.isGet && chunked.tunnelID == whole.tunnelID);
    FUZZ_CHECK(std::memcmp(data, chunked.isGet ? "GET" : "POST", chunked.isGet ? 3 : 4) == 0);
    const std::string id = UHttpWire::FormatTunnelID(chunked.tunnelID);
    const uint8_t* end = data + firstRead;
    bool found = false;
    for (const uint8_t* p = data; !found && p + id.size() <= end; ++p) {
      found = true;
      for (size_t i = 0; found && i < id.size(); ++i) found = std::toupper(p[i]) == id[i];
    }
    FUZZ_CHECK(found);
  }
  return 0;
}

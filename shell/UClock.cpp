// UClock: every clock of the system derives from one 64-bit millisecond count,
// so nothing wraps; only TickCount truncates, and only its differences count.
#include "shell/UClock.h"

namespace UClock {

uint64_t MonotonicMilliseconds();  // UClock(P).cpp

static TSource sSource = nullptr;

uint64_t Milliseconds() {
  return sSource ? sSource() : MonotonicMilliseconds();
}

uint32_t Seconds() {
  return static_cast<uint32_t>(Milliseconds() / 1000u);
}

uint32_t TickCount() {
  return static_cast<uint32_t>(Milliseconds());
}

void SetSource(TSource source) {
  sSource = source;
}

}  // namespace UClock

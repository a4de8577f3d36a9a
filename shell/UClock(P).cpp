// UClock platform half: the monotonic clock as a 64-bit millisecond count.
#include <ctime>
#include "shell/UClock.h"

namespace UClock {

uint64_t MonotonicMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

}  // namespace UClock

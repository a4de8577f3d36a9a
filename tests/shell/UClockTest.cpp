// The clocks derive from one 64-bit count: seconds of uptime keep counting
// past the point where a 32-bit millisecond count wraps (49.7 days).
#include <gtest/gtest.h>

#include "shell/UClock.h"

namespace {

uint64_t sNow = 0;
uint64_t Source() {
  return sNow;
}

TEST(Clock, SecondsAndTicksFromTheSixtyFourBitCount) {
  struct {
    uint64_t ms;
    uint32_t seconds;
    uint32_t ticks;
  } cases[] = {
      {0, 0, 0},
      {999, 0, 999},
      {4294967295ull, 4294967, 4294967295u},
      {4294967296ull + 5000, 4294972, 5000},  // past the 32-bit wrap
      {100ull * 86400 * 1000, 8640000, static_cast<uint32_t>(100ull * 86400 * 1000)},
  };
  UClock::SetSource(Source);
  for (auto& c : cases) {
    sNow = c.ms;
    EXPECT_EQ(UClock::Milliseconds(), c.ms);
    EXPECT_EQ(UClock::Seconds(), c.seconds) << c.ms;
    EXPECT_EQ(UClock::TickCount(), c.ticks) << c.ms;
  }
  UClock::SetSource(nullptr);
  uint64_t a = UClock::Milliseconds();
  EXPECT_GE(UClock::Milliseconds(), a);  // the real source again: monotonic
  EXPECT_NE(a, sNow);
}

}  // namespace

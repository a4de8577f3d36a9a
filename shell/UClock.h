// UClock: the system's clocks, all from one 64-bit monotonic millisecond count.
// Uptime in seconds is derived from the 64-bit count, so it never wraps (a
// 32-bit tick count wraps after 49.7 days). Tests substitute the source.
#pragma once
#include <cstdint>

namespace UClock {

uint64_t Milliseconds();  // monotonic milliseconds since an arbitrary start
uint32_t Seconds();       // Milliseconds() / 1000
uint32_t TickCount();     // low 32 bits of Milliseconds(); only differences mean anything

using TSource = uint64_t (*)();
void SetSource(TSource source);  // nullptr restores the monotonic clock

}  // namespace UClock

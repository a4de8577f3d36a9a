// Idle loop: an application with a 300000 ms timer and nothing else to do
// should sleep in the kernel. Runs the event loop for 5 s (a one-shot timer
// ends it) and prints the CPU time used, from getrusage.
#include <sys/resource.h>

#include <cstdio>

#include "shell/CApplication.h"
#include "shell/UClock.h"
#include "shell/UTimer.h"

namespace {

class CIdleApp : public CApplication {
 public:
  CIdleApp()
      : mExpiry(UTimer::StartNew(MessageProc, this, 300000, true)),
        mEnd(UTimer::StartNew(MessageProc, this, 5000, false)) {}
  ~CIdleApp() override {
    UTimer::Dispose(mExpiry);
    UTimer::Dispose(mEnd);
  }
  void HandleTimer(TTimer timer) override {
    if (timer == mEnd) Quit();
  }

 private:
  TTimer mExpiry;
  TTimer mEnd;
};

uint64_t CPUMicroseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto us = [](const timeval& tv) {
    return static_cast<uint64_t>(tv.tv_sec) * 1000000u + static_cast<uint64_t>(tv.tv_usec);
  };
  return us(usage.ru_utime) + us(usage.ru_stime);
}

}  // namespace

int main() {
  CIdleApp app;
  uint64_t cpuBefore = CPUMicroseconds();
  uint64_t wallBefore = UClock::Milliseconds();
  app.Run();
  uint64_t cpu = CPUMicroseconds() - cpuBefore;
  uint64_t wall = UClock::Milliseconds() - wallBefore;
  std::printf("idle loop: %llu ms wall, %llu us CPU (user+system)\n",
              static_cast<unsigned long long>(wall), static_cast<unsigned long long>(cpu));
  return 0;
}

// Timers: ticks as queued messages that never pile up, one-shot and restart
// behaviour, and what Stop and Dispose do to a queued tick. Most cases run on
// a substituted clock and dispatch the ready platform events by hand, so they
// depend on no real time.
#include <chrono>
#include <thread>

#include "AppFixture.h"
#include "shell/UClock.h"
#include "shell/UPlatformQueue.h"
#include "shell/UTimer.h"

namespace {

uint64_t sFakeNow = 0;
uint64_t FakeClock() {
  return sFakeNow;
}

struct STicks {
  std::vector<TTimer> timers;
};

void CountTick(void* context, void* object, uint32_t code, const void*, uint32_t size) {
  ASSERT_EQ(code, msgTimer);
  ASSERT_EQ(size, 0u);
  static_cast<STicks*>(context)->timers.push_back(static_cast<TTimer>(object));
}

class TimerTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    sFakeNow = 1'000'000;
    UClock::SetSource(FakeClock);
  }
  void TearDown() override {
    for (TTimer t : made) UTimer::Dispose(t);
    UClock::SetSource(nullptr);
    AppTest::TearDown();
  }
  TTimer Make(uint32_t period, bool repeat) {
    TTimer t = UTimer::StartNew(CountTick, &ticks, period, repeat);
    made.push_back(t);
    return t;
  }
  // Moves the clock and lets the platform queue notice, without running the
  // framework messages.
  void Advance(uint64_t ms) {
    sFakeNow += ms;
    UPlatformQueue::DispatchReady();
  }
  size_t Queued() { return UMessageSys::Count(UApplication::GetMessageSys()); }
  size_t RunTicks() {
    ticks.timers.clear();
    while (UMessageSys::Execute(UApplication::GetMessageSys())) {
    }
    return ticks.timers.size();
  }
  STicks ticks;
  std::vector<TTimer> made;
};

TEST_F(TimerTest, RepeatingTimerTicksEveryPeriodFromTheStart) {
  TTimer t = Make(300000, true);
  struct {
    uint64_t advance;
    size_t ticks;
  } steps[] = {{299999, 0}, {1, 1}, {299999, 0}, {1, 1}, {300000, 1}};
  for (auto& s : steps) {
    Advance(s.advance);
    EXPECT_EQ(RunTicks(), s.ticks) << "after +" << s.advance;
  }
  EXPECT_TRUE(UTimer::IsRunning(t));
}

TEST_F(TimerTest, TicksDoNotPileUpWhileOneIsQueued) {
  TTimer t = Make(100, true);
  for (int i = 0; i < 10; ++i) Advance(100);  // ten expiries, nobody executes
  EXPECT_EQ(Queued(), 1u);
  EXPECT_EQ(RunTicks(), 1u);
  EXPECT_EQ(ticks.timers, std::vector<TTimer>{t});
}

TEST_F(TimerTest, MissedExpiriesCollapseIntoOne) {
  Make(100, true);
  Advance(1000);  // the thread was busy for ten periods
  EXPECT_EQ(RunTicks(), 1u);
  Advance(99);
  EXPECT_EQ(RunTicks(), 0u);
  Advance(1);
  EXPECT_EQ(RunTicks(), 1u);
}

TEST_F(TimerTest, TicksOfDifferentTimersStaySeparate) {
  TTimer a = Make(100, true);
  TTimer b = Make(100, true);
  Advance(100);
  Advance(100);
  EXPECT_EQ(RunTicks(), 2u);
  EXPECT_EQ(ticks.timers, (std::vector<TTimer>{a, b}));  // equal deadlines: in start order
}

TEST_F(TimerTest, OneShotStopsWhenItsTickIsQueued) {
  TTimer t = Make(50, false);
  Advance(49);
  EXPECT_TRUE(UTimer::IsRunning(t));
  Advance(1);
  EXPECT_EQ(Queued(), 1u);
  EXPECT_FALSE(UTimer::IsRunning(t));
  Advance(500);
  EXPECT_EQ(RunTicks(), 1u);
}

TEST_F(TimerTest, StartRestartsThePeriod) {
  TTimer t = Make(300000, true);
  Advance(200000);
  UTimer::Start(t, 300000, true);
  Advance(100000);  // the first start's deadline
  EXPECT_EQ(RunTicks(), 0u);
  Advance(200000);
  EXPECT_EQ(RunTicks(), 1u);
  UTimer::Start(t, 10, false);  // a running timer may become one-shot
  Advance(10);
  EXPECT_EQ(RunTicks(), 1u);
  EXPECT_FALSE(UTimer::IsRunning(t));
}

TEST_F(TimerTest, StopKeepsAQueuedTickAndDisposeRemovesIt) {
  struct {
    bool dispose;
    size_t delivered;
  } cases[] = {{false, 1}, {true, 0}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.dispose ? "dispose" : "stop");
    TTimer t = UTimer::StartNew(CountTick, &ticks, 100, true);
    TTimer other = UTimer::StartNew(CountTick, &ticks, 100, true);  // must be untouched
    Advance(100);
    ASSERT_EQ(Queued(), 2u);
    if (c.dispose) {
      UTimer::Dispose(t);
    } else {
      UTimer::Stop(t);
      EXPECT_FALSE(UTimer::IsRunning(t));
    }
    EXPECT_EQ(RunTicks(), c.delivered + 1);
    Advance(1000);
    EXPECT_EQ(RunTicks(), 1u);  // only the other timer still ticks
    EXPECT_EQ(ticks.timers, std::vector<TTimer>{other});
    if (!c.dispose) UTimer::Dispose(t);
    UTimer::Dispose(other);
  }
}

TEST_F(TimerTest, NilTimerHandling) {
  EXPECT_NO_THROW(UTimer::Stop(nullptr));
  EXPECT_NO_THROW(UTimer::Dispose(nullptr));
  EXPECT_FALSE(UTimer::IsRunning(nullptr));
  try {
    UTimer::Start(nullptr, 10, true);
    FAIL() << "no error";
  } catch (const SError& err) {
    EXPECT_EQ(err.type, errorType_Misc);
    EXPECT_EQ(err.id, 2);
    EXPECT_STREQ(err.file, "UTimer");
  }
}

TEST_F(TimerTest, TickReachesTheApplicationAsHandleTimer) {
  TTimer t = UTimer::StartNew(CApplication::MessageProc, app, 10, false);
  made.push_back(t);
  Advance(10);
  UApplication::ProcessMessages();
  EXPECT_EQ(app->calls, std::vector<std::string>{"HandleTimer"});
}

// On the real clock, through the loop's own wait: a handler that blocks for
// one second under a 100 ms timer is followed by exactly one tick.
void Blocking(void* context, void*, uint32_t, const void*, uint32_t) {
  auto* timer = static_cast<TTimer*>(context);
  UTimer::Start(*timer, 100, true);
  std::this_thread::sleep_for(std::chrono::seconds(1));
}

TEST_F(AppTest, BlockedHandlerUnderRepeatingTimerGivesOneTick) {
  STicks ticks;
  TTimer timer = UTimer::New(CountTick, &ticks);
  UApplication::PostMessage(1000, nullptr, 0, 0, Blocking, &timer);
  UApplication::ProcessMessages();  // runs the blocking handler
  EXPECT_TRUE(ticks.timers.empty());
  UApplication::ProcessMessages();  // the platform queue notices the timer
  EXPECT_EQ(ticks.timers.size(), 1u);
  // And the loop's wait wakes for the next tick by itself.
  while (ticks.timers.size() < 2) UApplication::ProcessAndWait();
  UTimer::Dispose(timer);
}

}  // namespace

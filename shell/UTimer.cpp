// UTimer on the platform queue's thread timers. Owns the list of all timers
// (newest first), searched by the platform timer identifier when one expires.
#include "shell/UTimer.h"

#include <cstdlib>

#include "foundation/UError.h"
#include "shell/UApplication.h"
#include "shell/UPlatformQueue.h"

// Each record comes from calloc in New, so timerID starts at 0 (not running) and oneShot at false
// until Start sets them.
struct STimer {
  STimer* next;
  uint32_t timerID;  // platform timer identifier; 0 = not running
  TMessageProc proc;
  void* context;
  bool oneShot;
};

namespace {

// Head of the list of every timer not yet disposed, newest first. TimerProc walks it linearly to
// map a platform identifier back to its record.
STimer* sTimers = nullptr;

// Replace rather than Post: while a tick of this timer (same code, proc, context and object) is
// still queued, it is updated in place, so ticks never pile up.
void TimerProc(uint32_t timerID) {
  STimer* t = sTimers;
  while (t && t->timerID != timerID) t = t->next;
  // An identifier with no record in the list is ignored.
  if (t == nullptr) return;
  UApplication::ReplaceMessage(msgTimer, nullptr, 0, kPriorityTimer, t->proc, t->context, t);
  // A one-shot timer kills its platform timer as soon as its tick is queued. Zeroing timerID makes
  // IsRunning false and a later Stop a no-op.
  if (t->oneShot) {
    UPlatformQueue::KillTimer(t->timerID);
    t->timerID = 0;
  }
}

}  // namespace

namespace UTimer {

TTimer New(TMessageProc proc, void* context) {
  auto* t = static_cast<STimer*>(std::calloc(1, sizeof(STimer)));
  if (t == nullptr) UError::Raise(errorType_Memory, 101, "UTimer", __LINE__);
  t->proc = proc;
  t->context = context;
  t->next = sTimers;
  sTimers = t;
  return t;
}

// If Start raises, the record is disposed before rethrowing, so the caller never receives a
// half-made timer.
TTimer StartNew(TMessageProc proc, void* context, uint32_t periodMs, bool repeat) {
  TTimer t = New(proc, context);
  try {
    Start(t, periodMs, repeat);
  } catch (...) {
    Dispose(t);
    throw;
  }
  return t;
}

void Start(TTimer timer, uint32_t periodMs, bool repeat) {
  if (timer == nullptr) UError::Raise(errorType_Misc, 2, "UTimer", __LINE__);
  // Stopping first keeps a restart from leaving the old platform timer running beside the new one.
  Stop(timer);
  timer->oneShot = !repeat;
  timer->timerID = UPlatformQueue::SetTimer(periodMs, TimerProc);
  // SetTimer returns 0 when it refuses the timer. timerID is then already 0, so the timer is left
  // stopped when this raises.
  if (timer->timerID == 0) UError::Raise(errorType_Memory, 101, "UTimer", __LINE__);
}

void Stop(TTimer timer) {
  if (timer == nullptr || timer->timerID == 0) return;
  UPlatformQueue::KillTimer(timer->timerID);
  timer->timerID = 0;
}

bool IsRunning(TTimer timer) {
  return timer != nullptr && timer->timerID != 0;
}

void Dispose(TTimer timer) {
  if (timer == nullptr) return;
  Stop(timer);
  // Walking a pointer to each link lets the head and inner nodes be unlinked the same way. A timer
  // not found in the list is left alone.
  for (STimer** link = &sTimers; *link; link = &(*link)->next) {
    if (*link == timer) {
      *link = timer->next;
      break;
    }
  }
  // Queued ticks carry the timer as their object, so they are flushed before the free; otherwise a
  // handler could receive a freed pointer. The flush is skipped when there is no message system.
  if (UApplication::GetMessageSys())
    UApplication::FlushMessages(timer->proc, timer->context, timer);
  std::free(timer);
}

}  // namespace UTimer

// UPlatformQueue on epoll. Owns: the epoll set, the registrations of
// descriptors, the thread timers and the eventfd that wakes a blocked wait.
//
// Invariants:
// - Each registration has a generation; the epoll event carries it beside the
//   descriptor, so an event for a descriptor removed (or removed and added
//   again) earlier in the same batch is recognised as stale and skipped.
// - Thread timers live in a min-heap keyed by (deadline, sequence). Killing or
//   rescheduling a timer leaves its old heap entry behind; entries whose
//   sequence no longer matches the timer's are skipped when they surface, and
//   the heap is rebuilt when stale entries outnumber live ones.
// - A timerfd in the epoll set is armed for the nearest deadline, so whoever
//   waits on the epoll descriptor (the kernel wait here, or the GUI's wait)
//   wakes for timers too; an idle process sleeps in the kernel.
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>
#include <vector>

#include "foundation/UError.h"
#include "shell/UClock.h"
#include "shell/UPlatformQueue.h"

namespace UPlatformQueue {
namespace {

struct SRegistration {
  TReadyProc proc;
  void* context;
  uint32_t generation;
};

struct STimerRec {
  uint32_t periodMs;
  TTimerProc proc;
  uint64_t deadline;
  uint64_t sequence;
};

struct SHeapEntry {
  uint64_t deadline;
  uint64_t sequence;
  uint32_t timerID;
};

// std heaps are max-heaps: "greater" puts the earliest (deadline, sequence) on top.
struct SLater {
  bool operator()(const SHeapEntry& a, const SHeapEntry& b) const {
    return a.deadline != b.deadline ? a.deadline > b.deadline : a.sequence > b.sequence;
  }
};

constexpr int kMaxEvents = 64;

int sEpollFD = -1;
int sWakeFD = -1;
int sTimerFD = -1;
uint32_t sGeneration = 0;
std::unordered_map<int, SRegistration> sRegs;
std::unordered_map<uint32_t, STimerRec> sTimers;
std::vector<SHeapEntry> sHeap;
uint32_t sLastTimerID = 0;
uint64_t sSequence = 0;
uint64_t sArmedDeadline = 0;  // 0 = timerfd disarmed
TWaitHook sWaitHook = nullptr;

uint64_t Pack(int fd, uint32_t generation) {
  return (static_cast<uint64_t>(generation) << 32) | static_cast<uint32_t>(fd);
}

void Drain(int fd) {
  uint64_t value;
  while (read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value)) {
  }
}

void PushTimer(uint32_t timerID, STimerRec& rec, uint64_t deadline) {
  rec.deadline = deadline;
  rec.sequence = ++sSequence;
  sHeap.push_back({deadline, rec.sequence, timerID});
  std::push_heap(sHeap.begin(), sHeap.end(), SLater());
}

bool IsLive(const SHeapEntry& e) {
  auto it = sTimers.find(e.timerID);
  return it != sTimers.end() && it->second.sequence == e.sequence;
}

// Drops stale entries from the top, and rebuilds when they pile up below it
// (a timer restarted again and again leaves one stale entry per restart).
void PruneHeap() {
  while (!sHeap.empty() && !IsLive(sHeap.front())) {
    std::pop_heap(sHeap.begin(), sHeap.end(), SLater());
    sHeap.pop_back();
  }
  if (sHeap.size() > 2 * sTimers.size() + 64) {
    std::erase_if(sHeap, [](const SHeapEntry& e) { return !IsLive(e); });
    std::make_heap(sHeap.begin(), sHeap.end(), SLater());
  }
}

// Arms the timerfd for the nearest deadline (relative to UClock's now, so a
// substituted clock source still gives sensible waits).
void ArmTimerFD() {
  PruneHeap();
  uint64_t deadline = sHeap.empty() ? 0 : sHeap.front().deadline;
  if (deadline == sArmedDeadline || sTimerFD < 0) return;
  sArmedDeadline = deadline;
  itimerspec spec{};
  if (deadline != 0) {
    uint64_t now = UClock::Milliseconds();
    uint64_t delay = deadline > now ? deadline - now : 0;
    spec.it_value.tv_sec = static_cast<time_t>(delay / 1000u);
    spec.it_value.tv_nsec = static_cast<long>((delay % 1000u) * 1000000u);
    if (delay == 0) spec.it_value.tv_nsec = 1;  // zero would disarm it
  }
  timerfd_settime(sTimerFD, 0, &spec, nullptr);
}

// Fires every timer due at one reading of the clock. A timer is rescheduled
// before its procedure runs, so the procedure may kill or restart it; expiries
// missed while the thread was busy collapse into this one.
unsigned FireDueTimers() {
  unsigned fired = 0;
  uint64_t now = UClock::Milliseconds();
  for (;;) {
    PruneHeap();
    if (sHeap.empty() || sHeap.front().deadline > now) break;
    SHeapEntry top = sHeap.front();
    std::pop_heap(sHeap.begin(), sHeap.end(), SLater());
    sHeap.pop_back();
    STimerRec& rec = sTimers.at(top.timerID);
    uint64_t next = rec.deadline + rec.periodMs;
    if (next <= now) next = now + rec.periodMs;
    PushTimer(top.timerID, rec, next);
    TTimerProc proc = rec.proc;
    proc(top.timerID);
    ++fired;
  }
  ArmTimerFD();
  return fired;
}

void OnWake(void*, int fd, uint32_t) {
  Drain(fd);
}

void OnTimerFD(void*, int fd, uint32_t) {
  Drain(fd);
  sArmedDeadline = 0;  // expired: the next ArmTimerFD must set it again
  FireDueTimers();
}

}  // namespace

void Init() {
  if (sEpollFD >= 0) return;
  sEpollFD = epoll_create1(EPOLL_CLOEXEC);
  if (sEpollFD < 0) UError::RaiseOSError("UPlatformQueue", __LINE__);
  sWakeFD = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (sWakeFD < 0) UError::RaiseOSError("UPlatformQueue", __LINE__);
  sTimerFD = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (sTimerFD < 0) UError::RaiseOSError("UPlatformQueue", __LINE__);
  AddFD(sWakeFD, EPOLLIN, OnWake, nullptr);
  AddFD(sTimerFD, EPOLLIN, OnTimerFD, nullptr);
}

int GetPollFD() {
  Init();
  return sEpollFD;
}

void AddFD(int fd, uint32_t events, TReadyProc proc, void* context) {
  Init();
  if (fd < 0 || proc == nullptr) return;
  if (sRegs.count(fd)) RemoveFD(fd);
  uint32_t generation = ++sGeneration;
  epoll_event ev{};
  ev.events = events;
  ev.data.u64 = Pack(fd, generation);
  if (epoll_ctl(sEpollFD, EPOLL_CTL_ADD, fd, &ev) != 0)
    UError::RaiseOSError("UPlatformQueue", __LINE__);
  sRegs[fd] = {proc, context, generation};
}

void ModifyFD(int fd, uint32_t events) {
  auto it = sRegs.find(fd);
  if (it == sRegs.end()) return;
  epoll_event ev{};
  ev.events = events;
  ev.data.u64 = Pack(fd, it->second.generation);
  epoll_ctl(sEpollFD, EPOLL_CTL_MOD, fd, &ev);
}

void RemoveFD(int fd) {
  auto it = sRegs.find(fd);
  if (it == sRegs.end()) return;
  sRegs.erase(it);
  epoll_ctl(sEpollFD, EPOLL_CTL_DEL, fd, nullptr);
}

uint32_t SetTimer(uint32_t periodMs, TTimerProc proc) {
  Init();
  if (proc == nullptr || sTimerFD < 0) return 0;
  if (periodMs == 0) periodMs = 1;  // a zero period would fire on every turn
  uint32_t id = sLastTimerID;
  do {
    id = id + 1 == 0 ? 1 : id + 1;
  } while (sTimers.count(id));
  sLastTimerID = id;
  STimerRec& rec = sTimers[id];
  rec.periodMs = periodMs;
  rec.proc = proc;
  PushTimer(id, rec, UClock::Milliseconds() + periodMs);
  ArmTimerFD();
  return id;
}

void KillTimer(uint32_t timerID) {
  if (sTimers.erase(timerID)) ArmTimerFD();
}

void Wake() {
  if (sWakeFD < 0) return;
  int saved = errno;  // may run in a signal handler
  uint64_t one = 1;
  ssize_t n = write(sWakeFD, &one, sizeof one);
  (void)n;
  errno = saved;
}

// Waits up to timeoutMs (-1: forever) for a batch and dispatches it.
static unsigned DispatchBatch(int timeoutMs) {
  epoll_event events[kMaxEvents];
  int n;
  do {
    n = epoll_wait(sEpollFD, events, kMaxEvents, timeoutMs);
  } while (n < 0 && errno == EINTR);
  unsigned dispatched = 0;
  for (int i = 0; i < n; ++i) {
    int fd = static_cast<int>(static_cast<uint32_t>(events[i].data.u64));
    uint32_t generation = static_cast<uint32_t>(events[i].data.u64 >> 32);
    auto it = sRegs.find(fd);
    if (it == sRegs.end() || it->second.generation != generation) continue;
    SRegistration reg = it->second;
    reg.proc(reg.context, fd, events[i].events);
    ++dispatched;
  }
  // The timerfd may lag the clock by a fraction of a millisecond.
  return dispatched + FireDueTimers();
}

unsigned DispatchReady() {
  Init();
  return DispatchBatch(0);
}

void WaitAndDispatch() {
  Init();
  ArmTimerFD();
  if (sWaitHook) {
    // The hook's own wait watches GetPollFD(); the timeout is a second guard
    // for the timers in case its readiness callback comes late.
    int timeoutMs = -1;
    if (!sHeap.empty()) {
      uint64_t now = UClock::Milliseconds();
      uint64_t deadline = sHeap.front().deadline;
      uint64_t delay = deadline > now ? deadline - now : 0;
      timeoutMs = delay > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(delay);
    }
    sWaitHook(timeoutMs);
    DispatchReady();
  } else {
    DispatchBatch(-1);
  }
}

void SetWaitHook(TWaitHook hook) {
  sWaitHook = hook;
}

}  // namespace UPlatformQueue

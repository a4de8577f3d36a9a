// UPlatformQueue: the one platform queue of the process, our stand-in for the
// thread's window-message queue. It delivers "platform messages": descriptor
// readiness, thread-timer expiry, wake-ups and (through a wait hook) the GUI's
// input, each to the procedure registered for it. Framework messages (the
// UMessageSys queue) are a separate, higher layer built on top of this.
//
// Invariants: one thread; an idle queue blocks in the kernel with the nearest
// timer deadline as its timeout, so an idle process uses no CPU. A descriptor
// removed while a batch of events is being dispatched gets no further events
// from that batch.
#pragma once
#include <cstdint>

namespace UPlatformQueue {

// events: epoll bits (EPOLLIN, EPOLLOUT, EPOLLRDHUP, EPOLLHUP, EPOLLERR).
using TReadyProc = void (*)(void* context, int fd, uint32_t events);
// Called with the identifier that SetTimer returned, when the timer expires.
using TTimerProc = void (*)(uint32_t timerID);
// Replaces the kernel wait when a GUI owns the wait (it must watch GetPollFD()
// and call DispatchReady() when it becomes readable). timeoutMs < 0: forever.
using TWaitHook = void (*)(int timeoutMs);

void Init();  // idempotent; raises when the kernel gives no epoll set
int GetPollFD();

// events may include EPOLLET; the procedure gets the ready bits. A descriptor
// the kernel refuses (e.g. a regular file) raises the operating-system error.
void AddFD(int fd, uint32_t events, TReadyProc proc, void* context);
void ModifyFD(int fd, uint32_t events);
void RemoveFD(int fd);  // call before close(fd)

// Thread timers: the first expiry comes periodMs from now, then every periodMs.
// Expiries that were missed while the thread was busy collapse into one.
// Returns the identifier (never 0), or 0 when refused.
uint32_t SetTimer(uint32_t periodMs, TTimerProc proc);
void KillTimer(uint32_t timerID);

// Makes a blocked wait return. Safe from a signal handler.
void Wake();

// Dispatches every platform message that is ready now, without blocking.
// Returns how many were dispatched.
unsigned DispatchReady();
// Blocks until at least one platform message (or a wake-up) arrives and
// dispatches what is ready.
void WaitAndDispatch();

void SetWaitHook(TWaitHook hook);

}  // namespace UPlatformQueue

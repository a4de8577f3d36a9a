// UTimer: periodic or one-shot ticks in milliseconds, delivered as msgTimer
// (no data, priority -20, object = the timer) to the handler fixed when the
// timer is made. Ticks never pile up: while a tick of a timer is queued, the
// next one replaces it.
//
// Invariants: a running timer holds a thread timer of the platform queue
// (timerID != 0); a one-shot timer stops when its tick is queued; Dispose
// removes the timer's queued ticks, Stop keeps them.
#pragma once
#include <cstdint>
#include "shell/UMessageSys.h"

struct STimer;
using TTimer = STimer*;

namespace UTimer {

TTimer New(TMessageProc proc, void* context);
// Raises 3/101 (and frees the record) when the platform refuses the timer.
TTimer StartNew(TMessageProc proc, void* context, uint32_t periodMs, bool repeat);
// Restarts: the first tick comes one period from now. Nil raises 1/2; a
// refused platform timer raises 3/101 and leaves the timer stopped.
void Start(TTimer timer, uint32_t periodMs, bool repeat);
void Stop(TTimer timer);  // nil is ignored; queued ticks stay queued
bool IsRunning(TTimer timer);
void Dispose(TTimer timer);  // nil is ignored; stops, removes queued ticks, frees

}  // namespace UTimer

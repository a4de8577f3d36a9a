// UMessageSys: a singly linked queue of messages in posting order. Header and
// data are one allocation; the data follows the header, 8-byte aligned.
// Choosing the next message is a linear pass, which stays cheap because every
// pass of the loop empties the queue.
#include "shell/UMessageSys.h"

#include <cstdlib>
#include <cstring>

#include "foundation/UDebug.h"
#include "foundation/UError.h"

// Header of a single allocation. hasData separates a message posted with nil data (delivered as
// nil) from one posted with data of size 0 (delivered as a non-nil pointer). size is kept either
// way.
struct SMessage {
  SMessage* next;
  uint32_t code;
  int32_t priority;
  TMessageProc proc;
  void* context;
  void* object;
  uint32_t size;
  bool hasData;
};

// New zeroes this with calloc, so a new system has an empty queue and no default handler.
struct SMessageSys {
  SMessage* queue;
  TMessageProc defaultProc;
  void* defaultContext;
};

namespace {

// Rounds the header up to a multiple of 8, so a 45-byte header would become 48 and the data would
// start 8-byte aligned.
constexpr size_t kHeaderSize = (sizeof(SMessage) + 7) & ~size_t{7};

uint8_t* DataOf(SMessage* m) {
  return reinterpret_cast<uint8_t*>(m) + kHeaderSize;
}

void Check(TMessageSys sys) {
  if (sys == nullptr) UError::Raise(errorType_Misc, 2, "UMessageSys", __LINE__);
}

SMessage* NewMessage(uint32_t code, const void* data, uint32_t size, int16_t priority,
                     TMessageProc proc, void* context, void* object) {
  // Data bytes are reserved only when data is non-nil. A message with nil data and size 12 is
  // therefore delivered as nil and 12.
  size_t bytes = kHeaderSize + (data ? size : 0);
  auto* m = static_cast<SMessage*>(std::malloc(bytes));
  if (m == nullptr) UError::Raise(errorType_Memory, 101, "UMessageSys", __LINE__);
  m->next = nullptr;
  m->code = code;
  m->priority = priority;
  m->proc = proc;
  m->context = context;
  m->object = object;
  m->size = size;
  m->hasData = data != nullptr;
  if (data && size) std::memcpy(DataOf(m), data, size);
  return m;
}

bool InFilter(const uint32_t* filter, uint32_t code) {
  // The list ends at 0, so a filter can never select code 0.
  for (; *filter != 0; ++filter)
    if (*filter == code) return true;
  return false;
}

}  // namespace

namespace UMessageSys {

TMessageSys New() {
  auto* sys = static_cast<SMessageSys*>(std::calloc(1, sizeof(SMessageSys)));
  if (sys == nullptr) UError::Raise(errorType_Memory, 101, "UMessageSys", __LINE__);
  return sys;
}

void Dispose(TMessageSys sys) {
  if (sys == nullptr) return;
  while (SMessage* m = sys->queue) {
    sys->queue = m->next;
    std::free(m);
  }
  std::free(sys);
}

void SetDefaultHandler(TMessageSys sys, TMessageProc proc, void* context) {
  Check(sys);
  sys->defaultProc = proc;
  sys->defaultContext = context;
}

void GetDefaultHandler(TMessageSys sys, TMessageProc* outProc, void** outContext) {
  Check(sys);
  if (outProc) *outProc = sys->defaultProc;
  if (outContext) *outContext = sys->defaultContext;
}

void Post(TMessageSys sys, uint32_t code, const void* data, uint32_t size, int16_t priority,
          TMessageProc proc, void* context, void* object) {
  Check(sys);
  // NewMessage raises before the queue is touched, so a failed allocation leaves the queue
  // unchanged.
  SMessage* m = NewMessage(code, data, size, priority, proc, context, object);
  SMessage** link = &sys->queue;
  while (*link) link = &(*link)->next;
  *link = m;
}

void Replace(TMessageSys sys, uint32_t code, const void* data, uint32_t size, int16_t priority,
             TMessageProc proc, void* context, void* object) {
  Check(sys);
  // Matches the first message with the same code, proc and context, and the same object unless
  // object is nil. A match keeps its place in the queue whether it is reused in place or swapped
  // for a new block.
  SMessage** link = &sys->queue;
  for (; *link; link = &(*link)->next) {
    SMessage* m = *link;
    if (m->code == code && m->proc == proc && m->context == context &&
        (object == nullptr || m->object == object))
      break;
  }
  SMessage* old = *link;
  if (old == nullptr) {
    Post(sys, code, data, size, priority, proc, context, object);
    return;
  }
  // Same size with data to store: the old block has room only if it was
  // posted with data too.
  if (old->size == size && (data == nullptr || old->hasData || size == 0)) {
    old->priority = priority;
    old->object = object;
    if (data && size) std::memcpy(DataOf(old), data, size);
    return;
  }
  SMessage* m = NewMessage(code, data, size, priority, proc, context, object);
  m->next = old->next;
  *link = m;
  std::free(old);
}

void Flush(TMessageSys sys, TMessageProc proc, void* context, void* object) {
  Check(sys);
  SMessage** link = &sys->queue;
  while (SMessage* m = *link) {
    // Removes by handler identity whatever the code; a nil object matches every object.
    if (m->proc == proc && m->context == context && (object == nullptr || m->object == object)) {
      *link = m->next;
      std::free(m);
    } else {
      link = &m->next;
    }
  }
}

bool Execute(TMessageSys sys, const uint32_t* filter) {
  Check(sys);
  SMessage** best = nullptr;
  for (SMessage** link = &sys->queue; *link; link = &(*link)->next) {
    if (filter && !InFilter(filter, (*link)->code)) continue;
    // The strict comparison keeps the earliest of equal priorities, so with priorities 0, 5, 5 the
    // first 5 runs and order holds within a priority.
    if (best == nullptr || (*link)->priority > (*best)->priority) best = link;
  }
  if (best == nullptr) return false;
  SMessage* m = *best;
  *best = m->next;  // unlinked first: a nested pass must not run it again

  TMessageProc proc = m->proc;
  void* context = m->context;
  // The default handler is read at run time, not at post time.
  if (proc == nullptr) {
    proc = sys->defaultProc;
    context = sys->defaultContext;
  }
  if (proc) {
    try {
      proc(context, m->object, m->code, m->hasData ? DataOf(m) : nullptr, m->size);
    } catch (const SError& err) {
      // An SError raised while handling msgError is not posted again, so a failing error handler
      // cannot queue error messages endlessly.
      if (m->code != msgError) {
        try {
          Post(sys, msgError, &err, sizeof(SError), kPriorityError, nullptr, nullptr, nullptr);
        } catch (...) {
        }
      }
    } catch (...) {
      UDebug::Log("Unknown exception caught");
    }
  }
  // Freed after the handler returns, so the data pointer it received is invalid afterwards.
  std::free(m);
  return true;
}

uint32_t Count(TMessageSys sys) {
  Check(sys);
  uint32_t n = 0;
  for (SMessage* m = sys->queue; m; m = m->next) ++n;
  return n;
}

}  // namespace UMessageSys

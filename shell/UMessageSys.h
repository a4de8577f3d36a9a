// UMessageSys: the framework message queue. A message is a small record
// addressed to a (TMessageProc, context) pair, carrying a code, an object, a
// priority and a private copy of some data; posting only queues the copy and
// the handler runs later, one message at a time, from the event loop.
//
// Invariants: messages stay in posting order; Execute takes the highest
// priority and, among equals, the earliest posted. A message is unlinked
// before its handler runs, so a nested pass never sees it twice. An SError
// thrown by a handler becomes msgError for the default handler (never while
// msgError itself is being handled, which would loop forever).
#pragma once
#include <cstdint>

// The handler form of the whole system. data points into the queued copy and
// is valid only during the call (8-byte aligned).
using TMessageProc = void (*)(void* context, void* object, uint32_t code, const void* data,
                              uint32_t size);

// Codes with a fixed meaning in the framework.
enum : uint32_t {
  msgError = 1,           // data: a copy of the SError
  msgTimer = 2,           // object: the TTimer
  msgQuit = 3,            // quit request
  msgCommand = 8,         // data: u32 command number (host order), then the command's data
  msgWindowCommand = 31,  // posted by the window module with its own procedure
  msgOpenDocuments = 33,  // the command line holds documents
  msgMessage37 = 37,      // reserved by the framework; nothing here posts it
  msgOpenURL = 998        // data: a command-line item recognised as a URL
};

// Priorities in use.
enum : int16_t {
  kPriorityTimer = -20,
  kPriorityNormal = 0,
  kPriorityError = 10,  // also commands and window commands
};

struct SMessageSys;
using TMessageSys = SMessageSys*;

namespace UMessageSys {

// Every operation below raises 1/2 for a nil message system.
TMessageSys New();
void Dispose(TMessageSys sys);  // frees every queued message; nil is ignored

void SetDefaultHandler(TMessageSys sys, TMessageProc proc, void* context);
void GetDefaultHandler(TMessageSys sys, TMessageProc* outProc, void** outContext);

// proc nil = the default handler at the time the message runs. data nil = no
// copy (the message then carries size but no bytes: its data pointer is nil).
// Allocation failure raises 3/101.
void Post(TMessageSys sys, uint32_t code, const void* data, uint32_t size, int16_t priority,
          TMessageProc proc, void* context, void* object);
// Like Post, but first looks for the first queued message with the same code,
// proc, context and (when object is not nil) object: one of the same size is
// updated in place (priority, object, data); one of another size is replaced
// by the new message in its place in the queue.
void Replace(TMessageSys sys, uint32_t code, const void* data, uint32_t size, int16_t priority,
             TMessageProc proc, void* context, void* object);
// Removes every queued message with this proc and context and, when object is
// not nil, this object.
void Flush(TMessageSys sys, TMessageProc proc, void* context, void* object);
// Runs the next message; false when there is none. filter: nil, or a list of
// codes ended by 0 (only listed codes are taken).
bool Execute(TMessageSys sys, const uint32_t* filter = nullptr);

// Number of queued messages (diagnostics and tests).
uint32_t Count(TMessageSys sys);

}  // namespace UMessageSys

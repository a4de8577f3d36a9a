// UApplication: the loop over the platform queue and the framework queue.
// Owns the process's one message system, the quit flag, the waiting flag and
// the quit actions.
//
// The waiting flag is set while the loop blocks and while it dispatches what
// woke it; a post made then wakes the wait, so a message posted from a
// platform procedure or a GUI callback is not left until the next event.
#include "shell/UApplication.h"

#include <vector>

#include "foundation/UError.h"
#include "shell/UDocumentList.h"
#include "shell/UPlatformQueue.h"

namespace UApplication {

void InstallSignals();  // UApplication(P).cpp

namespace {
TMessageSys sSys = nullptr;
bool sQuitting = false;
bool sWaiting = false;
std::vector<TAction>& QuitActions() {
  static std::vector<TAction> actions;
  return actions;
}
}  // namespace

void Init() {
  if (sSys == nullptr) {
    sSys = UMessageSys::New();
    UPlatformQueue::Init();
    InstallSignals();
  }
  if (!UDocumentList::IsEmpty()) PostMessage(msgOpenDocuments, nullptr, 0, kPriorityNormal);
}

TMessageSys GetMessageSys() {
  return sSys;
}

void SetMessageHandler(TMessageProc proc, void* context) {
  UMessageSys::SetDefaultHandler(sSys, proc, context);
}

void GetMessageHandler(TMessageProc* outProc, void** outContext) {
  UMessageSys::GetDefaultHandler(sSys, outProc, outContext);
}

void PostMessage(uint32_t code, const void* data, uint32_t size, int16_t priority,
                 TMessageProc proc, void* context, void* object) {
  UMessageSys::Post(sSys, code, data, size, priority, proc, context, object);
  if (sWaiting) UPlatformQueue::Wake();
}

void ReplaceMessage(uint32_t code, const void* data, uint32_t size, int16_t priority,
                    TMessageProc proc, void* context, void* object) {
  UMessageSys::Replace(sSys, code, data, size, priority, proc, context, object);
}

void SendMessage(uint32_t code, const void* data, uint32_t size, int16_t /*priority*/,
                 TMessageProc proc, void* context, void* object) {
  if (proc == nullptr) UMessageSys::GetDefaultHandler(sSys, &proc, &context);
  if (proc == nullptr) return;
  try {
    proc(context, object, code, data, size);
  } catch (const SError& err) {
    if (code != msgError) {
      try {
        UMessageSys::Post(sSys, msgError, &err, sizeof(SError), kPriorityError, nullptr, nullptr,
                          nullptr);
      } catch (...) {
      }
    }
  } catch (...) {
  }
}

void FlushMessages(TMessageProc proc, void* context, void* object) {
  UMessageSys::Flush(sSys, proc, context, object);
}

void ProcessMessages(const uint32_t* filter) {
  UPlatformQueue::DispatchReady();
  while (UMessageSys::Execute(sSys, filter)) {
  }
}

// Blocks until one platform message arrives and dispatches it.
static void Wait() {
  bool outer = sWaiting;  // a GUI callback inside the wait may run a modal loop
  sWaiting = true;
  UPlatformQueue::WaitAndDispatch();
  sWaiting = outer;
}

void ProcessAndWait() {
  ProcessMessages();
  Wait();
}

void Run() {
  // Not ProcessAndWait: its own pass could run a quit request and then block
  // until the next event (as long as the nearest timer) before Run noticed.
  while (!sQuitting) {
    ProcessMessages();
    if (sQuitting) break;
    Wait();
  }
}

void Quit() {
  RunQuitActions();
  sQuitting = true;
}

bool IsQuitting() {
  return sQuitting;
}

void ResetQuit() {
  sQuitting = false;
}

void AddQuitAction(TAction action) {
  if (action) QuitActions().push_back(action);
}

void RunQuitActions() {
  // Taken out first: an action that quits again, or adds an action, must not
  // run the same list twice.
  std::vector<TAction> actions;
  actions.swap(QuitActions());
  for (TAction action : actions) {
    try {
      action();
    } catch (const SError&) {
    }
  }
}

}  // namespace UApplication

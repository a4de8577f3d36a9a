// CApplication: the base application object and the dispatch of the
// framework's message codes to its virtual operations.
#include "shell/CApplication.h"

#include <cstring>

#include "foundation/UFileSys.h"
#include "shell/UApplication.h"
#include "shell/UDocumentList.h"
#include "shell/UOperatingSystem.h"

namespace {
// The current application. Only the destructor of the same object clears it, so once a later
// application has taken over, destroying the earlier one leaves this pointer and the default
// handler alone.
CApplication* sCurrent = nullptr;
// Set by SetFrameworkHooks and read only in the constructor and destructor, so the hooks must be
// installed before the application is built for the start hook to see it.
CApplication::TStartHook sStartHook = nullptr;
CApplication::TStopHook sStopHook = nullptr;

// Longest command-line item taken: a full path of this system is at most 248.
constexpr uint32_t kMaxItem = 2048;
}  // namespace

CApplication::CApplication() {
  // Startup and Init come first because SetMessageHandler raises while no message system exists.
  // The msgOpenDocuments that Init may post waits in the queue and reaches this handler when the
  // loop runs it.
  UOperatingSystem::Startup();
  UApplication::Init();
  sCurrent = this;
  UApplication::SetMessageHandler(MessageProc, this);
  if (sStartHook) sStartHook(this, kAppCommandTable, kAppCommandCount);
}

CApplication::~CApplication() {
  if (sStopHook) sStopHook(this);
  // The handler is cleared only if this object is still current, so destroying a replaced
  // application does not unhook its successor.
  if (sCurrent == this) {
    sCurrent = nullptr;
    UApplication::SetMessageHandler(nullptr, nullptr);
  }
}

void CApplication::Run() {
  UApplication::Run();
}

void CApplication::QuitRequested() {
  Quit();
}

void CApplication::Quit() {
  UApplication::Quit();
}

void CApplication::HandleCommand(uint32_t command, const void*) {
  if (command == kCmdQuit) QuitRequested();
}

void CApplication::HandleError(const SError& err) {
  UError::Alert(err);
}

void CApplication::HandleTimer(TTimer) {}

void CApplication::OpenDocuments() {
  // Next truncates longer items to kMaxItem bytes. URLs are reposted as msgOpenURL with their
  // bytes. A file reference is disposed on both paths, and an exception stops the loop, leaving
  // the unread items in the list.
  char item[kMaxItem];
  while (uint32_t n = UDocumentList::Next(item, sizeof item)) {
    if (UDocumentList::IsURL(item, n)) {
      UApplication::PostMessage(msgOpenURL, item, n, kPriorityNormal);
      continue;
    }
    TFSRef ref = UFileSys::NewFromPath(item, n);
    try {
      OpenDocument(ref);
    } catch (...) {
      UFileSys::Dispose(ref);
      throw;
    }
    UFileSys::Dispose(ref);
  }
}

void CApplication::OpenDocument(TFSRef) {}

void CApplication::HandleMessage37() {}

void CApplication::HandleWindowCommand(void*, const void*) {}

void CApplication::HandleMessage(void* object, uint32_t code, const void* data, uint32_t size) {
  switch (code) {
    case msgError:
      // A shorter copy is not an error record; reading it would overrun.
      if (data && size >= sizeof(SError)) {
        SError err;
        std::memcpy(&err, data, sizeof err);
        HandleError(err);
      }
      break;
    case msgTimer:
      HandleTimer(static_cast<TTimer>(object));
      break;
    case msgQuit:
      QuitRequested();
      break;
    case msgCommand:
      // Command data is a 4-byte command number followed by the rest. For example, a table key
      // yields the number 10000 and then the key event; HandleCommand receives a pointer past
      // those 4 bytes, and the size is not passed on.
      if (data && size >= 4) {
        uint32_t command;
        std::memcpy(&command, data, 4);
        HandleCommand(command, static_cast<const uint8_t*>(data) + 4);
      }
      break;
    case msgOpenDocuments:
      OpenDocuments();
      break;
    case msgMessage37:
      HandleMessage37();
      break;
    default:
      break;
  }
}

CApplication* CApplication::GetCurrent() {
  return sCurrent;
}

void CApplication::MessageProc(void* context, void* object, uint32_t code, const void* data,
                               uint32_t size) {
  // A nil context drops the message without a call.
  if (context) static_cast<CApplication*>(context)->HandleMessage(object, code, data, size);
}

void CApplication::SetFrameworkHooks(TStartHook start, TStopHook stop) {
  sStartHook = start;
  sStopHook = stop;
}

// CApplication: the base of the application object. It registers itself as
// the default message handler and turns the framework's message codes into
// calls of its virtual operations. There is at most one current application.
//
// The virtual operations are declared in a fixed order (destructor, Run,
// QuitRequested, Quit, HandleCommand, HandleError, HandleTimer,
// OpenDocuments, OpenDocument, HandleMessage37, HandleWindowCommand,
// HandleMessage); derived classes override, they never insert before these.
#pragma once
#include <cstdint>
#include "foundation/UError.h"
#include "foundation/Types.h"
#include "shell/UMessageSys.h"
#include "shell/UTimer.h"

// One entry of the application's command table: a key that becomes msgCommand
// (priority 10, data: the command number, then the key event) for the
// application message procedure.
struct SCommandKey {
  uint32_t command;
  uint32_t keyCode;
  uint32_t modifiers;
};

inline constexpr uint32_t kCmdQuit = 10000;
inline constexpr SCommandKey kAppCommandTable[] = {{kCmdQuit, 0x71, 0x0010}};
inline constexpr uint32_t kAppCommandCount = sizeof(kAppCommandTable) / sizeof(kAppCommandTable[0]);

class CApplication {
 public:
  // Framework start-up, then this object becomes the current application and
  // the default message handler; the start hook (if any) receives the
  // command table.
  CApplication();
  virtual ~CApplication();

  virtual void Run();
  virtual void QuitRequested();
  virtual void Quit();
  virtual void HandleCommand(uint32_t command, const void* data);
  virtual void HandleError(const SError& err);
  virtual void HandleTimer(TTimer timer);
  virtual void OpenDocuments();
  virtual void OpenDocument(TFSRef ref);
  virtual void HandleMessage37();
  virtual void HandleWindowCommand(void* window, const void* hit);
  virtual void HandleMessage(void* object, uint32_t code, const void* data, uint32_t size);

  CApplication(const CApplication&) = delete;
  CApplication& operator=(const CApplication&) = delete;

  static CApplication* GetCurrent();
  // The application message procedure: context is a CApplication.
  static void MessageProc(void* context, void* object, uint32_t code, const void* data,
                          uint32_t size);

  // Hooks for the window module, which lives above the shell: start runs at
  // the end of construction (the window module takes the command table and
  // posts msgCommand to MessageProc with the application as context), stop at
  // the start of destruction (it destroys the windows still open).
  using TStartHook = void (*)(CApplication* app, const SCommandKey* table, uint32_t count);
  using TStopHook = void (*)(CApplication* app);
  static void SetFrameworkHooks(TStartHook start, TStopHook stop);
};

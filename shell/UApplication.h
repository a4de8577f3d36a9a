// UApplication: the process-wide event loop. It alternates between the
// platform queue (descriptor readiness, thread timers, GUI input) and the one
// framework message queue, and blocks in the kernel when both are empty.
//
// Invariants: one thread. A pass of ProcessMessages runs every framework
// message queued before or during it; nested passes (modal loops, shutdowns
// that wait for sockets) are allowed from inside a handler. Posting while the
// loop waits wakes it, the GUI's wait included. SIGINT and SIGTERM become
// msgQuit for the default handler; SIGPIPE is ignored.
#pragma once
#include <cstdint>
#include "shell/UMessageSys.h"

namespace UApplication {

// Makes the message system (once), installs the quit signals, and posts
// msgOpenDocuments to the default handler when the command line holds
// documents.
void Init();
TMessageSys GetMessageSys();  // nil before Init

void SetMessageHandler(TMessageProc proc, void* context);
void GetMessageHandler(TMessageProc* outProc, void** outContext);

void PostMessage(uint32_t code, const void* data, uint32_t size, int16_t priority = 0,
                 TMessageProc proc = nullptr, void* context = nullptr, void* object = nullptr);
void ReplaceMessage(uint32_t code, const void* data, uint32_t size, int16_t priority = 0,
                    TMessageProc proc = nullptr, void* context = nullptr, void* object = nullptr);
// Calls the handler at once (proc nil: the default handler). An SError becomes
// msgError as in a queued delivery; any other exception is dropped.
void SendMessage(uint32_t code, const void* data, uint32_t size, int16_t priority = 0,
                 TMessageProc proc = nullptr, void* context = nullptr, void* object = nullptr);
void FlushMessages(TMessageProc proc, void* context, void* object);

// One pass without waiting: the platform messages that are ready, then every
// framework message (filter: nil or a 0-ended list of codes to take).
void ProcessMessages(const uint32_t* filter = nullptr);
// One pass, then block until one platform message arrives and dispatch it.
void ProcessAndWait();
// The event loop, until Quit.
void Run();

// Runs the quit actions (once each, in registration order), then sets the
// quit flag. Run returns at the end of its current turn.
void Quit();
bool IsQuitting();
// Clears the quit flag so that a later Run loops again (tests, restarts).
void ResetQuit();

using TAction = void (*)();
void AddQuitAction(TAction action);
void RunQuitActions();  // each in its own protected block; the list is then emptied

// Ends the process at once: runs the exit actions and exits with the status.
[[noreturn]] void ExitProcess();  // status 0
[[noreturn]] void ExitProcess(int status);

}  // namespace UApplication

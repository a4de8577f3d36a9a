// UOperatingSystem: process entry, framework start-up and exit.
//
// main() hands its arguments to ProcessEntry, which gives the command line
// (without the program name) to the application entry: a line beginning with
// "-Embedding" (any case) is ignored, any other becomes the document list
// (UDocumentList). The application entry calls the program's main procedure;
// the program protects construction, start and run with RunProtected, which
// shows an escaping SError in the "ERROR" box.
//
// Exit status: 0 for a normal quit; 1 when an error ended the program
// abnormally (an SError caught by RunProtected, or any exception escaping the
// main procedure), so a supervisor can tell a crash-like end from a quit.
#pragma once
#include <type_traits>

namespace UOperatingSystem {

// Idempotent. There is no version to check and no component system to start
// on this platform; it installs nothing but marks the framework started.
void Startup();
bool IsStarted();

using TAction = void (*)();
// Run once, in registration order, by the exit processing (ProcessEntry's
// return path and UApplication::ExitProcess); each in its own protected block.
void AddExitAction(TAction action);
void RunExitActions();

using TMainProc = void (*)();
// Process entry: command line = argv[1..] joined by single spaces.
int ProcessEntry(int argc, char** argv, TMainProc mainProc);
// Application entry: sets up the document list from commandLine (may be nil),
// calls mainProc (catching everything), runs the exit actions and returns the
// exit status.
int ApplicationEntry(const char* commandLine, TMainProc mainProc);

// Runs proc(context). An SError that escapes it is shown with UError::Alert
// (nothing for a silent one) and marks the end abnormal; returns false then.
// Other exceptions are not caught here.
bool RunProtected(void (*proc)(void* context), void* context);
template <class F>
bool RunProtected(F&& body) {
  using TBody = std::remove_reference_t<F>;
  return RunProtected([](void* c) { (*static_cast<TBody*>(c))(); }, &body);
}

// The status the application entry will return (0 until an abnormal end).
void SetExitStatus(int status);
int GetExitStatus();

}  // namespace UOperatingSystem

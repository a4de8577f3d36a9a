// UOperatingSystem on this platform: there is no version to check and no
// component system to start, so start-up only marks the framework started.
// Owns the exit actions and the exit status, and the process and application
// entries that lead from main() to the program's main procedure.
#include "shell/UOperatingSystem.h"

#include <string>
#include <vector>

#include "foundation/UError.h"
#include "foundation/UText.h"
#include "shell/UDocumentList.h"

namespace UOperatingSystem {
namespace {

bool sStarted = false;
int sExitStatus = 0;

std::vector<TAction>& ExitActions() {
  static std::vector<TAction> actions;
  return actions;
}

constexpr char kEmbedding[] = "-Embedding";
constexpr uint32_t kEmbeddingLength = sizeof(kEmbedding) - 1;

}  // namespace

void Startup() {
  sStarted = true;
}

bool IsStarted() {
  return sStarted;
}

void AddExitAction(TAction action) {
  if (action) ExitActions().push_back(action);
}

void RunExitActions() {
  std::vector<TAction> actions;
  actions.swap(ExitActions());
  for (TAction action : actions) {
    try {
      action();
    } catch (const SError&) {
    }
  }
}

int ProcessEntry(int argc, char** argv, TMainProc mainProc) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  return ApplicationEntry(commandLine.c_str(), mainProc);
}

int ApplicationEntry(const char* commandLine, TMainProc mainProc) {
  uint32_t length =
      commandLine ? static_cast<uint32_t>(std::char_traits<char>::length(commandLine)) : 0;
  bool embedding = length >= kEmbeddingLength &&
                   UText::CompareInsensitive(commandLine, kEmbedding, kEmbeddingLength) == 0;
  if (length != 0 && !embedding) UDocumentList::Set(commandLine, length);
  if (mainProc) {
    try {
      mainProc();
    } catch (...) {
      // Nothing above us can report it; the status tells the supervisor.
      SetExitStatus(1);
    }
  }
  RunExitActions();
  return sExitStatus;
}

bool RunProtected(void (*proc)(void* context), void* context) {
  try {
    proc(context);
    return true;
  } catch (const SError& err) {
    SetExitStatus(1);
    UError::Alert(err);
    return false;
  }
}

void SetExitStatus(int status) {
  sExitStatus = status;
}

int GetExitStatus() {
  return sExitStatus;
}

}  // namespace UOperatingSystem

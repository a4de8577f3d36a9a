// Error log and reset policy. Every handled error is appended to
// "Error Log.txt"; the 101st error since the last reset or accepted listing
// connection drops every listing connection (a reset); the 11th reset
// without an accepted connection in between ends the process. The two
// terminations exit with a non-zero status so that a supervisor sees a
// failure, not a quit.
#include <cstdio>

#include "foundation/UDebug.h"
#include "foundation/UError.h"
#include "foundation/UFileSys.h"
#include "foundation/UText.h"
#include "shell/UApplication.h"
#include "tracker/TrackerServ.h"

namespace {

constexpr Uint16 kMaxErrors = 100;
constexpr Uint16 kMaxResets = 10;
constexpr int kPolicyExitStatus = 1;

[[noreturn]] void Terminate(const char* notice) {
  UDebug::Alert("%s", notice);
  UApplication::ExitProcess(kPolicyExitStatus);
}

}  // namespace

void CMyApplication::HandleError(const SError& err) {
  ++mErrorCount;
  if (mErrorCount > kMaxErrors) {
    UDebug::Alert("Too many errors! Resetting...");
    try {
      Reset();
    } catch (...) {
      Terminate("Reset failed! Terminating...");
    }
  }
  Uint8 name[256];
  UText::MakePString(name, "Error Log.txt");
  TFSRef ref = nullptr;
  try {
    ref = UFileSys::New(UFileSys::kAppFolder, nullptr, name, 0, nullptr);
    UError::AppendToLog(ref, err);
  } catch (const SError&) {
    // A log that cannot even be named is lost like one that cannot be written.
  }
  // The error sound of the original desktop program has no counterpart here.
  // Connections not yet served when the error struck are served by this.
  UApplication::PostMessage(msgTransportDataArrived, nullptr, 0, kPriorityNormal,
                            CApplication::MessageProc, this, nullptr);
  UFileSys::Dispose(ref);
}

void CMyApplication::Reset() {
  ++mResetCount;
  if (mResetCount > kMaxResets) Terminate("Too many resets! Terminating...");
  DisposeClients();
  mErrorCount = 0;
  UpdateStats();
}

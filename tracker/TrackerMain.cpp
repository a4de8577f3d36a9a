// The tracker main: the application object lives on this stack frame from
// construction to the end of its run.
#include "foundation/UError.h"
#include "shell/UOperatingSystem.h"
#include "tracker/TrackerServ.h"
#include "tracker/TrackerStartup.h"

void TrackerMain() {
  UOperatingSystem::Startup();
  RaiseOpenFileLimit();
  FixLargeBlockPolicy();
  UOperatingSystem::RunProtected([] {
    UTransport::Init();
    if (!UTransport::IsAvailable()) UError::Raise(errorType_Transport, 109, "TrackerServ", 32);
    CMyApplication app;
    app.StartTracker();
    app.Run();
  });
}

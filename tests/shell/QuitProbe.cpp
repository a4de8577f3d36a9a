// A tiny application for the process tests. It prints "ready" from inside its
// event loop, then waits; its quit action and destructor print too, so the
// test can see that a quit ran the ordinary way.
//   quit_probe run          run until a quit request (e.g. SIGTERM)
//   quit_probe start-error  an error escapes start-up
#include <cstdio>
#include <cstring>

#include "foundation/UError.h"
#include "shell/CApplication.h"
#include "shell/UApplication.h"
#include "shell/UOperatingSystem.h"
#include "shell/UTimer.h"

namespace {

const char* sMode = "run";

class CProbeApp : public CApplication {
 public:
  CProbeApp() : mTimer(UTimer::New(MessageProc, this)) {}
  ~CProbeApp() override {
    UTimer::Dispose(mTimer);
    std::puts("destroyed");
    std::fflush(stdout);
  }
  void Start() {
    if (std::strcmp(sMode, "start-error") == 0) UError::Raise(errorType_Transport, 112, "Probe", 1);
    UTimer::Start(mTimer, 300000, true);
    UApplication::PostMessage(500, nullptr, 0);
  }
  void HandleMessage(void* object, uint32_t code, const void* data, uint32_t size) override {
    if (code == 500) {
      std::puts("ready");
      std::fflush(stdout);
    }
    CApplication::HandleMessage(object, code, data, size);
  }

 private:
  TTimer mTimer;
};

void PrintQuit() {
  std::puts("quit-action");
  std::fflush(stdout);
}

void ProbeMain() {
  UOperatingSystem::Startup();
  UOperatingSystem::RunProtected([] {
    UApplication::AddQuitAction(PrintQuit);
    CProbeApp app;
    app.Start();
    app.Run();
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) sMode = argv[1];
  return UOperatingSystem::ProcessEntry(0, argv, ProbeMain);
}

// Debug aids: the "DEBUG" box (through a hook registered by the GUI layer,
// else standard error) and the append-only debug log beside the executable.
// Nothing here raises; the log silently loses a line it cannot write.
#include <cstdarg>
#include <cstdio>

#include "foundation/UDebug.h"
#include "foundation/UFileSys.h"
#include "foundation/UText.h"

namespace {

UDebug::TAlertHook gAlertHook = nullptr;

}  // namespace

namespace UDebug {

TAlertHook SetAlertHook(TAlertHook hook) {
  TAlertHook old = gAlertHook;
  gAlertHook = hook;
  return old;
}

void Alert(const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  Uint32 n = UText::FormatArgs(text, 1023, fmt, args);
  va_end(args);
  text[n] = 0;
  if (gAlertHook != nullptr) {
    gAlertHook("DEBUG", text);
    return;
  }
  std::fprintf(stderr, "DEBUG: %s\n", text);
}

void AssertFailed(const char* module, int line) {
  Alert("Assertion failed: %s #%d", module, line);
}

void Log(const char* fmt, ...) {
  char text[2048];
  va_list args;
  va_start(args, fmt);
  Uint32 n = UText::FormatArgs(text, 2047, fmt, args);
  va_end(args);
  text[n++] = '\r';

  static const Uint8 kName[] =
      "\x0C"
      "debuglog.txt";
  TFSRef ref = nullptr;
  try {
    ref = UFileSys::New(UFileSys::kAppFolder, nullptr, kName, 0, nullptr);
    UFileSys::CreateAndOpen(ref, FourCharCode("TEXT"), FourCharCode("ttxt"), UFileSys::kOpenAlways,
                            UFileSys::kPermRead | UFileSys::kPermWrite | UFileSys::kDenyWrite);
    UFileSys::Write(ref, UFileSys::GetSize(ref), text, n, 0);
  } catch (...) {
  }
  try {
    UFileSys::Dispose(ref);
  } catch (...) {
  }
}

}  // namespace UDebug

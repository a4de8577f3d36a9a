// Debug aids present in every build: the "DEBUG" box for harmless misuse and
// failed assertions, the append-only "debuglog.txt" beside the executable, and
// a debugger break. None of them raises.
#pragma once

#include "foundation/Types.h"

namespace UDebug {

// Same hook form as UError's; without a hook the text goes to standard error
// prefixed with the caption, and Alert returns at once.
using TAlertHook = void (*)(const char* caption, const char* text);
TAlertHook SetAlertHook(TAlertHook hook);  // returns the previous hook

// Formats with UText::FormatArgs into at most 1023 characters.
void Alert(const char* fmt, ...);
// "Assertion failed: %s #%d" with module and line.
void AssertFailed(const char* module, int line);
// Formats into at most 2047 characters, adds CR, appends to "debuglog.txt"
// in the application folder (UFileSys::kAppFolder). Silent on any failure.
void Log(const char* fmt, ...);
// Stops in an attached debugger; does nothing when none is attached (a bare
// SIGTRAP would kill the process).
void Break();

}  // namespace UDebug

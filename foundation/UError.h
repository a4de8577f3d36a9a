// Error records and error reporting.
//
// Every failure travels as an SError thrown by value. Raise/RaiseOSError/
// RaiseOSCode never return. The describing and logging routines never raise.
//
// Operating-system numbers: the class/code mapping is keyed by the numbers of
// the original platform (file-system numbers 1..1413, socket numbers
// 10048..11002). On this platform errno values are first translated into those
// numbers by TranslateErrno (one table, in UError(P).cpp), so every error
// class and code, and the number shown in the identification text, stay the
// same on every platform. An errno with no counterpart becomes
// kErrnoBase + errno, which maps to 1/1 and still shows the errno.
#pragma once

#include "foundation/Types.h"

enum : Int16 {
  errorType_Misc = 1,
  errorType_Memory = 3,
  errorType_FileSys = 4,
  errorType_Rez = 6,
  errorType_Transport = 8
};

enum : Uint8 {
  kErrorFlagReserved = 0x01,  // no reader; always cleared
  kErrorFlagSilent = 0x02     // not to be shown to the user
};

struct SError {
  Int16 type;
  Int16 id;
  const char* file;  // static text naming the raising module; may be null/empty
  Uint32 line;
  Int32 special;  // operating-system number (translated, see above), else 0
  Uint8 flags;

  bool IsSilent() const { return (flags & kErrorFlagSilent) != 0; }
};

namespace UError {

// Box shown by Alert: caption "ERROR", text = message (<= 255), two line
// breaks, identification (<= 128). The text is composed with CR CR and handed
// over with LF line breaks, as displays expect. Without a hook the text goes to standard error and
// Alert returns at once; the GUI layer registers a hook at start-up to show a real modal box.
using TAlertHook = void (*)(const char* caption, const char* text);
TAlertHook SetAlertHook(TAlertHook hook);  // returns the previous hook

[[noreturn]] void Raise(Int16 type, Int16 id, const char* file, Uint32 line);
// Reads errno at once, translates and maps it.
[[noreturn]] void RaiseOSError(const char* file, Uint32 line);
// osCode is a number of the mapping table's numbering (see TranslateErrno).
[[noreturn]] void RaiseOSCode(Int32 osCode, const char* file, Uint32 line);
void MapOSError(Int32 osCode, Int16* outType, Int16* outId);

// errno value -> the mapping table's numbering (e.g. ENOENT -> 2,
// ECONNREFUSED -> 10061). Use as RaiseOSCode(TranslateErrno(e), ...).
inline constexpr Int32 kErrnoBase = 100000;
Int32 TranslateErrno(int errnoValue);
// getaddrinfo() result (EAI_*) -> the mapping table's numbering
// (EAI_NONAME -> 11001, EAI_AGAIN -> 11002, EAI_SYSTEM -> TranslateErrno(errno)).
Int32 TranslateResolverError(int eaiValue);

// Both return the count written, no terminator, at most max.
Uint32 GetMessage(const SError& err, char* buf, Uint32 max);
Uint32 GetIDText(const SError& err, char* buf, Uint32 max);

void Alert(const SError& err);

// Appends one "%#-22.22s %#s (%#s)\r" line to the (closed) file; never raises.
void AppendToLog(TFSRef fileRef, const SError& err);

// The pieces of AppendToLog, exposed so the line can be checked exactly.
// GetTimeStamp: local short date, a space, local time with seconds (LC_TIME
// of the environment); returns the count (at most max, no terminator).
Uint32 GetTimeStamp(char* buf, Uint32 max);
// Composes the log line from a given timestamp; at most max (<= 255 used).
Uint32 FormatLogLine(char* buf, Uint32 max, const char* stamp, Uint32 stampSize, const SError& err);

}  // namespace UError

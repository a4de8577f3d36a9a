// Error records: raising, the class/code mapping of operating-system numbers,
// the texts describing an error, the error box and the error-log line.
// Describing and logging never raise.
#include <cstdio>
#include <cstring>

#include "foundation/UError.h"
#include "foundation/UFileSys.h"
#include "foundation/UMemory.h"
#include "foundation/UText.h"

namespace {

struct SOSMapping {
  Int32 osCode;
  Int16 type;
  Int16 id;
};

// Sorted by number; searched by bisection. Numbers below 10000 are the
// original platform's file-system numbers, the rest its socket numbers.
constexpr SOSMapping kOSMap[] = {
    {2, 4, 103},      // file not found
    {3, 4, 102},      // path not found
    {5, 4, 117},      // access denied
    {8, 3, 101},      // not enough memory
    {14, 3, 101},     // out of memory
    {15, 4, 105},     // invalid drive
    {17, 4, 129},     // not same device
    {19, 4, 111},     // write protect
    {32, 4, 116},     // sharing violation
    {50, 4, 110},     // not supported
    {52, 4, 115},     // duplicate name
    {80, 4, 115},     // file exists
    {108, 4, 112},    // drive locked
    {112, 4, 101},    // disk full
    {120, 4, 110},    // call not implemented
    {123, 4, 119},    // invalid name
    {161, 4, 119},    // bad path name
    {183, 4, 115},    // already exists
    {206, 4, 119},    // file name exceeds range
    {1393, 4, 106},   // disk corrupt
    {1400, 3, 102},   // invalid window handle
    {1413, 1, 11},    // invalid index
    {10048, 8, 112},  // address in use
    {10049, 8, 112},  // address not available
    {10050, 8, 106},  // network down
    {10051, 8, 106},  // network unreachable
    {10052, 8, 106},  // network reset
    {10053, 8, 100},  // connection aborted
    {10054, 8, 100},  // connection reset
    {10055, 8, 100},  // no buffer space
    {10056, 8, 100},  // already connected
    {10057, 8, 100},  // not connected
    {10058, 8, 100},  // shut down
    {10059, 8, 100},  // too many references
    {10060, 8, 103},  // timed out
    {10061, 8, 104},  // connection refused
    {10062, 8, 100},  // loop
    {10063, 8, 100},  // name too long
    {10064, 8, 103},  // host down
    {10065, 8, 106},  // host unreachable
    {11001, 8, 101},  // host not found
    {11002, 8, 101},  // try again
};
static_assert(sizeof kOSMap / sizeof kOSMap[0] == 42);

constexpr char kNoMemoryText[] = "Not enough memory.  Try closing windows.";
constexpr char kUnknownText[] = "An unknown error has occured.";

UError::TAlertHook gAlertHook = nullptr;

// No catalogue is installed in this program; the lookup always yields
// nothing. Kept as the single place a catalogue would be consulted.
Uint32 LookUpCatalogue(Int16 /*type*/, Int16 /*id*/, char* /*buf*/, Uint32 /*max*/) {
  return 0;
}

// Box text: message (<= 255), CR CR, identification (<= 128).
Uint32 ComposeAlertText(const SError& err, char (&text)[1024]) {
  Uint32 n = UError::GetMessage(err, text, 255);
  text[n++] = '\r';
  text[n++] = '\r';
  n += UError::GetIDText(err, text + n, 128);
  text[n] = 0;
  return n;
}

}  // namespace

namespace UError {

TAlertHook SetAlertHook(TAlertHook hook) {
  TAlertHook old = gAlertHook;
  gAlertHook = hook;
  return old;
}

void Raise(Int16 type, Int16 id, const char* file, Uint32 line) {
  throw SError{type, id, file, line, 0, 0};
}

void RaiseOSCode(Int32 osCode, const char* file, Uint32 line) {
  SError err{0, 0, file, line, osCode, 0};
  MapOSError(osCode, &err.type, &err.id);
  throw err;
}

void MapOSError(Int32 osCode, Int16* outType, Int16* outId) {
  int low = 1, high = static_cast<int>(sizeof kOSMap / sizeof kOSMap[0]);
  while (low <= high) {
    int mid = (low + high) / 2;
    const SOSMapping& row = kOSMap[mid - 1];
    if (osCode == row.osCode) {
      *outType = row.type;
      *outId = row.id;
      return;
    }
    if (osCode < row.osCode)
      high = mid - 1;
    else
      low = mid + 1;
  }
  *outType = errorType_Misc;
  *outId = 1;
}

Uint32 GetMessage(const SError& err, char* buf, Uint32 max) {
  try {
    Uint32 n = LookUpCatalogue(err.type, err.id, buf, max);
    if (n != 0) return n;
  } catch (...) {
  }
  const char* text = (err.type == errorType_Memory && err.id == 101) ? kNoMemoryText : kUnknownText;
  Uint32 n = static_cast<Uint32>(std::strlen(text));
  if (n > max) n = max;
  std::memcpy(buf, text, n);
  return n;
}

Uint32 GetIDText(const SError& err, char* buf, Uint32 max) {
  const bool hasFile = err.file != nullptr && err.file[0] != 0;
  const int type = err.type, id = err.id;
  if (hasFile && err.special != 0)
    return UText::Format(buf, max, "ID %hi/%hi [%li] @ %s #%lu", type, id, err.special, err.file,
                         err.line);
  if (hasFile) return UText::Format(buf, max, "ID %hi/%hi @ %s #%lu", type, id, err.file, err.line);
  if (err.special != 0) return UText::Format(buf, max, "ID %hi/%hi [%li]", type, id, err.special);
  return UText::Format(buf, max, "ID %hi/%hi", type, id);
}

void Alert(const SError& err) {
  if (err.IsSilent()) return;
  char text[1024];
  ComposeAlertText(err, text);
  // Displays break lines at LF; the composed text uses CR.
  for (char* p = text; *p != 0; ++p)
    if (*p == '\r') *p = '\n';
  if (gAlertHook != nullptr) {
    gAlertHook("ERROR", text);
    return;
  }
  std::fprintf(stderr, "ERROR: %s\n", text);
}

Uint32 FormatLogLine(char* buf, Uint32 max, const char* stamp, Uint32 stampSize,
                     const SError& err) {
  Uint8 stampP[256], messageP[256], idP[256];
  if (stampSize > 127) stampSize = 127;
  stampP[0] = static_cast<Uint8>(stampSize);
  std::memcpy(stampP + 1, stamp, stampSize);
  messageP[0] = static_cast<Uint8>(GetMessage(err, reinterpret_cast<char*>(messageP + 1), 255));
  idP[0] = static_cast<Uint8>(GetIDText(err, reinterpret_cast<char*>(idP + 1), 127));
  if (max > 255) max = 255;
  return UText::Format(buf, max, "%#-22.22s %#s (%#s)\r", stampP, messageP, idP);
}

void AppendToLog(TFSRef fileRef, const SError& err) {
  bool opened = false;
  try {
    char stamp[128];
    Uint32 stampSize = GetTimeStamp(stamp, 127);
    char line[256];
    Uint32 n = FormatLogLine(line, 255, stamp, stampSize, err);
    if (!UFileSys::Exists(fileRef, nullptr))
      UFileSys::CreateFile(fileRef, FourCharCode("TEXT"), FourCharCode("ttxt"));
    UFileSys::Open(fileRef, UFileSys::kPermRead | UFileSys::kPermWrite | UFileSys::kDenyWrite);
    opened = true;
    UFileSys::Write(fileRef, UFileSys::GetSize(fileRef), line, n, 0);
    UFileSys::Close(fileRef);
  } catch (...) {
    if (opened) {
      try {
        UFileSys::Close(fileRef);
      } catch (...) {
      }
    }
  }
}

}  // namespace UError

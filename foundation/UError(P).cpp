// Platform half of error reporting: errno and resolver results translated
// into the numbering of the class/code mapping table, and the local
// timestamp of the error-log line.
#include <netdb.h>
#include <cerrno>
#include <clocale>
#include <ctime>
#include <locale.h>

#include "foundation/UError.h"

namespace {

struct SErrnoRow {
  int errnoValue;
  Int32 osCode;
};

// The one translation table. Numbers 1..1413 are the original platform's
// file-system numbers, 10004..10065 its socket numbers; the right-hand
// column is what the mapping table (UError.cpp) then turns into a
// class/code. Rows whose number is absent from the mapping table still
// give 1/1, but show a meaningful number.
constexpr SErrnoRow kErrnoMap[] = {
    {ENOENT, 2},               // file not found          -> 4/103
    {ENOTDIR, 3},              // path not found          -> 4/102
    {EACCES, 5},               // access denied           -> 4/117
    {EPERM, 5},                //                         -> 4/117
    {EISDIR, 5},               // a folder opened as file -> 4/117
    {EBADF, 6},                // invalid handle          -> 1/1
    {ENOMEM, 8},               // not enough memory       -> 3/101
    {ENXIO, 15},               // invalid drive           -> 4/105
    {ENODEV, 15},              //                         -> 4/105
    {EXDEV, 17},               // not same device         -> 4/129
    {EROFS, 19},               // write protect           -> 4/111
    {EBUSY, 32},               // sharing violation       -> 4/116
    {ETXTBSY, 32},             //                         -> 4/116
    {EOPNOTSUPP, 50},          // not supported           -> 4/110
    {EEXIST, 80},              // file exists             -> 4/115
    {EINVAL, 87},              // invalid parameter       -> 1/1
    {ENOSPC, 112},             // disk full               -> 4/101
    {EDQUOT, 112},             //                         -> 4/101
    {ENOSYS, 120},             // call not implemented    -> 4/110
    {ENOTEMPTY, 145},          // folder not empty        -> 1/1
    {ENAMETOOLONG, 206},       // name exceeds range      -> 4/119
    {EFBIG, 223},              // file too large          -> 1/1
    {EUCLEAN, 1393},           // disk corrupt            -> 4/106
    {EIO, 1117},               // device I/O error        -> 1/1
    {EINTR, 10004},            //                         -> 1/1
    {EAGAIN, 10035},           // would block             -> 1/1
    {EINPROGRESS, 10036},      //                         -> 1/1
    {EALREADY, 10037},         //                         -> 1/1
    {ENOTSOCK, 10038},         //                         -> 1/1
    {EDESTADDRREQ, 10039},     //                         -> 1/1
    {EMSGSIZE, 10040},         //                         -> 1/1
    {EPROTOTYPE, 10041},       //                         -> 1/1
    {ENOPROTOOPT, 10042},      //                         -> 1/1
    {EPROTONOSUPPORT, 10043},  //                         -> 1/1
    {ESOCKTNOSUPPORT, 10044},  //                         -> 1/1
    {EAFNOSUPPORT, 10047},     //                         -> 1/1
    {EADDRINUSE, 10048},       // address in use          -> 8/112
    {EADDRNOTAVAIL, 10049},    // address not available   -> 8/112
    {ENETDOWN, 10050},         // network down            -> 8/106
    {ENETUNREACH, 10051},      // network unreachable     -> 8/106
    {ENETRESET, 10052},        // network reset           -> 8/106
    {ECONNABORTED, 10053},     // connection aborted      -> 8/100
    {ECONNRESET, 10054},       // connection reset        -> 8/100
    {EPIPE, 10054},            // peer gone while sending -> 8/100
    {ENOBUFS, 10055},          // no buffer space         -> 8/100
    {EISCONN, 10056},          // already connected       -> 8/100
    {ENOTCONN, 10057},         // not connected           -> 8/100
    {ESHUTDOWN, 10058},        // shut down               -> 8/100
    {ETOOMANYREFS, 10059},     // too many references     -> 8/100
    {ETIMEDOUT, 10060},        // timed out               -> 8/103
    {ECONNREFUSED, 10061},     // connection refused      -> 8/104
    {ELOOP, 10062},            // loop                    -> 8/100
    {EHOSTDOWN, 10064},        // host down               -> 8/103
    {EHOSTUNREACH, 10065},     // host unreachable        -> 8/106
};

}  // namespace

namespace UError {

Int32 TranslateErrno(int errnoValue) {
  for (const SErrnoRow& row : kErrnoMap)
    if (row.errnoValue == errnoValue) return row.osCode;
  return kErrnoBase + errnoValue;
}

Int32 TranslateResolverError(int eaiValue) {
  switch (eaiValue) {
    case EAI_NONAME:
    case EAI_NODATA:
    case EAI_FAIL:
      return 11001;  // host not found -> 8/101
    case EAI_AGAIN:
      return 11002;  // try again      -> 8/101
    case EAI_MEMORY:
      return 8;  // -> 3/101
    case EAI_SYSTEM:
      return TranslateErrno(errno);
    default:
      return 11003;  // non-recoverable -> 1/1
  }
}

void RaiseOSError(const char* file, Uint32 line) {
  const int saved = errno;  // before anything else can touch it
  RaiseOSCode(TranslateErrno(saved), file, line);
}

Uint32 GetTimeStamp(char* buf, Uint32 max) {
  if (max == 0) return 0;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return 0;
  // The environment's LC_TIME, without touching the process-wide locale.
  locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  char text[128];
  std::size_t n = 0;
  if (loc != static_cast<locale_t>(0)) {
    n = strftime_l(text, sizeof text, "%x %X", &local, loc);
    freelocale(loc);
  } else {
    n = std::strftime(text, sizeof text, "%x %X", &local);
  }
  if (n > max) n = max;
  for (std::size_t i = 0; i < n; ++i) buf[i] = text[i];
  return static_cast<Uint32>(n);
}

}  // namespace UError

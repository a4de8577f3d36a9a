// POSIX half of the settings file replacement: mkstemp beside the target,
// fchmod, write, fsync, rename. rename() within one folder is atomic, so a
// reader sees either the old file or the new one, never a partial one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "foundation/UError.h"
#include "tracker/SettingsFile.h"

namespace {

[[noreturn]] void RaiseErrno(int e, Uint32 line) {
  UError::RaiseOSCode(UError::TranslateErrno(e), "SettingsFile", line);
}

bool WriteAll(int fd, const Uint8* p, Uint32 size) {
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    p += n;
    size -= static_cast<Uint32>(n);
  }
  return true;
}

mode_t DefaultMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void ReplaceSettingsFile(const char* path, const void* data, Uint32 size, Uint32 mode) {
  std::string temp = std::string(path) + ".XXXXXX";
  int fd = ::mkstemp(temp.data());  // created 0600: a secret is never exposed
  if (fd < 0) RaiseErrno(errno, __LINE__);
  const mode_t wanted = mode ? static_cast<mode_t>(mode) : DefaultMode();
  bool ok = ::fchmod(fd, wanted) == 0 && WriteAll(fd, static_cast<const Uint8*>(data), size) &&
            ::fsync(fd) == 0;
  int e = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (ok && ::rename(temp.c_str(), path) != 0) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    RaiseErrno(e, __LINE__);
  }
}

void RemoveSettingsFile(const char* path) {
  if (::unlink(path) != 0 && errno != ENOENT) RaiseErrno(errno, __LINE__);
}

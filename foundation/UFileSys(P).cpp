// Platform half of the file system: base folders, examining items, and the
// descriptor operations (open with sharing locks, positional read/write,
// size, delete).
//
// Invariants: a ref's fd is -1 exactly while it is closed; a failed open or
// create leaves it closed; only plain files are ever opened (a folder or a
// device gives 4/117), so an open can never block on a FIFO. Errors are
// raised with the errno saved before any clean-up call.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "foundation/UError.h"
#include "foundation/UFileSys.h"
#include "foundation/UFileSysRec.h"

namespace {

constexpr const char* kModule = "UFileSys";
constexpr Int32 kAccessDenied = 5;
constexpr Int32 kSharingViolation = 32;
constexpr Int32 kPathNotFound = 3;

std::string gAppFolderOverride;

void StripTrailingSlashes(std::string& s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
}

std::string ParentOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

[[noreturn]] void RaiseErrno(int saved, Uint32 line) {
  UError::RaiseOSCode(UError::TranslateErrno(saved), kModule, line);
}

// A missing file whose folder is missing too is "path not found", as on the
// original platform.
[[noreturn]] void RaiseOpenFailure(int saved, const char* path, Uint32 line) {
  if (saved == ENOENT && !IsFolder(ParentOf(path)))
    UError::RaiseOSCode(kPathNotFound, kModule, line);
  RaiseErrno(saved, line);
}

TFSRef CheckRef(TFSRef ref, Uint32 line) {
  if (ref == nullptr) UError::Raise(errorType_Misc, 2, kModule, line);
  return ref;
}

// Opens path with the given extra flags and permission byte; returns the
// descriptor or raises. Never leaves a descriptor behind on failure.
int OpenWithSharing(const char* path, int createFlags, Uint8 permission, bool truncate) {
  int access;
  switch (permission & 0x03) {
    case UFileSys::kPermWrite:
      access = O_WRONLY;
      break;
    case UFileSys::kPermRead | UFileSys::kPermWrite:
      access = O_RDWR;
      break;
    default:
      access = O_RDONLY;
      break;
  }
  int fd = ::open(path, access | createFlags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) RaiseOpenFailure(errno, path, __LINE__);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int saved = errno;
    ::close(fd);
    RaiseErrno(saved, __LINE__);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    UError::RaiseOSCode(kAccessDenied, kModule, __LINE__);
  }
  // Clear O_NONBLOCK again: it only guarded the open itself.
  int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);

  if (permission & UFileSys::kDenyWrite) {
    const int mode = (permission & UFileSys::kPermWrite) ? LOCK_EX : LOCK_SH;
    if (::flock(fd, mode | LOCK_NB) != 0) {
      int saved = errno;
      ::close(fd);
      if (saved == EWOULDBLOCK) UError::RaiseOSCode(kSharingViolation, kModule, __LINE__);
      RaiseErrno(saved, __LINE__);
    }
  }
  if (truncate && ::ftruncate(fd, 0) != 0) {
    int saved = errno;
    ::close(fd);
    RaiseErrno(saved, __LINE__);
  }
  return fd;
}

}  // namespace

namespace UFileSys::Platform {

std::string BasePath(Int32 base) {
  std::string path;
  if (base == kRootFolder) return "/";
  if (base == kTempFolder) {
    const char* tmp = std::getenv("TMPDIR");
    path = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
  } else if (!gAppFolderOverride.empty()) {
    path = gAppFolderOverride;
  } else {
    char exe[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) UError::RaiseOSError(kModule, __LINE__);
    // The folder is the text before the last slash, cut in the buffer and
    // copied once (editing the string in place makes g++ 12 report overlaps
    // that cannot happen).
    std::size_t folder = static_cast<std::size_t>(n);
    while (folder > 0 && exe[folder - 1] != '/') --folder;
    if (folder > 0) --folder;
    path = folder > 0 ? std::string(exe, folder) : std::string("/");
  }
  StripTrailingSlashes(path);
  return path;
}

Int16 Examine(const char* path) {
  struct stat st;
  if (::stat(path, &st) == 0) {
    if (S_ISDIR(st.st_mode)) return kItemFolder;
    if (S_ISREG(st.st_mode)) return kItemFile;
    return kItemBroken;
  }
  const int saved = errno;
  if (saved == ELOOP) return kItemBroken;
  if (saved != ENOENT && saved != ENOTDIR) RaiseErrno(saved, __LINE__);
  return IsFolder(ParentOf(path)) ? kItemMissing : kItemNoParent;
}

}  // namespace UFileSys::Platform

namespace UFileSys {

void SetAppFolderForTesting(const char* path) {
  gAppFolderOverride = path != nullptr ? path : "";
  StripTrailingSlashes(gAppFolderOverride);
}

bool Exists(TFSRef ref, bool* outIsFolder) {
  if (outIsFolder != nullptr) *outIsFolder = false;
  if (ref == nullptr) return false;
  struct stat st;
  if (::stat(ref->path, &st) != 0) return false;
  if (outIsFolder != nullptr) *outIsFolder = S_ISDIR(st.st_mode);
  return true;
}

void CreateFile(TFSRef ref, Uint32 /*typeCode*/, Uint32 /*creatorCode*/) {
  CheckRef(ref, __LINE__);
  int fd = ::open(ref->path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) RaiseOpenFailure(errno, ref->path, __LINE__);
  ::close(fd);
}

void CreateAndOpen(TFSRef ref, Uint32 /*typeCode*/, Uint32 /*creatorCode*/, Uint32 disposition,
                   Uint8 permission) {
  CheckRef(ref, __LINE__);
  if (ref->fd >= 0) UError::Raise(errorType_Misc, 3, kModule, __LINE__);
  int flags = O_CREAT | O_EXCL;
  bool truncate = false;
  switch (disposition) {
    case kCreateAlways:
      flags = O_CREAT;
      truncate = true;  // only once the sharing lock is held
      break;
    case kOpenExisting:
      flags = 0;
      break;
    case kOpenAlways:
      flags = O_CREAT;
      break;
    default:
      break;
  }
  ref->fd = OpenWithSharing(ref->path, flags, permission, truncate);
}

void Open(TFSRef ref, Uint8 permission) {
  CheckRef(ref, __LINE__);
  if (ref->fd >= 0) UError::Raise(errorType_Misc, 3, kModule, __LINE__);
  ref->fd = OpenWithSharing(ref->path, 0, permission, false);
}

void Close(TFSRef ref) {
  if (ref == nullptr || ref->fd < 0) return;
  ::close(ref->fd);  // also releases the sharing lock
  ref->fd = -1;
}

Uint32 Read(TFSRef ref, Uint32 offset, void* buf, Uint32 size, Uint32 /*options*/) {
  CheckRef(ref, __LINE__);
  if (ref->fd < 0) UError::Raise(errorType_Misc, 3, kModule, __LINE__);
  if (size != 0 && buf == nullptr) UError::Raise(errorType_Misc, 2, kModule, __LINE__);
  Uint32 done = 0;
  while (done < size) {
    ssize_t n = ::pread(ref->fd, static_cast<char*>(buf) + done, size - done,
                        static_cast<off_t>(offset) + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      UError::RaiseOSError(kModule, __LINE__);
    }
    if (n == 0) break;  // end of file
    done += static_cast<Uint32>(n);
  }
  return done;
}

Uint32 Write(TFSRef ref, Uint32 offset, const void* data, Uint32 size, Uint32 /*options*/) {
  CheckRef(ref, __LINE__);
  if (ref->fd < 0) UError::Raise(errorType_Misc, 3, kModule, __LINE__);
  if (size != 0 && data == nullptr) UError::Raise(errorType_Misc, 2, kModule, __LINE__);
  Uint32 done = 0;
  while (done < size) {
    ssize_t n = ::pwrite(ref->fd, static_cast<const char*>(data) + done, size - done,
                         static_cast<off_t>(offset) + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      UError::RaiseOSError(kModule, __LINE__);
    }
    done += static_cast<Uint32>(n);
  }
  return done;
}

Uint32 GetSize(TFSRef ref) {
  CheckRef(ref, __LINE__);
  struct stat st;
  int rc = ref->fd >= 0 ? ::fstat(ref->fd, &st) : ::stat(ref->path, &st);
  if (rc != 0) RaiseOpenFailure(errno, ref->path, __LINE__);
  if (!S_ISREG(st.st_mode)) UError::RaiseOSCode(kAccessDenied, kModule, __LINE__);
  // Sizes are 32-bit here; a larger file reports the largest size.
  return st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<Uint32>(st.st_size);
}

void DeleteFile(TFSRef ref) {
  CheckRef(ref, __LINE__);
  if (ref->fd >= 0) UError::Raise(errorType_FileSys, 116, kModule, __LINE__);
  if (::unlink(ref->path) == 0) return;
  const Int32 code = UError::TranslateErrno(errno);
  if (code == 2 || code == 3 || code == 123 || code == 206) return;  // nothing there to delete
  UError::RaiseOSCode(code, kModule, __LINE__);
}

}  // namespace UFileSys

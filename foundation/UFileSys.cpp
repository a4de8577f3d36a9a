// File references: building full paths under a base folder with the name
// rules (a leading '.' and any '\' or '/' inside a name become '-'; at most
// 248 characters in a name and in the whole path) and applying the New
// options to the kind of item found. Byte access lives in UFileSys(P).cpp.
#include <cstring>
#include <string>

#include "foundation/UError.h"
#include "foundation/UFileSys.h"
#include "foundation/UFileSysRec.h"
#include "foundation/UMemory.h"

namespace {

// Shared by both length checks in Build: the length byte of a name, and the whole path once
// joined. Going past it raises 4/130.
constexpr const char* kModule = "UFileSys";
constexpr Uint32 kMaxPath = 248;

// A '/' is added only when out does not already end in one, so the root "/" plus "a" gives "/a",
// not "//a".
void AppendPart(std::string& out, const char* part, Uint32 length) {
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(part, length);
}

// Folder names of a CR-separated relative path; a CR at either end is
// ignored and separators inside a name become '-'.
std::string ConvertFolderPath(TPString path) {
  // path[0] holds the count and the text starts at path + 1. For example "\rA\rB\r" (count 5)
  // loses both outer CRs, leaving "A\rB", which becomes "A/B".
  Uint32 len = path[0];
  const Uint8* p = path + 1;
  if (len != 0 && p[0] == '\r') {
    ++p;
    --len;
  }
  if (len != 0 && p[len - 1] == '\r') --len;
  std::string out(reinterpret_cast<const char*>(p), len);
  // One pass handles both cases, so a '/' or '\' typed inside a folder name becomes '-'. The only
  // '/' left in the result come from CRs.
  for (char& c : out) {
    if (c == '\\' || c == '/')
      c = '-';
    else if (c == '\r')
      c = '/';
  }
  return out;
}

// The leading '.' is replaced after the separators, so "../x" becomes "-.-x" and stays a single
// name inside its folder.
std::string ConvertName(TPString name) {
  std::string out(reinterpret_cast<const char*>(name + 1), name[0]);
  for (char& c : out)
    if (c == '\\' || c == '/') c = '-';
  if (!out.empty() && out[0] == '.') out[0] = '-';
  return out;
}

// The path copy is allocated first. If allocating the record raises, that copy is disposed before
// rethrowing, so neither block leaks. NewClear zeroes the record, and fd is then set to -1 to mark
// the ref as closed.
TFSRef MakeRecord(const char* path, Uint32 length) {
  char* text = static_cast<char*>(UMemory::New(length + 1));
  std::memcpy(text, path, length);
  text[length] = 0;
  TFSRef ref;
  try {
    ref = static_cast<TFSRef>(UMemory::NewClear(sizeof(SFSRefRec)));
  } catch (...) {
    UMemory::Dispose(static_cast<TPtr>(text));
    throw;
  }
  ref->fd = -1;
  ref->pathLength = length;
  ref->path = text;
  return ref;
}

// Returns true when the options ask for null; raises when they ask for an
// error.
bool ApplyOptions(Int16 kind, Uint32 options) {
  using namespace UFileSys;
  // The order of the tests sets precedence: a missing parent with fsNilIfNoParent gives null
  // before the missing-item tests run, and each Nil option is tested before its Fail option.
  if (kind == kItemNoParent && (options & fsNilIfNoParent)) return true;
  if (kind == kItemNoParent || kind == kItemMissing) {
    if (options & fsNilIfMissing) return true;
    if (options & fsFailIfMissing) {
      // The error follows what the caller wanted: 103 when a file was asked for, 104 when a folder
      // was, and 102 otherwise.
      Int16 id = (options & (fsNilIfNotFile | fsFailIfNotFile))       ? 103
                 : (options & (fsNilIfNotFolder | fsFailIfNotFolder)) ? 104
                                                                      : 102;
      UError::Raise(errorType_FileSys, id, kModule, __LINE__);
    }
    return false;
  }
  // From here the item exists (file, folder or broken), so the exists options apply to every kind,
  // kItemBroken included. A broken item fails both the file test and the folder test.
  if (options & fsNilIfExists) return true;
  if (options & fsFailIfExists) UError::Raise(errorType_FileSys, 115, kModule, __LINE__);
  if ((options & fsNilIfNotFile) && kind != kItemFile) return true;
  if ((options & fsFailIfNotFile) && kind != kItemFile)
    UError::Raise(errorType_FileSys, 124, kModule, __LINE__);
  if ((options & fsNilIfNotFolder) && kind != kItemFolder) return true;
  if ((options & fsFailIfNotFolder) && kind != kItemFolder)
    UError::Raise(errorType_FileSys, 125, kModule, __LINE__);
  return false;
}

// The name length is checked before conversion, which keeps the length, and the full path after
// joining. For example, base "/tmp", path "\rA\rB" and name "f" give "/tmp/A/B/f".
TFSRef Build(std::string full, TPString path, TPString name, Uint32 options, Int16* outKind) {
  std::string folders, leaf;
  const bool hasPath = path != nullptr && path[0] != 0;
  const bool hasName = name != nullptr && name[0] != 0;
  if (hasName) {
    if (name[0] > kMaxPath) UError::Raise(errorType_FileSys, 130, kModule, __LINE__);
    leaf = ConvertName(name);
  }
  if (hasPath) {
    folders = ConvertFolderPath(path);
    AppendPart(full, folders.data(), static_cast<Uint32>(folders.size()));
  }
  if (hasName) AppendPart(full, leaf.data(), static_cast<Uint32>(leaf.size()));
  if (full.size() > kMaxPath) UError::Raise(errorType_FileSys, 130, kModule, __LINE__);

  // The file system is examined only when options or outKind ask for it. Otherwise a ref is made
  // for the path whether or not anything exists there.
  if (options != 0 || outKind != nullptr) {
    Int16 kind = UFileSys::Platform::Examine(full.c_str());
    if (outKind != nullptr) *outKind = kind;
    // outKind is already set at this point, so a caller that gets null can still tell which kind
    // of item was found.
    if (ApplyOptions(kind, options)) return nullptr;
  }
  return MakeRecord(full.data(), static_cast<Uint32>(full.size()));
}

}  // namespace

namespace UFileSys {

TFSRef New(Int32 base, TPString path, TPString name, Uint32 options, Int16* outKind) {
  if (base != kRootFolder && base != kAppFolder && base != kTempFolder && base != kAppFolderToo)
    UError::Raise(errorType_Misc, 2, kModule, __LINE__);
  // BasePath treats every base other than root and temp as the application folder, so
  // kAppFolderToo gives the same path as kAppFolder.
  return Build(Platform::BasePath(base), path, name, options, outKind);
}

TFSRef New(TFSRef baseFolder, TPString path, TPString name, Uint32 options, Int16* outKind) {
  if (baseFolder == nullptr) UError::Raise(errorType_Misc, 2, kModule, __LINE__);
  // Trailing slashes are stripped, but a lone "/" is kept, so AppendPart adds exactly one
  // separator.
  std::string base(baseFolder->path, baseFolder->pathLength);
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return Build(std::move(base), path, name, options, outKind);
}

// The text is used as given: no name rules, no 248 limit and no check that anything exists there.
TFSRef NewFromPath(const char* text, Uint32 length) {
  if (text == nullptr || length == 0) UError::Raise(errorType_Misc, 2, kModule, __LINE__);
  return MakeRecord(text, length);
}

void Dispose(TFSRef ref) {
  if (ref == nullptr) return;
  // Closing first releases the descriptor and its flock lock before the record and its path are
  // freed.
  Close(ref);
  UMemory::Dispose(static_cast<TPtr>(ref->path));
  UMemory::Dispose(static_cast<TPtr>(ref));
}

const char* GetPath(TFSRef ref) {
  if (ref == nullptr) UError::Raise(errorType_Misc, 2, kModule, __LINE__);
  return ref->path;
}

bool IsOpen(TFSRef ref) {
  return ref != nullptr && ref->fd >= 0;
}

}  // namespace UFileSys

// File references and byte access at absolute offsets.
//
// A TFSRef holds a full path (at most 248 characters) and, while open, the
// file descriptor. Paths use '/'; in names given to New a leading '.' and
// every '\' or '/' become '-', so a name never leaves its folder. Base
// folders: kAppFolder = folder of the running executable (overridable for
// tests), kTempFolder = the system temporary folder, kRootFolder = "/".
//
// Sharing: the deny bits of a permission become advisory flock() locks, taken
// without waiting: an open that denies writing takes an exclusive lock when it
// may write itself, a shared one otherwise; an open that denies nothing takes
// none. A conflicting open fails with 4/116 (OS number 32), like a sharing
// violation. Only processes using these routines are held off.
//
// Every operation taking a ref raises 1/2 for null, except Dispose, Close
// and Exists. Open/CreateAndOpen raise 1/3 when already open, Read/Write 1/3
// when not open, DeleteFile 4/116 when open.
#pragma once

#include "foundation/Types.h"

namespace UFileSys {

enum : Int32 { kRootFolder = -1, kAppFolder = -2, kTempFolder = -3, kAppFolderToo = -4 };

enum : Uint32 {
  fsNilIfNoParent = 0x001,
  fsNilIfMissing = 0x002,
  fsNilIfExists = 0x004,
  fsNilIfNotFile = 0x008,
  fsNilIfNotFolder = 0x010,
  fsFailIfMissing = 0x020,
  fsFailIfExists = 0x040,
  fsFailIfNotFile = 0x080,
  fsFailIfNotFolder = 0x100,
  fsResolveAliases = 0x200
};

// Item kinds reported through outKind.
enum : Int16 {
  kItemNoParent = 0,
  kItemMissing = 1,
  kItemFile = 2,
  kItemFolder = 3,
  kItemAliasToFile = 4,
  kItemAliasToFolder = 5,
  kItemBroken = 6  // also: an item that is neither a plain file nor a folder
};

// Permission: low nibble 1 read, 2 write, 3 both, 0 none; high nibble
// 0x00 share all, 0x10 deny read, 0x20 deny write, 0x30 exclusive.
enum : Uint8 { kPermRead = 0x01, kPermWrite = 0x02, kDenyRead = 0x10, kDenyWrite = 0x20 };

// Dispositions of CreateAndOpen; any other value acts as kCreateNew.
enum : Uint32 { kCreateNew = 1, kCreateAlways = 2, kOpenExisting = 3, kOpenAlways = 4 };

// path: length-prefixed, CR separates folder names (may be null);
// name: length-prefixed (may be null). base 0 raises 1/2.
TFSRef New(Int32 base, TPString path, TPString name, Uint32 options, Int16* outKind);
// The same with an existing folder reference as the base.
TFSRef New(TFSRef baseFolder, TPString path, TPString name, Uint32 options, Int16* outKind);
TFSRef NewFromPath(const char* text, Uint32 length);
void Dispose(TFSRef ref);

const char* GetPath(TFSRef ref);  // NUL-terminated; 1/2 for null
bool IsOpen(TFSRef ref);          // false for null
bool Exists(TFSRef ref, bool* outIsFolder);
void CreateFile(TFSRef ref, Uint32 typeCode, Uint32 creatorCode);
void CreateAndOpen(TFSRef ref, Uint32 typeCode, Uint32 creatorCode, Uint32 disposition,
                   Uint8 permission);
void Open(TFSRef ref, Uint8 permission);
void Close(TFSRef ref);
Uint32 Read(TFSRef ref, Uint32 offset, void* buf, Uint32 size, Uint32 options);
Uint32 Write(TFSRef ref, Uint32 offset, const void* data, Uint32 size, Uint32 options);
Uint32 GetSize(TFSRef ref);
void DeleteFile(TFSRef ref);

// Replaces the folder used for kAppFolder (files "beside the executable");
// null restores the executable's own folder. The text is copied.
void SetAppFolderForTesting(const char* path);

}  // namespace UFileSys

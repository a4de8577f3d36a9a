// Heap blocks and handles over the C heap.
//
// A handle is a small record (data, exact logical size, lock count, purge
// marks) kept in a registry of live handles, so an unknown or already
// disposed handle is recognised without touching freed memory. The data
// block is reallocated to exactly the logical size on every change: handles
// have no spare capacity (growth policies belong to the containers).
// Nothing is ever purged on this platform, so IsPurged reports false.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "foundation/UDebug.h"
#include "foundation/UError.h"
#include "foundation/UMemory.h"

// A THdl is used directly as a pointer to this record. data is never null while the handle is
// live, and size is the exact logical size. A nonzero lockCount blocks every resize and disposal.
struct SHandleRec {
  Uint8* data;
  Uint32 size;
  Uint32 lockCount;
  bool purgeable;
  bool purged;
};

namespace {

constexpr const char* kModule = "UMemory";
constexpr Uint8 kNewFill = 0x2B;   // unspecified new bytes: easy to spot
constexpr Uint8 kDeadFill = 0xF3;  // released bytes

// Never destroyed: handles may still be disposed from static destructors.
std::unordered_set<SHandleRec*>& Registry() {
  static auto* live = new std::unordered_set<SHandleRec*>;
  return *live;
}

// The lookup compares the pointer value only and never dereferences h, so a freed handle is caught
// safely.
bool IsKnown(THdl h) {
  return Registry().count(h) != 0;
}

// This is the only test applied to a TPtr: a pointer with either of its low two bits set is
// rejected.
bool IsAligned(const void* p) {
  return (reinterpret_cast<std::uintptr_t>(p) & 3) == 0;
}

// A usable handle or a raise: 1/2 for null, and for an unknown one after the
// alert (its record cannot be trusted).
SHandleRec* Check(THdl h, Uint32 line) {
  if (h == nullptr) UError::Raise(errorType_Misc, 2, kModule, line);
  if (!IsKnown(h)) {
    UDebug::Alert("UMemory - THdl is not valid");
    UError::Raise(errorType_Misc, 2, kModule, line);
  }
  return h;
}

// Lock raises lockCount, and while it is nonzero every size change raises 1/3, so a pointer
// returned by Lock stays valid.
SHandleRec* CheckResizable(THdl h, Uint32 line) {
  SHandleRec* r = Check(h, line);
  if (r->lockCount != 0) {
    UDebug::Alert("UMemory - cannot resize locked handle");
    UError::Raise(errorType_Misc, 3, kModule, line);
  }
  return r;
}

// The Int64 parameter lets callers pass sums such as oldSize + size without wrapping. For example
// 0x7FFFFFFF + 1 exceeds INT32_MAX and raises 3/101.
Uint32 CheckSize(Int64 size, Uint32 line) {
  if (size < 0 || size > INT32_MAX) UError::Raise(errorType_Memory, 101, kModule, line);
  return static_cast<Uint32>(size);
}

// Resizes the data to exactly newSize; new bytes get the fill value. On
// failure the old data stays and 3/101 is raised.
void Resize(SHandleRec* r, Uint32 newSize) {
  // A size of zero asks for 1 byte so that data stays a live block. r is updated only after
  // realloc succeeds, so on failure the old data and size stay intact.
  void* p = std::realloc(r->data, newSize == 0 ? 1 : newSize);
  if (p == nullptr) UError::Raise(errorType_Memory, 101, kModule, __LINE__);
  r->data = static_cast<Uint8*>(p);
  if (newSize > r->size) std::memset(r->data + r->size, kNewFill, newSize - r->size);
  r->size = newSize;
}

// Both blocks are allocated before either is checked, and both are freed on any failure. A throw
// from inserting into the registry is also turned into 3/101.
THdl MakeHandle(Int32 size, bool clear) {
  Uint32 n = CheckSize(size, __LINE__);
  auto* r = static_cast<SHandleRec*>(std::malloc(sizeof(SHandleRec)));
  Uint8* d = static_cast<Uint8*>(std::malloc(n == 0 ? 1 : n));
  if (r == nullptr || d == nullptr) {
    std::free(r);
    std::free(d);
    UError::Raise(errorType_Memory, 101, kModule, __LINE__);
  }
  std::memset(d, clear ? 0 : kNewFill, n);
  *r = SHandleRec{d, n, 0, false, false};
  try {
    Registry().insert(r);
  } catch (...) {
    std::free(d);
    std::free(r);
    UError::Raise(errorType_Memory, 101, kModule, __LINE__);
  }
  return r;
}

}  // namespace

namespace UMemory {

// ---- fixed blocks ----

TPtr New(Uint32 size) {
  // Zero raises 1/2 here, unlike handles, which accept a size of 0.
  if (size == 0) UError::Raise(errorType_Misc, 2, kModule, __LINE__);
  void* p = std::malloc(size);
  if (p == nullptr) UError::Raise(errorType_Memory, 101, kModule, __LINE__);
  std::memset(p, kNewFill, size);
  return p;
}

TPtr New(const void* data, Uint32 size) {
  TPtr p = New(size);
  if (data != nullptr) std::memcpy(p, data, size);
  return p;
}

TPtr NewClear(Uint32 size) {
  if (size == 0) UError::Raise(errorType_Misc, 2, kModule, __LINE__);
  void* p = std::calloc(1, size);
  if (p == nullptr) UError::Raise(errorType_Memory, 101, kModule, __LINE__);
  return p;
}

void Dispose(TPtr p) {
  if (p == nullptr) return;
  if (!IsAligned(p)) {
    UDebug::Alert("UMemory - TPtr is not valid");
    return;
  }
  std::free(p);
}

TPtr Reallocate(TPtr p, Uint32 size) {
  // A null p acts as New, and a size of 0 acts as Dispose and returns null.
  if (p == nullptr) return size == 0 ? nullptr : New(size);
  if (size == 0) {
    Dispose(p);
    return nullptr;
  }
  if (!IsAligned(p)) {
    UDebug::Alert("UMemory - TPtr is not valid");
    UError::Raise(errorType_Misc, 3, kModule, __LINE__);
  }
  void* q = std::realloc(p, size);
  // If realloc fails, p remains valid and still belongs to the caller.
  if (q == nullptr) UError::Raise(errorType_Memory, 101, kModule, __LINE__);
  return q;
}

// ---- handles ----

THdl NewHandle(Int32 size) {
  return MakeHandle(size, false);
}

THdl NewHandle(const void* data, Int32 size) {
  THdl h = MakeHandle(size, false);
  if (data != nullptr && size > 0) std::memcpy(h->data, data, static_cast<Uint32>(size));
  return h;
}

THdl NewHandleClear(Int32 size) {
  return MakeHandle(size, true);
}

// An unknown or locked handle only triggers a debug alert and is left as it is. The record leaves
// the registry before it is freed, so a later call with the stale pointer is seen as unknown.
void Dispose(THdl h) {
  if (h == nullptr) return;
  if (!IsKnown(h)) {
    UDebug::Alert("UMemory - THdl is not valid");
    return;
  }
  if (h->lockCount != 0) {
    UDebug::Alert("UMemory - cannot dispose locked handle!");
    return;
  }
  Registry().erase(h);
  std::memset(h->data, kDeadFill, h->size);
  std::free(h->data);
  std::free(h);
}

Uint32 GetSize(THdl h) {
  return Check(h, __LINE__)->size;
}

void SetSize(THdl h, Int32 size) {
  SHandleRec* r = CheckResizable(h, __LINE__);
  Resize(r, CheckSize(size, __LINE__));
}

// Unlike SetSize, every byte is refilled with kNewFill, so the old contents are discarded, and
// both purge marks are cleared.
void Reallocate(THdl h, Int32 size) {
  SHandleRec* r = CheckResizable(h, __LINE__);
  Uint32 n = CheckSize(size, __LINE__);
  Resize(r, n);
  std::memset(r->data, kNewFill, n);
  r->purgeable = false;
  r->purged = false;
}

void ReallocateClear(THdl h, Int32 size) {
  Reallocate(h, size);
  std::memset(h->data, 0, h->size);
}

// The count has no upper limit, and each Lock must be matched by one Unlock before the handle can
// be resized or disposed.
void* Lock(THdl h) {
  SHandleRec* r = Check(h, __LINE__);
  ++r->lockCount;
  return r->data;
}

void Unlock(THdl h) {
  if (h == nullptr) return;
  if (!IsKnown(h)) {
    UDebug::Alert("UMemory - THdl is not valid");
    return;
  }
  if (h->purged) return;
  if (h->lockCount == 0) {
    UDebug::Alert("UMemory - Unlock() called too many times!");
    return;
  }
  --h->lockCount;
}

Uint32 GetLockCount(THdl h) {
  return (h != nullptr && IsKnown(h)) ? h->lockCount : 0;
}

void Set(THdl h, const void* data, Uint32 size) {
  SHandleRec* r = CheckResizable(h, __LINE__);
  Resize(r, CheckSize(size, __LINE__));
  if (data != nullptr && size != 0) std::memmove(r->data, data, size);
}

// Appending nothing returns before any lock test, so it succeeds even on a locked handle.
void Append(THdl h, const void* data, Uint32 size) {
  SHandleRec* r = Check(h, __LINE__);
  if (size == 0) return;
  Insert(r, r->size, data, size);
}

// An offset past the end is clamped to the end, and the offset actually used is returned. For
// example, size 10 with 4 bytes inserted at 3 resizes to 14 and moves 7 bytes from 3 to 7. A null
// data pointer leaves the gap filled with kNewFill.
Uint32 Insert(THdl h, Uint32 offset, const void* data, Uint32 size) {
  SHandleRec* r = Check(h, __LINE__);
  if (size == 0) return offset;
  CheckResizable(h, __LINE__);
  if (offset > r->size) offset = r->size;
  const Uint32 oldSize = r->size;
  Resize(r, CheckSize(static_cast<Int64>(oldSize) + size, __LINE__));
  std::memmove(r->data + offset + size, r->data + offset, oldSize - offset);
  if (data != nullptr) std::memmove(r->data + offset, data, size);
  return offset;
}

// An offset at or past the end changes nothing and returns the size. The count is clamped to the
// bytes available: size 10, offset 8, size 5 removes 2 and leaves 8.
Uint32 Remove(THdl h, Uint32 offset, Uint32 size) {
  SHandleRec* r = Check(h, __LINE__);
  if (offset >= r->size) return r->size;
  if (size == 0) return offset;
  CheckResizable(h, __LINE__);
  if (size > r->size - offset) size = r->size - offset;
  const Uint32 tail = r->size - offset - size;
  std::memmove(r->data + offset, r->data + offset + size, tail);
  Resize(r, r->size - size);
  return offset;
}

Uint32 Replace(THdl h, Uint32 offset, Uint32 oldSize, const void* data, Uint32 newSize) {
  SHandleRec* r = CheckResizable(h, __LINE__);
  if (offset > r->size) offset = r->size;
  if (oldSize > r->size - offset) oldSize = r->size - offset;
  const Uint32 tail = r->size - offset - oldSize;
  // Growing resizes before moving the tail, and shrinking moves the tail before resizing, so the
  // tail is never cut off. For example, size 10, offset 2, old 3, new 5: the tail is 5 bytes, the
  // handle grows to 12, and the tail moves from 5 to 7.
  if (newSize > oldSize) {
    Resize(r, CheckSize(static_cast<Int64>(r->size) + (newSize - oldSize), __LINE__));
    std::memmove(r->data + offset + newSize, r->data + offset + oldSize, tail);
  } else if (newSize < oldSize) {
    std::memmove(r->data + offset + newSize, r->data + offset + oldSize, tail);
    Resize(r, r->size - (oldSize - newSize));
  }
  if (data != nullptr && newSize != 0) std::memmove(r->data + offset, data, newSize);
  return offset;
}

Uint32 Read(THdl h, Uint32 offset, void* buf, Uint32 size) {
  // A null handle reads nothing instead of raising. The count is clamped to the bytes after
  // offset.
  if (h == nullptr) return 0;
  SHandleRec* r = Check(h, __LINE__);
  if (offset >= r->size) return 0;
  Uint32 n = r->size - offset < size ? r->size - offset : size;
  if (n != 0) std::memcpy(buf, r->data + offset, n);
  return n;
}

Uint32 ReadLong(THdl h, Uint32 offset) {
  if (h == nullptr) return 0;
  SHandleRec* r = Check(h, __LINE__);
  // The 64-bit sum keeps offsets near 0xFFFFFFFF from wrapping. Fewer than 4 bytes gives 0, which
  // looks the same as a stored zero. The value is read in host byte order.
  if (static_cast<Uint64>(offset) + 4 > r->size) return 0;
  Uint32 v;
  std::memcpy(&v, r->data + offset, 4);
  return v;
}

void SetPurgeable(THdl h) {
  Check(h, __LINE__)->purgeable = true;
}

// Reading the state clears both marks, so a second call reports false.
bool IsPurged(THdl h) {
  SHandleRec* r = Check(h, __LINE__);
  bool purged = r->purged;
  r->purgeable = false;
  r->purged = false;
  return purged;
}

}  // namespace UMemory

// CMyServerStore: arena of server records plus an index of offsets.
// Plain malloc/realloc here rather than UMemory handles: the arena's unused
// capacity must stay untouched (so it is not resident), and handles are
// resized to the exact byte and filled.
#include "tracker/ServerStore.h"

#include <cstdlib>
#include <cstring>

#include "foundation/UError.h"

namespace {

constexpr Uint32 kIndexStep = 256;          // entries; the registry's historic growth step
constexpr Uint32 kMinArena = 4096;          // first arena allocation
constexpr Uint32 kCompactThreshold = 4096;  // garbage below this is never worth a copy
constexpr Uint32 kMaxArena = 0xF0000000u;   // offsets are 32-bit

[[noreturn]] void RaiseNoMemory() {
  UError::Raise(errorType_Memory, 101, "CMyServerStore", __LINE__);
}

Uint32 StoredSize(const SMyServerInfo* rec) {
  const Uint8* name = rec->Name();
  return SMyServerInfo::SizeFor(name[0], name[1 + name[0]]);
}

}  // namespace

CMyServerStore::CMyServerStore() = default;

CMyServerStore::~CMyServerStore() {
  std::free(mArena);
  std::free(mIndex);
}

void CMyServerStore::Reserve(Uint32 recordSize) {
  if (mCount + 2 > mIndexCapacity) {
    Uint32 capacity = mIndexCapacity + kIndexStep;
    while (mCount + 2 > capacity) capacity += kIndexStep;
    void* grown = std::realloc(mIndex, Uint64(capacity) * sizeof(Uint32));
    if (!grown) RaiseNoMemory();
    mIndex = static_cast<Uint32*>(grown);
    mIndexCapacity = capacity;
  }
  if (mArenaCapacity - mArenaUsed >= recordSize) return;
  Uint32 live = mArenaUsed - mGarbage;
  if (mGarbage > kCompactThreshold && mGarbage > live / 4) {
    Compact();
    if (mArenaCapacity - mArenaUsed >= recordSize) return;
  }
  Uint64 want = Uint64(mArenaUsed) + recordSize;
  Uint64 capacity = mArenaCapacity < kMinArena ? kMinArena : mArenaCapacity;
  while (capacity < want) capacity += capacity / 2;
  if (capacity > kMaxArena) capacity = want;
  if (capacity > kMaxArena) RaiseNoMemory();
  void* grown = std::realloc(mArena, capacity);
  if (!grown) RaiseNoMemory();
  mArena = static_cast<Uint8*>(grown);
  mArenaCapacity = static_cast<Uint32>(capacity);
}

void CMyServerStore::WriteRecord(Uint32 offset, const SMyServerInfo& fixed, TPString name,
                                 TPString description) {
  SMyServerInfo* rec = reinterpret_cast<SMyServerInfo*>(mArena + offset);
  rec->mKey = fixed.mKey;
  rec->mLastSeen = fixed.mLastSeen;
  rec->mIP = fixed.mIP;
  rec->mServerID = fixed.mServerID;
  rec->mPort = fixed.mPort;
  rec->mUsers = fixed.mUsers;
  rec->mReserved = fixed.mReserved;
  Uint8* p = rec->Name();
  std::memmove(p, name, 1u + name[0]);
  p += 1u + name[0];
  std::memmove(p, description, 1u + description[0]);
  p += 1u + description[0];
  Uint8* end = mArena + offset + SMyServerInfo::SizeFor(name[0], description[0]);
  while (p < end) *p++ = 0;
}

SMyServerInfo* CMyServerStore::InsertAt(Uint32 pos, const SMyServerInfo& fixed, TPString name,
                                        TPString description) {
  Uint32 size = SMyServerInfo::SizeFor(name[0], description[0]);
  if (mCount + 1 > mIndexCapacity || mArenaCapacity - mArenaUsed < size) Reserve(size);
  Uint32 offset = mArenaUsed;
  WriteRecord(offset, fixed, name, description);
  mArenaUsed += size;
  if (pos > mCount) pos = mCount;
  std::memmove(mIndex + pos + 1, mIndex + pos, (mCount - pos) * sizeof(Uint32));
  mIndex[pos] = offset;
  ++mCount;
  return GetAt(pos);
}

SMyServerInfo* CMyServerStore::RewriteAt(Uint32 pos, const SMyServerInfo& fixed, TPString name,
                                         TPString description) {
  // The strings may point into the arena (a rename keeping its description),
  // which a rewrite in place or a growth would overwrite or move: copy first.
  Uint8 text[512];
  std::memcpy(text, name, 1u + name[0]);
  std::memcpy(text + 256, description, 1u + description[0]);
  Uint32 size = SMyServerInfo::SizeFor(text[0], text[256]);
  Uint32 oldSize = StoredSize(GetAt(pos));
  if (size == oldSize) {
    WriteRecord(mIndex[pos], fixed, text, text + 256);
    return GetAt(pos);
  }
  if (mArenaCapacity - mArenaUsed < size) Reserve(size);
  Uint32 offset = mArenaUsed;
  WriteRecord(offset, fixed, text, text + 256);
  mArenaUsed += size;
  mIndex[pos] = offset;
  mGarbage += oldSize;
  Uint32 live = mArenaUsed - mGarbage;
  if (mGarbage > kCompactThreshold && mGarbage > live / 4) Compact();
  return GetAt(pos);
}

void CMyServerStore::RemoveAt(Uint32 pos) {
  if (pos >= mCount) return;
  mGarbage += StoredSize(GetAt(pos));
  std::memmove(mIndex + pos, mIndex + pos + 1, (mCount - pos - 1) * sizeof(Uint32));
  --mCount;
  if (mCount == 0) {
    // Nothing live: start the arena over without copying.
    mArenaUsed = 0;
    mGarbage = 0;
    return;
  }
  Uint32 live = mArenaUsed - mGarbage;
  if (mGarbage > kCompactThreshold && mGarbage > live / 4) Compact();
  // After a mass expiry the index gives back what it no longer needs.
  if (mIndexCapacity > 4 * kIndexStep && mCount < mIndexCapacity / 2) {
    Uint32 capacity = ((mCount + mCount / 4) / kIndexStep + 1) * kIndexStep;
    if (void* shrunk = std::realloc(mIndex, Uint64(capacity) * sizeof(Uint32))) {
      mIndex = static_cast<Uint32*>(shrunk);
      mIndexCapacity = capacity;
    }
  }
}

void CMyServerStore::Move(Uint32 from, Uint32 to) {
  if (from >= mCount || to >= mCount || from == to) return;
  Uint32 offset = mIndex[from];
  if (from < to) {
    std::memmove(mIndex + from, mIndex + from + 1, (to - from) * sizeof(Uint32));
  } else {
    std::memmove(mIndex + to + 1, mIndex + to, (from - to) * sizeof(Uint32));
  }
  mIndex[to] = offset;
}

void CMyServerStore::Clear() {
  std::free(mArena);
  std::free(mIndex);
  mArena = nullptr;
  mIndex = nullptr;
  mArenaUsed = mArenaCapacity = mGarbage = 0;
  mCount = mIndexCapacity = 0;
}

// Copies the live records, in index order, into a new arena with an eighth of
// headroom. A failed allocation leaves everything as it was: compaction is
// only an economy.
void CMyServerStore::Compact() {
  Uint32 live = mArenaUsed - mGarbage;
  Uint64 capacity = Uint64(live) + live / 8;
  if (capacity < kMinArena) capacity = kMinArena;
  Uint8* fresh = static_cast<Uint8*>(std::malloc(capacity));
  if (!fresh) return;
  Uint32 used = 0;
  for (Uint32 i = 0; i < mCount; ++i) {
    Uint32 size = StoredSize(GetAt(i));
    std::memcpy(fresh + used, mArena + mIndex[i], size);
    mIndex[i] = used;
    used += size;
  }
  std::free(mArena);
  mArena = fresh;
  mArenaUsed = used;
  mArenaCapacity = static_cast<Uint32>(capacity);
  mGarbage = 0;
}

Uint64 CMyServerStore::GetHeldBytes() const {
  return Uint64(mArenaCapacity) + Uint64(mIndexCapacity) * sizeof(Uint32);
}

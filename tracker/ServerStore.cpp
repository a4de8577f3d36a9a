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
constexpr Uint32 kMinAddresses = 1024;      // slots of the first address table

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
  std::free(mAddresses);
}

Uint32 CMyServerStore::SlotOf(Uint32 ip, Uint16 port) const {
  Uint32 h = ip * 0x9E3779B1u ^ (Uint32(port) * 0x85EBCA77u);
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 13;
  return static_cast<Uint32>((Uint64(h) * mAddressCapacity) >> 32);
}

Uint32 CMyServerStore::NextSlot(Uint32 slot) const {
  return slot + 1 == mAddressCapacity ? 0 : slot + 1;
}

bool CMyServerStore::ResizeAddresses(Uint32 slots) {
  void* table = std::calloc(slots, sizeof(Uint32));
  if (!table) return false;
  std::free(mAddresses);
  mAddresses = static_cast<Uint32*>(table);
  mAddressCapacity = slots;
  RebuildAddresses();
  return true;
}

void CMyServerStore::AddAddress(Uint32 offset) {
  const SMyServerInfo* rec = reinterpret_cast<const SMyServerInfo*>(mArena + offset);
  Uint32 slot = SlotOf(rec->mIP, rec->mPort);
  while (mAddresses[slot] != 0) slot = NextSlot(slot);
  mAddresses[slot] = offset / 4 + 1;
}

// Backward-shift deletion: later members of the probe run move up into the
// hole when their home slot allows it, so no tombstones are needed.
void CMyServerStore::RemoveAddress(Uint32 offset) {
  const SMyServerInfo* rec = reinterpret_cast<const SMyServerInfo*>(mArena + offset);
  const Uint32 value = offset / 4 + 1;
  Uint32 hole = SlotOf(rec->mIP, rec->mPort);
  while (mAddresses[hole] != value) {
    if (mAddresses[hole] == 0) return;  // not there: nothing to do
    hole = NextSlot(hole);
  }
  auto distance = [this](Uint32 from, Uint32 to) {
    return to >= from ? to - from : to + mAddressCapacity - from;
  };
  for (Uint32 next = NextSlot(hole); mAddresses[next] != 0; next = NextSlot(next)) {
    const SMyServerInfo* other =
        reinterpret_cast<const SMyServerInfo*>(mArena + (mAddresses[next] - 1) * 4);
    Uint32 home = SlotOf(other->mIP, other->mPort);
    // Movable when home does not lie cyclically in (hole, next].
    if (distance(home, next) >= distance(hole, next)) {
      mAddresses[hole] = mAddresses[next];
      hole = next;
    }
  }
  mAddresses[hole] = 0;
}

void CMyServerStore::RebuildAddresses() {
  if (!mAddresses) return;
  std::memset(mAddresses, 0, Uint64(mAddressCapacity) * sizeof(Uint32));
  for (Uint32 i = 0; i < mCount; ++i) AddAddress(mIndex[i]);
}

bool CMyServerStore::FindByAddress(Uint32 ip, Uint16 port, Uint32* outPos) const {
  *outPos = 0;
  if (!mAddresses) return false;
  Uint32 matches[8];
  Uint32 found = 0;
  bool more = false;
  for (Uint32 slot = SlotOf(ip, port); mAddresses[slot] != 0; slot = NextSlot(slot)) {
    Uint32 offset = (mAddresses[slot] - 1) * 4;
    const SMyServerInfo* rec = reinterpret_cast<const SMyServerInfo*>(mArena + offset);
    if (rec->mIP != ip || rec->mPort != port) continue;
    if (found < 8) {
      matches[found++] = offset;
    } else {
      more = true;
    }
  }
  if (found == 0) return false;
  // Positions are not stored: find the first index entry that is a match
  // (a rename is rare, so this scan is too).
  for (Uint32 pos = 0; pos < mCount; ++pos) {
    const Uint32 offset = mIndex[pos];
    bool hit = false;
    if (more) {
      const SMyServerInfo* rec = GetAt(pos);
      hit = rec->mIP == ip && rec->mPort == port;
    } else {
      for (Uint32 m = 0; m < found && !hit; ++m) hit = matches[m] == offset;
    }
    if (hit) {
      *outPos = pos;
      return true;
    }
  }
  return false;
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
  if (AddressesFull(mCount + 1)) {
    Uint64 slots = mAddresses ? Uint64(mAddressCapacity) * 3 / 2 : kMinAddresses;
    if (slots > 0xFFFFFFFFu || !ResizeAddresses(static_cast<Uint32>(slots))) RaiseNoMemory();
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
  ++mGeneration;
  Uint32 size = SMyServerInfo::SizeFor(name[0], description[0]);
  if (mCount + 1 > mIndexCapacity || mArenaCapacity - mArenaUsed < size ||
      AddressesFull(mCount + 1))
    Reserve(size);
  Uint32 offset = mArenaUsed;
  WriteRecord(offset, fixed, name, description);
  mArenaUsed += size;
  if (pos > mCount) pos = mCount;
  std::memmove(mIndex + pos + 1, mIndex + pos, (mCount - pos) * sizeof(Uint32));
  mIndex[pos] = offset;
  ++mCount;
  AddAddress(offset);
  return GetAt(pos);
}

SMyServerInfo* CMyServerStore::RewriteAt(Uint32 pos, const SMyServerInfo& fixed, TPString name,
                                         TPString description) {
  ++mGeneration;
  // The strings may point into the arena (a rename keeping its description),
  // which a rewrite in place or a growth would overwrite or move: copy first.
  Uint8 text[512];
  std::memcpy(text, name, 1u + name[0]);
  std::memcpy(text + 256, description, 1u + description[0]);
  Uint32 size = SMyServerInfo::SizeFor(text[0], text[256]);
  Uint32 oldSize = StoredSize(GetAt(pos));
  if (size == oldSize) {
    RemoveAddress(mIndex[pos]);
    WriteRecord(mIndex[pos], fixed, text, text + 256);
    AddAddress(mIndex[pos]);
    return GetAt(pos);
  }
  if (mArenaCapacity - mArenaUsed < size) Reserve(size);  // may move the old record
  RemoveAddress(mIndex[pos]);
  Uint32 offset = mArenaUsed;
  WriteRecord(offset, fixed, text, text + 256);
  mArenaUsed += size;
  mIndex[pos] = offset;
  AddAddress(offset);
  mGarbage += oldSize;
  Uint32 live = mArenaUsed - mGarbage;
  if (mGarbage > kCompactThreshold && mGarbage > live / 4) Compact();
  return GetAt(pos);
}

void CMyServerStore::RemoveAt(Uint32 pos) {
  if (pos >= mCount) return;
  ++mGeneration;
  mGarbage += StoredSize(GetAt(pos));
  RemoveAddress(mIndex[pos]);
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
  // Likewise the address table, down to half full (a failure only costs room).
  if (mAddressCapacity > kMinAddresses && Uint64(mCount) * 4 < mAddressCapacity) {
    Uint32 slots = mCount * 2 > kMinAddresses ? mCount * 2 : kMinAddresses;
    ResizeAddresses(slots);
  }
}

void CMyServerStore::Move(Uint32 from, Uint32 to) {
  if (from >= mCount || to >= mCount || from == to) return;
  ++mGeneration;
  Uint32 offset = mIndex[from];
  if (from < to) {
    std::memmove(mIndex + from, mIndex + from + 1, (to - from) * sizeof(Uint32));
  } else {
    std::memmove(mIndex + to + 1, mIndex + to, (from - to) * sizeof(Uint32));
  }
  mIndex[to] = offset;
}

void CMyServerStore::Clear() {
  ++mGeneration;
  std::free(mArena);
  std::free(mIndex);
  std::free(mAddresses);
  mArena = nullptr;
  mIndex = nullptr;
  mAddresses = nullptr;
  mAddressCapacity = 0;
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
  RebuildAddresses();
}

Uint64 CMyServerStore::GetHeldBytes() const {
  return Uint64(mArenaCapacity) + Uint64(mIndexCapacity) * sizeof(Uint32) +
         Uint64(mAddressCapacity) * sizeof(Uint32);
}

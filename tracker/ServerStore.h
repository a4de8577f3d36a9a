// CMyServerStore: the registry's storage. Server records of variable length
// live back to back in one arena; a separate index of 32-bit arena offsets
// gives their order (the registry keeps it sorted by key).
//
// Invariants: every index entry names a live record; a record's offset is a
// multiple of 4; bytes of freed or outgrown records are counted as garbage
// and the arena is compacted (records copied in index order) once garbage
// exceeds a quarter of the live bytes; the index shrinks when less than half
// of it is used. Held memory thus stays within about 1.25 times the
// records, plus growth headroom and a few bytes of index per server.
// An address table (open addressing, linear probing, 32-bit slots holding
// offset / 4 + 1, 0 = empty) finds records by address and port without a
// scan; it names exactly the live records, is rebuilt when compaction moves
// them, grows by half when more than three quarters full and shrinks when
// less than a quarter full, so it costs about 4 to 8 bytes per server.
// Every operation that may allocate comes in two halves: Reserve (may raise
// 3/101, changes nothing visible) and the change itself (cannot fail once the
// room was reserved). Records move when the arena is compacted or grows:
// pointers from GetAt are valid only until the next change.
#pragma once

#include "foundation/Types.h"

// One listed server. The name (length byte + 1..255 characters) and the
// description (length byte + 0..255 characters) follow the fixed fields.
struct SMyServerInfo {
  Uint32 mKey;       // CRC-32/MPEG-2 of the name's characters
  Uint32 mLastSeen;  // uptime seconds of the last accepted announcement
  Uint32 mIP;        // octets in network order
  Uint32 mServerID;
  Uint16 mPort;  // host order
  Uint16 mUsers;
  Uint16 mReserved;

  // Offset of the name after the fixed fields (the struct's own size includes
  // tail padding that the name may use).
  static constexpr Uint32 kFixedSize = 22;

  Uint8* Name() { return reinterpret_cast<Uint8*>(this) + kFixedSize; }
  const Uint8* Name() const { return reinterpret_cast<const Uint8*>(this) + kFixedSize; }
  const Uint8* Description() const { return Name() + 1 + Name()[0]; }
  // Bytes of the record as stored, padding to 4 included.
  static Uint32 SizeFor(Uint32 nameLength, Uint32 descriptionLength) {
    return (kFixedSize + 2 + nameLength + descriptionLength + 3) & ~Uint32(3);
  }
};

class CMyServerStore {
 public:
  CMyServerStore();
  ~CMyServerStore();
  CMyServerStore(const CMyServerStore&) = delete;
  CMyServerStore& operator=(const CMyServerStore&) = delete;

  Uint32 GetCount() const { return mCount; }
  // 0-based position; no range check (callers loop below GetCount).
  SMyServerInfo* GetAt(Uint32 pos) {
    return reinterpret_cast<SMyServerInfo*>(mArena + mIndex[pos]);
  }
  const SMyServerInfo* GetAt(Uint32 pos) const {
    return reinterpret_cast<const SMyServerInfo*>(mArena + mIndex[pos]);
  }

  // Makes sure one more index slot (and two spare, as the registry has always
  // kept) and one record of recordSize bytes fit without allocating.
  // Raises 3/101 when memory runs out; nothing changes then.
  void Reserve(Uint32 recordSize);

  // Inserts a record at pos (later entries move up) with the given fixed
  // fields and strings (length-prefixed); needs a prior Reserve.
  SMyServerInfo* InsertAt(Uint32 pos, const SMyServerInfo& fixed, TPString name,
                          TPString description);
  // Replaces the record at pos by one with the given fields and strings, in
  // place when the stored size is the same; needs a prior Reserve.
  SMyServerInfo* RewriteAt(Uint32 pos, const SMyServerInfo& fixed, TPString name,
                           TPString description);
  void RemoveAt(Uint32 pos);
  // Takes the entry out of position from and puts it at position to (to is
  // counted after the removal).
  void Move(Uint32 from, Uint32 to);
  void Clear();

  // The lowest position whose record has this address and port.
  bool FindByAddress(Uint32 ip, Uint16 port, Uint32* outPos) const;

  // Bytes held: arena, index and address table capacity (benches, tests).
  Uint64 GetHeldBytes() const;
  // Changes whenever the listed content or order may have changed (insert,
  // rewrite, removal, move, clear); compaction keeps it. Lets a reader keep
  // something derived from the records until it goes stale.
  Uint64 GetGeneration() const { return mGeneration; }
  Uint32 GetGarbageBytes() const { return mGarbage; }

 private:
  void Compact();
  Uint32 SlotOf(Uint32 ip, Uint16 port) const;
  Uint32 NextSlot(Uint32 slot) const;
  bool AddressesFull(Uint32 count) const {
    return Uint64(count) * 4 > Uint64(mAddressCapacity) * 3;
  }
  bool ResizeAddresses(Uint32 slots);  // false (nothing changed) when out of memory
  void AddAddress(Uint32 offset);
  void RemoveAddress(Uint32 offset);
  void RebuildAddresses();
  void WriteRecord(Uint32 offset, const SMyServerInfo& fixed, TPString name, TPString description);

  Uint8* mArena = nullptr;
  Uint32 mArenaUsed = 0;
  Uint32 mArenaCapacity = 0;
  Uint32 mGarbage = 0;  // bytes in the arena that no index entry names
  Uint32* mIndex = nullptr;
  Uint32 mCount = 0;
  Uint32 mIndexCapacity = 0;
  Uint64 mGeneration = 0;
  Uint32* mAddresses = nullptr;  // null while the capacity is 0
  Uint32 mAddressCapacity = 0;
};

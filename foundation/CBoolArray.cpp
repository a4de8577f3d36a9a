// Packed bit array over a UMemory handle. Bits are moved one by one,
// backwards when the destination lies after the source, so overlapping
// moves are safe. Bits at or beyond the count are never read.
#include "foundation/CBoolArray.h"

#include "foundation/UDebug.h"
#include "foundation/UError.h"
#include "foundation/UMemory.h"

namespace {

// Stores a 1-based array of booleans packed eight to a byte in a relocatable memory handle. Every
// bit access locks the handle through CLockedBits, which unlocks it on scope exit, including when
// a raise unwinds. Insert and remove resize the handle and shift the tail bit by bit with Move.
// MoveItems and SwapItems handle only a single item. Out-of-range indexes are clamped on insertion
// and ignored everywhere else.
constexpr const char* kModule = "CBoolArray";

// Scoped lock: the handle cannot move while bits are touched.
class CLockedBits {
 public:
  explicit CLockedBits(THdl h) : mHdl(h), mBytes(static_cast<Uint8*>(UMemory::Lock(h))) {}
  ~CLockedBits() { UMemory::Unlock(mHdl); }
  CLockedBits(const CLockedBits&) = delete;
  CLockedBits& operator=(const CLockedBits&) = delete;
  // Item i lives at bit (i-1)%8 of byte (i-1)/8, so item 10 is bit 1 of byte 1.
  bool Get(Uint32 i) const { return (mBytes[(i - 1) / 8] >> ((i - 1) % 8)) & 1; }
  void Set(Uint32 i, bool v) {
    Uint8& b = mBytes[(i - 1) / 8];
    const Uint8 mask = static_cast<Uint8>(1u << ((i - 1) % 8));
    b = v ? static_cast<Uint8>(b | mask) : static_cast<Uint8>(b & ~mask);
  }
  // Copies n bits from index from to index to (1-based), overlap-safe.
  void Move(Uint32 to, Uint32 from, Uint32 n) {
    // Moving right copies from the high end so that no source bit is overwritten before it is
    // read; moving left walks upward for the same reason.
    if (to > from)
      for (Uint32 k = n; k > 0; --k) Set(to + k - 1, Get(from + k - 1));
    else
      for (Uint32 k = 0; k < n; ++k) Set(to + k, Get(from + k));
  }

 private:
  THdl mHdl;
  Uint8* mBytes;
};

}  // namespace

CBoolArray::~CBoolArray() {
  Clear();
}

Uint32 CBoolArray::InsertItems(Uint32 index, Uint32 n, bool value) {
  if (index == 0) index = 1;
  if (index > mCount) index = mCount + 1;
  if (n == 0) return index;
  // The limit keeps the count, and the byte size derived from it, well inside the Int32 that
  // UMemory takes.
  if (static_cast<Uint64>(mCount) + n > 0x7FFFFFF0u)
    UError::Raise(errorType_Memory, 101, kModule, __LINE__);
  // Example: 10 items need 10/8+1 = 2 bytes, and 16 items need 3, which is one byte more than
  // strictly needed.
  const Uint32 byteCount = (mCount + n) / 8 + 1;
  if (mBits == nullptr) {
    mBits = UMemory::NewHandleClear(static_cast<Int32>(byteCount));
    mByteCount = byteCount;
  } else if (mByteCount < byteCount) {
    UMemory::SetSize(mBits, static_cast<Int32>(byteCount));
    mByteCount = byteCount;
  }
  CLockedBits bits(mBits);
  // Shifts the items from index to the end up by n. When appending, index is mCount+1, so the
  // count to move is 0 and nothing shifts.
  bits.Move(index + n, index, mCount - index + 1);
  for (Uint32 i = index; i < index + n; ++i) bits.Set(i, value);
  mCount += n;
  return index;
}

void CBoolArray::RemoveItems(Uint32 index, Uint32 n) {
  if (index == 0) index = 1;
  if (index > mCount || n == 0) return;
  // Clamps n so the removal stops at the last item: removing 10 from index 3 of 5 removes 3 items.
  if (n > mCount - index + 1) n = mCount - index + 1;
  if (n >= mCount) {
    Clear();
    return;
  }
  {
    // The inner scope unlocks the handle before SetSize resizes it.
    CLockedBits bits(mBits);
    bits.Move(index, index + n, mCount - index - n + 1);
  }
  mCount -= n;
  // Resizes whenever the needed size differs, which keeps mByteCount equal to count/8+1.
  const Uint32 byteCount = mCount / 8 + 1;
  if (byteCount != mByteCount) {
    UMemory::SetSize(mBits, static_cast<Int32>(byteCount));
    mByteCount = byteCount;
  }
}

bool CBoolArray::GetItem(Uint32 index) const {
  if (index == 0 || index > mCount) return false;
  return CLockedBits(mBits).Get(index);
}

void CBoolArray::SetItem(Uint32 index, bool value) {
  if (index == 0 || index > mCount) return;
  CLockedBits(mBits).Set(index, value);
}

Uint32 CBoolArray::GetFirstTrue() const {
  if (mCount == 0) return 0;
  CLockedBits bits(mBits);
  for (Uint32 i = 1; i <= mCount; ++i)
    if (bits.Get(i)) return i;
  return 0;
}

Uint32 CBoolArray::GetLastTrue() const {
  if (mCount == 0) return 0;
  CLockedBits bits(mBits);
  // The loop ends when i reaches 0, and the i >= 1 test stops it before any unsigned wrap.
  for (Uint32 i = mCount; i >= 1; --i)
    if (bits.Get(i)) return i;
  return 0;
}

void CBoolArray::MoveItems(Uint32 toIndex, Uint32 fromIndex, Uint32 n) {
  if (n == 0 || toIndex == 0 || fromIndex == 0 || toIndex > mCount || fromIndex > mCount) return;
  if (toIndex == fromIndex) return;
  // A multi-item move is alerted and then raised as Misc 4, whereas SwapItems only alerts and
  // returns.
  if (n != 1) {
    UDebug::Alert("CBoolArray - MoveItems() can not yet move multiple items");
    UError::Raise(errorType_Misc, 4, kModule, __LINE__);
  }
  CLockedBits bits(mBits);
  const bool moved = bits.Get(fromIndex);
  // Moving item 2 to 5 shifts items 3..5 down to 2..4 and then stores the saved bit at 5. Moving 5
  // to 2 shifts 2..4 up to 3..5 instead.
  if (fromIndex < toIndex)
    bits.Move(fromIndex, fromIndex + 1, toIndex - fromIndex);
  else
    bits.Move(toIndex + 1, toIndex, fromIndex - toIndex);
  bits.Set(toIndex, moved);
}

void CBoolArray::SwapItems(Uint32 index1, Uint32 index2, Uint32 n) {
  if (n == 0) return;
  if (n != 1) {
    UDebug::Alert("CBoolArray - SwapItems() can not yet swap multiple items");
    return;
  }
  if (index1 == 0 || index2 == 0 || index1 > mCount || index2 > mCount) return;
  CLockedBits bits(mBits);
  const bool a = bits.Get(index1);
  bits.Set(index1, bits.Get(index2));
  bits.Set(index2, a);
}

void CBoolArray::Clear() {
  // Shared by the destructor and by full removal; it zeroes every counter, so the next insert
  // allocates a new handle.
  UMemory::Dispose(mBits);
  mBits = nullptr;
  mByteCount = 0;
  mCount = 0;
}

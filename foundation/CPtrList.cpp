// Growable pointer array. Growth happens before storing, so a failed growth
// (3/101 from UMemory) leaves the list unchanged; a failed shrink is ignored
// and the list keeps its larger array.
#include "foundation/CPtrList.h"

#include "foundation/UError.h"
#include "foundation/UMemory.h"

namespace {
// Keeps a 1-based list of non-null pointers in a plain UMemory block that grows before each store
// and shrinks once removals leave it sparse. Insert shifts later items up one slot, and removal
// shifts them down and then may shrink the block. Lookup is a linear scan comparing pointer
// values.
constexpr const char* kModule = "CPtrList";
constexpr Uint32 kFirstCapacity = 8;
constexpr Uint32 kMaxSpare = 32;
}  // namespace

CPtrList::~CPtrList() {
  Clear();
}

void CPtrList::Grow() {
  // Starting from 8, (8+15)&~7 gives 16, then 24, then 32, so each step adds eight slots.
  const Uint32 capacity = mCapacity == 0 ? kFirstCapacity : ((mCapacity + 15) & ~Uint32(7));
  // The byte size has to fit the Uint32 that UMemory takes.
  if (static_cast<Uint64>(capacity) * sizeof(void*) > 0xFFFFFFFFu)
    UError::Raise(errorType_Memory, 101, kModule, __LINE__);
  const Uint32 bytes = static_cast<Uint32>(capacity * sizeof(void*));
  mItems = static_cast<void**>(mItems == nullptr ? UMemory::New(bytes)
                                                 : UMemory::Reallocate(mItems, bytes));
  mCapacity = capacity;
}

void CPtrList::ShrinkIfSparse() {
  if (mCapacity - mCount <= kMaxSpare) return;
  // Example: 40 slots holding 5 items (35 spare) shrink to (5+3)&~3 = 8 slots, and 0 items shrink
  // to 0.
  const Uint32 capacity = (mCount + 3) & ~Uint32(3);
  try {
    mItems = static_cast<void**>(
        UMemory::Reallocate(mItems, static_cast<Uint32>(capacity * sizeof(void*))));
    mCapacity = capacity;  // 0 released the array and gave null
  } catch (...) {
  }
}

Uint32 CPtrList::AddItem(void* item) {
  return InsertItem(mCount + 1, item);
}

Uint32 CPtrList::InsertItem(Uint32 index, void* item) {
  if (item == nullptr) UError::Raise(errorType_Misc, 2, kModule, __LINE__);
  if (index == 0) index = 1;
  if (index > mCount) index = mCount + 1;
  if (mCount == mCapacity) Grow();
  // i stops as soon as it drops below index, which is at least 1, so the unsigned counter never
  // wraps.
  for (Uint32 i = mCount; i >= index; --i) mItems[i] = mItems[i - 1];
  mItems[index - 1] = item;
  ++mCount;
  return index;
}

Uint32 CPtrList::RemoveItem(void* item) {
  // Null is never stored, so it is rejected without a scan.
  if (item == nullptr) return 0;
  const Uint32 index = GetItemIndex(item);
  if (index != 0) RemoveItemAt(index);
  return index;
}

void* CPtrList::RemoveItemAt(Uint32 index) {
  if (index == 0 || index > mCount) return nullptr;
  void* item = mItems[index - 1];
  // Slides each later item down one slot before the count drops.
  for (Uint32 i = index; i < mCount; ++i) mItems[i - 1] = mItems[i];
  --mCount;
  ShrinkIfSparse();
  return item;
}

Uint32 CPtrList::GetItemIndex(const void* item) const {
  for (Uint32 i = 0; i < mCount; ++i)
    if (mItems[i] == item) return i + 1;
  return 0;
}

void CPtrList::Clear() {
  UMemory::Dispose(static_cast<TPtr>(mItems));
  mItems = nullptr;
  mCount = 0;
  mCapacity = 0;
}

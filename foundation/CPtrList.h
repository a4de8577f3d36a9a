// Growable array of non-null pointers, 1-based (0 means "none").
//
// Invariants: mItems is null exactly when mCapacity is 0; mCount <= mCapacity;
// no stored item is null. Items are not owned. Growth: the first item takes 8
// slots, a full list grows to (capacity + 15) rounded down to a multiple of 8.
// After a removal that leaves more than 32 free slots the array shrinks to the
// count rounded up to a multiple of 4 (released when empty); a failed shrink
// is ignored. Callers may read mItems and mCount directly to iterate.
#pragma once

#include "foundation/Types.h"

class CPtrList {
 public:
  void** mItems = nullptr;  // item i is mItems[i - 1]
  Uint32 mCount = 0;
  Uint32 mCapacity = 0;

  CPtrList() = default;
  ~CPtrList();
  CPtrList(const CPtrList&) = delete;
  CPtrList& operator=(const CPtrList&) = delete;

  Uint32 AddItem(void* item);
  Uint32 InsertItem(Uint32 index, void* item);
  Uint32 RemoveItem(void* item);
  void* RemoveItemAt(Uint32 index);
  Uint32 GetItemIndex(const void* item) const;
  void Clear();

  Uint32 GetCount() const { return mCount; }
  // Null for 0 or an index above the count.
  void* GetItem(Uint32 index) const {
    return (index == 0 || index > mCount) ? nullptr : mItems[index - 1];
  }

 private:
  void Grow();
  void ShrinkIfSparse();
};

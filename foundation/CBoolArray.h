// Growable array of booleans, one bit per item, 1-based.
//
// Item i is bit (i-1) % 8 of byte (i-1) / 8, least significant bit first.
// mByteCount is always count / 8 + 1 while storage exists; the handle grows
// only when that is larger than before and is resized whenever it differs on
// shrinking; removing every item releases it. Bits at or beyond the count
// have no meaning.
#pragma once

#include "foundation/Types.h"

class CBoolArray {
 public:
  THdl mBits = nullptr;
  Uint32 mByteCount = 0;
  Uint32 mCount = 0;

  CBoolArray() = default;
  ~CBoolArray();
  CBoolArray(const CBoolArray&) = delete;
  CBoolArray& operator=(const CBoolArray&) = delete;

  Uint32 InsertItems(Uint32 index, Uint32 n, bool value);
  void RemoveItems(Uint32 index, Uint32 n);
  bool GetItem(Uint32 index) const;
  void SetItem(Uint32 index, bool value);
  Uint32 GetFirstTrue() const;
  Uint32 GetLastTrue() const;
  void MoveItems(Uint32 toIndex, Uint32 fromIndex, Uint32 n);
  void SwapItems(Uint32 index1, Uint32 index2, Uint32 n);
  void Clear();

  Uint32 GetCount() const { return mCount; }
};

// Pointer list growth/shrink rules and the packed bit array.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AlertCapture.h"
#include "foundation/CBoolArray.h"
#include "foundation/CPtrList.h"
#include "foundation/UError.h"

namespace {

// Gives each list item a distinct non-null address. The ints themselves are never read.
int gItems[64];
void* Item(int i) {
  return &gItems[i];
}

// Reads mItems and mCount directly, so these tests depend on those fields being public.
std::vector<void*> Items(const CPtrList& l) {
  return std::vector<void*>(l.mItems, l.mItems + l.mCount);
}

// AddItem returns the new count. Capacity grows in steps of 8: it is 8 after the 1st add, 16 at
// the 9th, 24 at the 17th and 40 at the 40th.
TEST(CPtrListCapacity, GrowsBy8AndShrinksPast32Free) {
  CPtrList l;
  EXPECT_EQ(l.mItems, nullptr);
  std::vector<Uint32> capacities;
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(l.AddItem(Item(i)), Uint32(i + 1));
    capacities.push_back(l.mCapacity);
  }
  EXPECT_EQ(capacities[0], 8u);
  EXPECT_EQ(capacities[7], 8u);
  EXPECT_EQ(capacities[8], 16u);
  EXPECT_EQ(capacities[16], 24u);
  EXPECT_EQ(capacities[39], 40u);
  while (l.mCount > 8) l.RemoveItemAt(l.mCount);
  EXPECT_EQ(l.mCapacity, 40u);  // exactly 32 free: kept
  // RemoveItemAt is 1-based; it returns the removed item and shifts the rest down. With 7 left
  // there are 33 free, so it shrinks: 7 rounded up to a multiple of 4 is 8.
  EXPECT_EQ(l.RemoveItemAt(1), Item(0));
  EXPECT_EQ(l.mCapacity, 8u);  // 7 rounded up to 4s
  EXPECT_EQ(Items(l),
            (std::vector<void*>{Item(1), Item(2), Item(3), Item(4), Item(5), Item(6), Item(7)}));
}

// 33 adds reach capacity 40. capacities[24] is taken after 25 removals, with 8 left, so 32 slots
// are free and nothing shrinks yet.
TEST(CPtrListCapacity, EmptyingShrinksThenReleases) {
  CPtrList l;
  for (int i = 0; i < 33; ++i) l.AddItem(Item(i));
  EXPECT_EQ(l.mCapacity, 40u);
  std::vector<Uint32> capacities;
  while (l.mCount > 0) {
    l.RemoveItemAt(1);
    capacities.push_back(l.mCapacity);
  }
  EXPECT_EQ(capacities[24], 40u);  // 8 left: 32 free
  EXPECT_EQ(capacities[25], 8u);   // 7 left: shrinks to 8
  EXPECT_EQ(capacities.back(), 8u);

  // A one-item list still holding a large array (its removals happened while
  // fewer than 33 slots were free) releases the array entirely.
  CPtrList single;
  for (int i = 0; i < 34; ++i) single.AddItem(Item(i));
  // mCount is forced to 1 with no shrink, to reach one item in a 40-slot array.
  single.mCount = 1;
  EXPECT_EQ(single.RemoveItemAt(1), Item(0));
  EXPECT_EQ(single.mItems, nullptr);
  EXPECT_EQ(single.mCapacity, 0u);
  // After the release, the next add allocates 8 slots again.
  single.AddItem(Item(1));
  EXPECT_EQ(single.mCapacity, 8u);
}

TEST(CPtrListEdit, InsertRemoveAndLookUp) {
  CPtrList l;
  void* a = Item(1);
  void* b = Item(2);
  void* x = Item(3);
  const struct {
    Uint32 index;
    Uint32 used;
    std::vector<void*> after;
  } inserts[] = {
      {0, 1, {x, a, b}}, {1, 1, {x, a, b}}, {2, 2, {a, x, b}}, {3, 3, {a, b, x}}, {7, 3, {a, b, x}},
  };
  // InsertItem returns the 1-based position used. Indexes 0 and 1 both insert at the front, and
  // any index beyond count+1 appends at count+1 (here 3).
  for (const auto& c : inserts) {
    CPtrList list;
    list.AddItem(a);
    list.AddItem(b);
    EXPECT_EQ(list.InsertItem(c.index, x), c.used) << c.index;
    EXPECT_EQ(Items(list), c.after) << c.index;
  }
  l.AddItem(a);
  l.AddItem(b);
  l.AddItem(a);
  // RemoveItem and GetItemIndex give the 1-based index of the first occurrence, or 0 when the item
  // is absent or null. Out-of-range RemoveItemAt and GetItem return nullptr.
  EXPECT_EQ(l.RemoveItem(a), 1u);  // first occurrence only
  EXPECT_EQ(Items(l), (std::vector<void*>{b, a}));
  EXPECT_EQ(l.GetItemIndex(a), 2u);
  EXPECT_EQ(l.GetItemIndex(x), 0u);
  EXPECT_EQ(l.RemoveItem(x), 0u);
  EXPECT_EQ(l.RemoveItem(nullptr), 0u);
  EXPECT_EQ(l.RemoveItemAt(0), nullptr);
  EXPECT_EQ(l.RemoveItemAt(3), nullptr);
  EXPECT_EQ(l.GetItem(2), a);
  EXPECT_EQ(l.GetItem(3), nullptr);
  // A null item raises SError type 1, id 2. The failed InsertItem below leaves the count
  // unchanged.
  try {
    l.AddItem(nullptr);
    ADD_FAILURE() << "null accepted";
  } catch (const SError& e) {
    EXPECT_EQ((std::pair<int, int>(e.type, e.id)), std::make_pair(1, 2));
  }
  EXPECT_THROW(l.InsertItem(1, nullptr), SError);
  EXPECT_EQ(l.mCount, 2u);
  // Clear frees the array and zeroes both count and capacity.
  l.Clear();
  EXPECT_EQ(l.mItems, nullptr);
  EXPECT_EQ(l.mCount + l.mCapacity, 0u);
  CPtrList empty;
  EXPECT_EQ(empty.RemoveItemAt(1), nullptr);
}

std::string Bits(const CBoolArray& a) {
  std::string s;
  for (Uint32 i = 1; i <= a.mCount; ++i) s += a.GetItem(i) ? 'T' : 'F';
  return s;
}

// Builds the array one item at a time, appending at mCount + 1.
CBoolArray* Make(CBoolArray& a, const std::string& bits) {
  for (char c : bits) a.InsertItems(a.mCount + 1, 1, c == 'T');
  return &a;
}

// The byte count is count/8 + 1. For example, 7 items take 1 byte, 8 take 2 and 100 take 13.
TEST(CBoolArrayStorage, ByteCountsFollowTheCount) {
  const struct {
    Uint32 count;
    Uint32 bytes;
  } cases[] = {{1, 1}, {7, 1}, {8, 2}, {15, 2}, {16, 3}, {100, 13}};
  for (const auto& c : cases) {
    CBoolArray a;
    a.InsertItems(0, c.count, true);
    EXPECT_EQ(a.mByteCount, c.bytes) << c.count;
    EXPECT_EQ(Bits(a), std::string(c.count, 'T'));
  }
  CBoolArray a;
  a.InsertItems(0, 20, false);
  // Removing 13 of 20 leaves 7, which takes 1 byte. RemoveItems(2, 100) is clamped to the items
  // present, leaving 1; removing the last item frees mBits.
  a.RemoveItems(1, 13);
  EXPECT_EQ(a.mCount, 7u);
  EXPECT_EQ(a.mByteCount, 1u);
  a.RemoveItems(2, 100);  // clamped
  EXPECT_EQ(a.mCount, 1u);
  a.RemoveItems(1, 5);
  EXPECT_EQ(a.mBits, nullptr);
  EXPECT_EQ(a.mCount, 0u);
  EXPECT_EQ(a.mByteCount, 0u);
}

// InsertItems at index 0 inserts at the front; above the count it appends. The first MoveItems
// argument is the destination: MoveItems(3, 1, 1) turns TFF into FFT. Out-of-range or zero-count
// moves and swaps change nothing.
TEST(CBoolArrayEdit, InsertRemoveMoveSwap) {
  const struct {
    const char* name;
    const char* before;
    std::function<void(CBoolArray&)> op;
    const char* after;
  } cases[] = {
      {"insert middle", "TFT", [](CBoolArray& a) { a.InsertItems(2, 2, true); }, "TTTFT"},
      {"insert index 0 at front", "FF", [](CBoolArray& a) { a.InsertItems(0, 1, true); }, "TFF"},
      {"insert above count appends", "F", [](CBoolArray& a) { a.InsertItems(9, 2, true); }, "FTT"},
      {"insert across byte boundary", "TFTFTFTF", [](CBoolArray& a) { a.InsertItems(3, 3, false); },
       "TFFFFTFTFTF"},
      {"remove middle", "TFFTT", [](CBoolArray& a) { a.RemoveItems(2, 2); }, "TTT"},
      {"remove across bytes", "TTTTTTTTTF", [](CBoolArray& a) { a.RemoveItems(1, 8); }, "TF"},
      {"move forward", "TFF", [](CBoolArray& a) { a.MoveItems(3, 1, 1); }, "FFT"},
      {"move backward", "TFF", [](CBoolArray& a) { a.MoveItems(1, 3, 1); }, "FTF"},
      {"move backward 2", "FFT", [](CBoolArray& a) { a.MoveItems(1, 3, 1); }, "TFF"},
      {"move out of range", "TFF", [](CBoolArray& a) { a.MoveItems(4, 1, 1); }, "TFF"},
      {"move n 0", "TFF", [](CBoolArray& a) { a.MoveItems(2, 1, 0); }, "TFF"},
      {"swap", "TFF", [](CBoolArray& a) { a.SwapItems(1, 3, 1); }, "FFT"},
      {"swap n 0", "TFF", [](CBoolArray& a) { a.SwapItems(1, 3, 0); }, "TFF"},
      {"set", "FFF",
       [](CBoolArray& a) {
         a.SetItem(2, true);
         // Positions 4 and 0 fall outside 1..3, so only item 2 changes.
         a.SetItem(4, true);
         a.SetItem(0, true);
       },
       "FTF"},
  };
  for (const auto& c : cases) {
    CBoolArray a;
    Make(a, c.before);
    c.op(a);
    EXPECT_EQ(Bits(a), c.after) << c.name;
  }
}

TEST(CBoolArrayEdit, MultipleItemMovesAreRefused) {
  CAlertCapture alerts;
  CBoolArray a;
  Make(a, "TFTF");
  // A multi-item move raises SError 1/4, while a multi-item swap only alerts and leaves the bits
  // as they were. Both calls show an alert, which CAlertCapture records.
  try {
    a.MoveItems(1, 3, 2);
    ADD_FAILURE() << "multiple move accepted";
  } catch (const SError& e) {
    EXPECT_EQ((std::pair<int, int>(e.type, e.id)), std::make_pair(1, 4));
  }
  a.SwapItems(1, 2, 2);
  EXPECT_EQ(Bits(a), "TFTF");
  EXPECT_EQ(alerts.Texts(),
            (std::vector<std::string>{"CBoolArray - MoveItems() can not yet move multiple items",
                                      "CBoolArray - SwapItems() can not yet swap multiple items"}));
}

// Both queries return 1-based indexes, or 0 when no bit is true, including on an empty array.
// "FTFFFFFFFTF" crosses a byte boundary and gives 2 and 10. GetItem outside 1..count returns
// false.
TEST(CBoolArrayQuery, FirstAndLastTrue) {
  const struct {
    const char* bits;
    Uint32 first, last;
  } cases[] = {{"", 0, 0}, {"FFF", 0, 0}, {"FTFFFFFFFTF", 2, 10}, {"T", 1, 1}};
  for (const auto& c : cases) {
    CBoolArray a;
    Make(a, c.bits);
    EXPECT_EQ(a.GetFirstTrue(), c.first) << c.bits;
    EXPECT_EQ(a.GetLastTrue(), c.last) << c.bits;
    EXPECT_FALSE(a.GetItem(0));
    EXPECT_FALSE(a.GetItem(a.mCount + 1));
  }
}

}  // namespace

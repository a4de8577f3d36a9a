// Fixed blocks and handles: lock rules, resize rules, misuse reports.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "AlertCapture.h"
#include "foundation/UError.h"
#include "foundation/UMemory.h"

namespace {

// Copies the handle's whole contents into a string sized by GetSize, so comparisons include
// embedded zero bytes.
std::string Contents(THdl h) {
  std::string s(UMemory::GetSize(h), '\0');
  UMemory::Read(h, 0, s.data(), static_cast<Uint32>(s.size()));
  return s;
}

// Copies the string's bytes into a new handle of the same size.
THdl HandleOf(const std::string& s) {
  return UMemory::NewHandle(s.data(), static_cast<Int32>(s.size()));
}

// Runs f and returns the type/id it raised, or 0/0.
template <typename F>
std::pair<int, int> RaisedBy(F f) {
  try {
    f();
  } catch (const SError& e) {
    return {e.type, e.id};
  }
  return {0, 0};
}

TEST(UMemoryBlocks, SizeZeroAndReallocateRules) {
  // New and NewClear reject size zero with 1/2, while Reallocate(nullptr, 0) just returns null.
  EXPECT_EQ(RaisedBy([] { UMemory::New(0); }), std::make_pair(1, 2));
  EXPECT_EQ(RaisedBy([] { UMemory::NewClear(0); }), std::make_pair(1, 2));
  EXPECT_EQ(UMemory::Reallocate(static_cast<TPtr>(nullptr), 0), nullptr);

  // Reallocate on null allocates, and growing the block to 1000 keeps its first 4 bytes.
  TPtr p = UMemory::Reallocate(static_cast<TPtr>(nullptr), 4);
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "wxyz", 4);
  p = UMemory::Reallocate(p, 1000);
  EXPECT_EQ(std::memcmp(p, "wxyz", 4), 0);
  EXPECT_EQ(UMemory::Reallocate(p, 0), nullptr);  // disposed; ASan would see a leak otherwise

  TPtr z = UMemory::NewClear(16);
  EXPECT_EQ(std::string(static_cast<char*>(z), 16), std::string(16, '\0'));
  UMemory::Dispose(z);
  TPtr c = UMemory::New("copy", 4);
  EXPECT_EQ(std::memcmp(c, "copy", 4), 0);
  UMemory::Dispose(c);
}

TEST(UMemoryBlocks, MisalignedPointerIsReportedNotFreed) {
  CAlertCapture alerts;
  TPtr p = UMemory::New(16);
  TPtr odd = static_cast<char*>(p) + 1;
  // Dispose reports a pointer that is not a block start with a DEBUG alert instead of freeing it.
  // Reallocate gives the same alert and also raises 1/3.
  UMemory::Dispose(odd);
  EXPECT_EQ(RaisedBy([&] { UMemory::Reallocate(odd, 8); }), std::make_pair(1, 3));
  EXPECT_EQ(alerts.Texts(), (std::vector<std::string>{"UMemory - TPtr is not valid",
                                                      "UMemory - TPtr is not valid"}));
  EXPECT_EQ(alerts.Shown()[0].caption, "DEBUG");
  // The real block is still owned, so it is freed here.
  UMemory::Dispose(p);
}

TEST(UMemoryHandles, LockNestsAndBlocksResizeAndDispose) {
  CAlertCapture alerts;
  THdl h = HandleOf("0123456789");
  void* first = UMemory::Lock(h);
  // Locking twice returns the same address, and the count nests to 2.
  EXPECT_EQ(UMemory::Lock(h), first);
  EXPECT_EQ(UMemory::GetLockCount(h), 2u);

  const struct {
    const char* name;
    std::function<void()> op;
  } resizes[] = {
      {"SetSize", [&] { UMemory::SetSize(h, 3); }},
      {"Reallocate", [&] { UMemory::Reallocate(h, 3); }},
      {"ReallocateClear", [&] { UMemory::ReallocateClear(h, 3); }},
      {"Set", [&] { UMemory::Set(h, "ab", 2); }},
      {"Append", [&] { UMemory::Append(h, "ab", 2); }},
      {"Insert", [&] { UMemory::Insert(h, 0, "ab", 2); }},
      {"Remove", [&] { UMemory::Remove(h, 0, 2); }},
      {"Replace", [&] { UMemory::Replace(h, 0, 2, "abc", 3); }},
  };
  // Each size-changing call on a locked handle raises 1/3 and alerts once. That includes Set and
  // Replace with differing sizes, and Contents confirms none changed a byte.
  for (const auto& r : resizes) EXPECT_EQ(RaisedBy(r.op), std::make_pair(1, 3)) << r.name;
  EXPECT_EQ(alerts.Texts().size(), std::size(resizes));
  EXPECT_EQ(alerts.Texts().back(), "UMemory - cannot resize locked handle");
  EXPECT_EQ(Contents(h), "0123456789");

  UMemory::Dispose(h);  // locked: reported, handle stays usable
  EXPECT_EQ(alerts.Texts().back(), "UMemory - cannot dispose locked handle!");
  // The unchanged size shows the refused Dispose did nothing.
  EXPECT_EQ(UMemory::GetSize(h), 10u);

  UMemory::Unlock(h);
  UMemory::Unlock(h);
  const size_t before = alerts.Texts().size();
  // A third Unlock after two locks is reported, and the count stays at 0 instead of wrapping.
  UMemory::Unlock(h);
  ASSERT_EQ(alerts.Texts().size(), before + 1);
  EXPECT_EQ(alerts.Texts().back(), "UMemory - Unlock() called too many times!");
  EXPECT_EQ(UMemory::GetLockCount(h), 0u);
  // Resizing works again once the count is back to zero.
  UMemory::SetSize(h, 4);
  EXPECT_EQ(Contents(h), "0123");
  UMemory::Dispose(h);
}

TEST(UMemoryHandles, UnknownAndNullHandles) {
  CAlertCapture alerts;
  THdl h = UMemory::NewHandle(4);
  UMemory::Dispose(h);
  // A disposed handle is no longer known, so the second Dispose and the Unlock each alert "THdl is
  // not valid".
  UMemory::Dispose(h);  // already gone
  UMemory::Unlock(h);
  EXPECT_EQ(alerts.Texts(), (std::vector<std::string>{"UMemory - THdl is not valid",
                                                      "UMemory - THdl is not valid"}));

  THdl nil = nullptr;
  // With a null handle, Dispose, Unlock, Read and ReadLong are quiet and the reads return 0, while
  // GetSize, Lock and Append raise 1/2.
  UMemory::Dispose(nil);
  UMemory::Unlock(nil);
  char buf[4];
  EXPECT_EQ(UMemory::Read(nil, 0, buf, 4), 0u);
  EXPECT_EQ(UMemory::ReadLong(nil, 0), 0u);
  EXPECT_EQ(RaisedBy([&] { UMemory::GetSize(nil); }), std::make_pair(1, 2));
  EXPECT_EQ(RaisedBy([&] { UMemory::Lock(nil); }), std::make_pair(1, 2));
  EXPECT_EQ(RaisedBy([&] { UMemory::Append(nil, "a", 1); }), std::make_pair(1, 2));
  // A negative size raises 3/101, the pair behind the out-of-memory text. A failed SetSize leaves
  // the old size in place.
  EXPECT_EQ(RaisedBy([] { UMemory::NewHandle(-1); }), std::make_pair(3, 101));
  THdl g = UMemory::NewHandle(2);
  EXPECT_EQ(RaisedBy([&] { UMemory::SetSize(g, -5); }), std::make_pair(3, 101));
  EXPECT_EQ(UMemory::GetSize(g), 2u);
  UMemory::Dispose(g);
}

TEST(UMemoryHandles, EditingOperations) {
  const struct {
    const char* name;
    std::function<Uint32(THdl)> op;
    Uint32 result;
    const char* after;
  } cases[] = {
      {"insert middle", [](THdl h) { return UMemory::Insert(h, 2, "XY", 2); }, 2, "01XY23456789"},
      {"insert beyond end appends", [](THdl h) { return UMemory::Insert(h, 50, "XY", 2); }, 10,
       "0123456789XY"},
      {"insert size 0 keeps offset", [](THdl h) { return UMemory::Insert(h, 50, "XY", 0); }, 50,
       "0123456789"},
      {"remove middle", [](THdl h) { return UMemory::Remove(h, 2, 3); }, 2, "0156789"},
      {"remove clamps", [](THdl h) { return UMemory::Remove(h, 8, 100); }, 8, "01234567"},
      {"remove at end", [](THdl h) { return UMemory::Remove(h, 10, 1); }, 10, "0123456789"},
      {"remove beyond end", [](THdl h) { return UMemory::Remove(h, 50, 1); }, 10, "0123456789"},
      {"remove size 0", [](THdl h) { return UMemory::Remove(h, 3, 0); }, 3, "0123456789"},
      {"replace grows", [](THdl h) { return UMemory::Replace(h, 4, 2, "abcde", 5); }, 4,
       "0123abcde6789"},
      {"replace shrinks", [](THdl h) { return UMemory::Replace(h, 1, 5, "z", 1); }, 1, "0z6789"},
      {"replace clamps", [](THdl h) { return UMemory::Replace(h, 99, 5, "zz", 2); }, 10,
       "0123456789zz"},
      {"replace same size", [](THdl h) { return UMemory::Replace(h, 0, 2, "ab", 2); }, 0,
       "ab23456789"},
      {"read past end",
       [](THdl h) {
         char b[4];
         return UMemory::Read(h, 10, b, 4);
       },
       0, "0123456789"},
      {"read clamps",
       [](THdl h) {
         char b[8];
         return UMemory::Read(h, 7, b, 8);
       },
       3, "0123456789"},
      {"readlong at size-3", [](THdl h) { return UMemory::ReadLong(h, 7); }, 0, "0123456789"},
      {"readlong at size-4", [](THdl h) { return UMemory::ReadLong(h, 6) != 0 ? 1u : 0u; }, 1,
       "0123456789"},
  };
  for (const auto& c : cases) {
    THdl h = HandleOf("0123456789");
    // Each case starts from the ten bytes "0123456789". Insert, Remove and Replace return the
    // offset used, clamped to the size (50 becomes 10), except that Insert of 0 bytes returns the
    // given offset. Read returns the bytes copied, and ReadLong needs four bytes at its offset: at
    // 7 it returns 0, at 6 it returns nonzero.
    EXPECT_EQ(c.op(h), c.result) << c.name;
    EXPECT_EQ(Contents(h), c.after) << c.name;
    UMemory::Dispose(h);
  }
}

TEST(UMemoryHandles, SizeChangesKeepPrefixAndClearVariants) {
  THdl h = HandleOf("abcdef");
  UMemory::SetSize(h, 3);
  EXPECT_EQ(Contents(h), "abc");
  UMemory::SetSize(h, 5);
  // Growing keeps the prefix, and the two added bytes are not checked.
  EXPECT_EQ(Contents(h).substr(0, 3), "abc");
  UMemory::Append(h, "", 0);
  EXPECT_EQ(UMemory::GetSize(h), 5u);
  // ReallocateClear zeroes every byte, even when it shrinks the handle.
  UMemory::ReallocateClear(h, 4);
  EXPECT_EQ(Contents(h), std::string(4, '\0'));
  UMemory::Set(h, "xy", 2);
  EXPECT_EQ(Contents(h), "xy");
  UMemory::SetPurgeable(h);
  // SetPurgeable alone does not purge the handle.
  EXPECT_FALSE(UMemory::IsPurged(h));
  UMemory::Dispose(h);
  THdl z = UMemory::NewHandleClear(6);
  EXPECT_EQ(Contents(z), std::string(6, '\0'));
  UMemory::Dispose(z);
  // A zero-size handle is valid and can grow through Append.
  THdl e = UMemory::NewHandle(0);
  EXPECT_EQ(UMemory::GetSize(e), 0u);
  UMemory::Append(e, "q", 1);
  EXPECT_EQ(Contents(e), "q");
  UMemory::Dispose(e);
}

}  // namespace

// File references: base folders, name rules, length limits, New options,
// open/read/write/size/delete rules and the sharing locks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>

#include "TempFolder.h"
#include "foundation/UError.h"
#include "foundation/UFileSys.h"
#include "foundation/UText.h"

namespace {

// Holds the result of UText::MakePString in a 256-byte buffer and converts implicitly to TPString,
// so string literals can be passed straight to the API.
struct SPStr {
  Uint8 bytes[256];
  explicit SPStr(const std::string& s) { UText::MakePString(bytes, s.c_str()); }
  // The conversion hands out a pointer into this object, so the SPStr must outlive the call that
  // uses it. A temporary in a call expression lasts until that call ends.
  operator TPString() const { return bytes; }
};

// Runs f and returns the type/id of any SError it throws, or 0/0 if it returns normally. Other
// exceptions pass through.
template <typename F>
std::pair<int, int> RaisedBy(F f) {
  try {
    f();
  } catch (const SError& e) {
    return {e.type, e.id};
  }
  return {0, 0};
}

// Owns a reference for the scope of a test.
struct SRef {
  TFSRef ref;
  explicit SRef(TFSRef r) : ref(r) {}
  // Disposing in the destructor releases the reference even when an assertion aborts the test
  // midway.
  ~SRef() { UFileSys::Dispose(ref); }
  operator TFSRef() const { return ref; }
};

TEST(UFileSysNew, BaseFoldersAndPathJoining) {
  CTempFolder app(true);
  SRef inApp(UFileSys::New(UFileSys::kAppFolder, nullptr, SPStr("TrackerIP.txt"), 0, nullptr));
  // With CTempFolder(true), kAppFolder resolves to the temp folder, and names join onto it with a
  // slash.
  EXPECT_EQ(std::string(UFileSys::GetPath(inApp)), app.File("TrackerIP.txt"));
  SRef alias(UFileSys::New(UFileSys::kAppFolderToo, nullptr, SPStr("a"), 0, nullptr));
  EXPECT_EQ(std::string(UFileSys::GetPath(alias)), app.File("a"));
  // kRootFolder joins onto "/", giving "/etc" with no doubled slash.
  SRef root(UFileSys::New(UFileSys::kRootFolder, nullptr, SPStr("etc"), 0, nullptr));
  EXPECT_STREQ(UFileSys::GetPath(root), "/etc");
  // The folder argument uses CR as its separator. Leading and trailing CRs add no empty parts, and
  // a backslash inside a part becomes '-', giving sub/in-ner/f.
  SRef nested(
      UFileSys::New(UFileSys::kAppFolder, SPStr("\rsub\rin\\ner\r"), SPStr("f"), 0, nullptr));
  EXPECT_EQ(std::string(UFileSys::GetPath(nested)), app.File("sub/in-ner/f"));
  // An existing reference can be the base. Its path is treated as a folder whatever it is on disk,
  // so the name joins under TrackerIP.txt.
  SRef folderBase(UFileSys::New(inApp.ref, nullptr, SPStr("x"), 0, nullptr));
  EXPECT_EQ(std::string(UFileSys::GetPath(folderBase)), app.File("TrackerIP.txt/x"));
  // A null name yields the base folder itself, without a trailing slash.
  SRef temp(UFileSys::New(UFileSys::kTempFolder, nullptr, nullptr, 0, nullptr));
  EXPECT_EQ(std::string(UFileSys::GetPath(temp)).back() == '/', false);
  // A base of 0 and a null reference are both rejected with 1/2.
  EXPECT_EQ(RaisedBy([] { UFileSys::New(0, nullptr, nullptr, 0, nullptr); }), std::make_pair(1, 2));
  EXPECT_EQ(RaisedBy([] { UFileSys::New(TFSRef(nullptr), nullptr, nullptr, 0, nullptr); }),
            std::make_pair(1, 2));
}

TEST(UFileSysNew, RealApplicationFolderHoldsTheExecutable) {
  // Passing nullptr clears the test override, so kAppFolder goes back to the folder holding the
  // running executable, which /proc/self/exe gives on Linux.
  UFileSys::SetAppFolderForTesting(nullptr);
  SRef self(UFileSys::New(UFileSys::kAppFolder, nullptr, nullptr, 0, nullptr));
  EXPECT_EQ(std::string(UFileSys::GetPath(self)),
            std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
}

TEST(UFileSysNew, NameRulesKeepNamesInsideTheirFolder) {
  CTempFolder app(true);
  const struct {
    const char* given;
    const char* made;
  } cases[] = {
      {".hidden", "-hidden"},     {"a\\b", "a-b"}, {"../escape", "-.-escape"}, {"a/b/c", "a-b-c"},
      {"plain.txt", "plain.txt"}, {"x.", "x."},
  };
  // Names are rewritten so none can reach outside its folder. A leading dot becomes '-' and every
  // slash or backslash becomes '-', so "../escape" turns into "-.-escape". A dot elsewhere, even a
  // trailing one, stays.
  for (const auto& c : cases) {
    SRef r(UFileSys::New(UFileSys::kAppFolder, nullptr, SPStr(c.given), 0, nullptr));
    EXPECT_EQ(std::string(UFileSys::GetPath(r)), app.File(c.made)) << c.given;
  }
  SRef dot(UFileSys::New(UFileSys::kAppFolder, nullptr, SPStr(".cfg"), 0, nullptr));
  // The rewritten name is what reaches the disk: creating ".cfg" makes "-cfg".
  UFileSys::CreateFile(dot, FourCharCode("TEXT"), FourCharCode("ttxt"));
  EXPECT_TRUE(std::filesystem::exists(app.File("-cfg")));
}

TEST(UFileSysNew, LengthLimitsOf248) {
  const std::string base = "/tmp";  // 4 characters
  TFSRef folder = UFileSys::NewFromPath(base.c_str(), 4);
  auto make = [&](size_t nameLength) {
    UFileSys::Dispose(
        UFileSys::New(folder, nullptr, SPStr(std::string(nameLength, 'n')), 0, nullptr));
  };
  // The whole path is limited to 248 characters, so a 249-character name fails with 4/130 on its
  // own.
  EXPECT_EQ(RaisedBy([&] { make(249); }), std::make_pair(4, 130));
  EXPECT_EQ(RaisedBy([&] { make(243); }), std::make_pair(0, 0));    // 4 + 1 + 243 = 248
  EXPECT_EQ(RaisedBy([&] { make(244); }), std::make_pair(4, 130));  // 249 in total
  // The folder argument counts too: 4 + 1 + 200 + 1 + 44 = 250, which is over the limit.
  EXPECT_EQ(RaisedBy([&] {
              UFileSys::Dispose(UFileSys::New(folder, SPStr(std::string(200, 'p')),
                                              SPStr(std::string(44, 'n')), 0, nullptr));
            }),
            std::make_pair(4, 130));
  UFileSys::Dispose(folder);
}

TEST(UFileSysNew, OptionsAgainstItemKinds) {
  CTempFolder app(true);
  app.Write("file.txt", "x");
  std::filesystem::create_directory(app.File("folder.txt"));
  const Uint32 kConfig =
      UFileSys::fsNilIfMissing | UFileSys::fsNilIfNotFile | UFileSys::fsResolveAliases;  // 0x20A
  // Pins the combined value of the three named options, so a change to any of their bits shows up
  // here first.
  ASSERT_EQ(kConfig, 0x20Au);
  // kRef means New returned a reference, and kNil means it returned null without raising.
  enum EOutcome { kRef, kNil };
  const struct {
    const char* path;
    const char* name;
    Uint32 options;
    // As the table shows, kind reads 1 for a missing item, 2 for a file, 3 for a folder, and 0
    // when the parent folder is absent.
    Int16 kind;
    EOutcome outcome;
    std::pair<int, int> raised;
  } cases[] = {
      {nullptr, "missing.txt", 0, 1, kRef, {0, 0}},
      {nullptr, "missing.txt", kConfig, 1, kNil, {0, 0}},
      {nullptr, "file.txt", kConfig, 2, kRef, {0, 0}},
      {nullptr, "folder.txt", kConfig, 3, kNil, {0, 0}},
      {"\rnope", "x", UFileSys::fsNilIfNoParent, 0, kNil, {0, 0}},
      {"\rnope", "x", UFileSys::fsFailIfMissing, 0, kRef, {4, 102}},
      {nullptr, "x", UFileSys::fsFailIfMissing | UFileSys::fsFailIfNotFile, 1, kRef, {4, 103}},
      {nullptr, "x", UFileSys::fsFailIfMissing | UFileSys::fsFailIfNotFolder, 1, kRef, {4, 104}},
      {nullptr, "file.txt", UFileSys::fsNilIfExists, 2, kNil, {0, 0}},
      {nullptr, "file.txt", UFileSys::fsFailIfExists, 2, kRef, {4, 115}},
      {nullptr, "folder.txt", UFileSys::fsFailIfNotFile, 3, kRef, {4, 124}},
      {nullptr, "file.txt", UFileSys::fsFailIfNotFolder, 2, kRef, {4, 125}},
      {nullptr, "folder.txt", UFileSys::fsNilIfNotFolder, 3, kRef, {0, 0}},
      {nullptr, "file.txt", UFileSys::fsNilIfNotFolder, 2, kNil, {0, 0}},
  };
  // The fail options raise instead of returning null. A missing item gives 4/103 or 4/104 before
  // any kind check, depending on whether a file or a folder was required, and a missing parent
  // gives 4/102.
  for (const auto& c : cases) {
    Int16 kind = -1;
    TFSRef r = nullptr;
    auto raised = RaisedBy([&] {
      // SPStr(c.path) is a temporary that lives to the end of this full expression, so the
      // TPString it yields stays valid through the New call.
      r = UFileSys::New(UFileSys::kAppFolder, c.path ? TPString(SPStr(c.path)) : nullptr,
                        SPStr(c.name), c.options, &kind);
    });
    EXPECT_EQ(raised, c.raised) << c.name << " " << c.options;
    // kind and r are only compared when nothing was raised. When New throws, r stays null.
    if (raised.first == 0) {
      EXPECT_EQ(kind, c.kind) << c.name << " " << c.options;
      EXPECT_EQ(r != nullptr, c.outcome == kRef) << c.name << " " << c.options;
    }
    // Dispose accepts null, so the kNil and raised cases need no guard.
    UFileSys::Dispose(r);
  }
}

TEST(UFileSysAccess, ReadWriteAtAbsoluteOffsets) {
  CTempFolder dir(true);
  SRef r(UFileSys::New(UFileSys::kAppFolder, nullptr, SPStr("data.bin"), 0, nullptr));
  // kCreateNew creates data.bin and opens it with 0x23, the writer value the sharing cases use.
  UFileSys::CreateAndOpen(r, 0, 0, UFileSys::kCreateNew, 0x23);
  EXPECT_EQ(UFileSys::Write(r, 0, "0123456789", 10, 0), 10u);
  // Offsets are absolute, so writing at GetSize appends.
  EXPECT_EQ(UFileSys::Write(r, UFileSys::GetSize(r), "AB", 2, 0), 2u);  // appends
  EXPECT_EQ(UFileSys::Write(r, 0, "xy", 2, 0), 2u);                     // overwrites only two bytes
  EXPECT_EQ(UFileSys::GetSize(r), 12u);
  char buf[16];
  // A 16-byte read at offset 8 of 12 bytes returns only the 4 bytes available.
  EXPECT_EQ(UFileSys::Read(r, 8, buf, 16, 0), 4u);
  EXPECT_EQ(std::string(buf, 4), "89AB");
  // At or past the end, a read returns 0 instead of raising.
  EXPECT_EQ(UFileSys::Read(r, 12, buf, 4, 0), 0u);
  EXPECT_EQ(UFileSys::Read(r, 500, buf, 4, 0), 0u);
  UFileSys::Close(r);
  EXPECT_EQ(dir.Read("data.bin"), "xy23456789AB");
  // GetSize still answers after Close.
  EXPECT_EQ(UFileSys::GetSize(r), 12u);  // closed

  // Read and Write on a closed reference raise 1/3. So does a second Open of an already open
  // reference, which leaves the first open in place.
  EXPECT_EQ(RaisedBy([&] { UFileSys::Read(r, 0, buf, 1, 0); }), std::make_pair(1, 3));
  EXPECT_EQ(RaisedBy([&] { UFileSys::Write(r, 0, "q", 1, 0); }), std::make_pair(1, 3));
  UFileSys::Open(r, 0x21);
  EXPECT_EQ(RaisedBy([&] { UFileSys::Open(r, 0x21); }), std::make_pair(1, 3));
  EXPECT_TRUE(UFileSys::IsOpen(r));  // the first open is intact
  EXPECT_EQ(UFileSys::Read(r, 0, buf, 2, 0), 2u);
  // Deleting a file that is open raises 4/116, the same pair a refused shared open gets.
  EXPECT_EQ(RaisedBy([&] { UFileSys::DeleteFile(r); }), std::make_pair(4, 116));
  UFileSys::Close(r);
  UFileSys::DeleteFile(r);
  EXPECT_FALSE(UFileSys::Exists(r, nullptr));
  // Deleting a file that is already gone raises nothing.
  UFileSys::DeleteFile(r);  // already gone: quiet
}

TEST(UFileSysAccess, DispositionsAndOpenFailures) {
  CTempFolder dir(true);
  dir.Write("old.txt", "previous");
  std::filesystem::create_directory(dir.File("sub"));
  auto ref = [](const char* name) {
    return UFileSys::New(UFileSys::kAppFolder, nullptr, SPStr(name), 0, nullptr);
  };
  const struct {
    const char* name;
    Uint32 disposition;
    std::pair<int, int> raised;
    Uint32 sizeAfter;
  } cases[] = {
      {"old.txt", UFileSys::kCreateNew, {4, 115}, 0},
      {"old.txt", 77, {4, 115}, 0},  // unknown acts as create-new
      {"old.txt", UFileSys::kOpenExisting, {0, 0}, 8},
      {"old.txt", UFileSys::kOpenAlways, {0, 0}, 8},
      {"gone.txt", UFileSys::kOpenExisting, {4, 103}, 0},
      {"made.txt", UFileSys::kOpenAlways, {0, 0}, 0},
      {"sub", UFileSys::kOpenExisting, {4, 117}, 0},
      {"old.txt", UFileSys::kCreateAlways, {0, 0}, 0},  // truncates: keep last
  };
  // Each case gets a fresh reference. kCreateNew and unknown values refuse an existing file with
  // 4/115, kOpenExisting refuses a missing file (4/103) and a folder (4/117), and kOpenAlways
  // creates a missing file. kCreateAlways empties old.txt, so it runs last.
  for (const auto& c : cases) {
    SRef r(ref(c.name));
    EXPECT_EQ(RaisedBy([&] { UFileSys::CreateAndOpen(r, 0, 0, c.disposition, 0x23); }), c.raised)
        << c.name << " " << c.disposition;
    // The reference is open only when nothing was raised.
    EXPECT_EQ(UFileSys::IsOpen(r), c.raised.first == 0) << c.name;
    if (c.raised.first == 0) {
      EXPECT_EQ(UFileSys::GetSize(r), c.sizeAfter) << c.name;
    }
  }
  SRef missing(ref("missing.txt"));
  // Open raises 4/103 for a missing file but 4/102 when its folder is missing, and GetSize raises
  // 4/103 likewise.
  EXPECT_EQ(RaisedBy([&] { UFileSys::Open(missing, 0x21); }), std::make_pair(4, 103));
  SRef noFolder(UFileSys::New(UFileSys::kAppFolder, SPStr("nope"), SPStr("x"), 0, nullptr));
  EXPECT_EQ(RaisedBy([&] { UFileSys::Open(noFolder, 0x21); }), std::make_pair(4, 102));
  EXPECT_EQ(RaisedBy([&] { UFileSys::GetSize(missing); }), std::make_pair(4, 103));
  SRef made(ref("made.txt"));
  // made.txt was created by the kOpenAlways case, so CreateFile refuses it with 4/115.
  EXPECT_EQ(RaisedBy([&] { UFileSys::CreateFile(made, 0, 0); }), std::make_pair(4, 115));
  SRef sub(ref("sub"));
  bool isFolder = false;
  EXPECT_TRUE(UFileSys::Exists(sub, &isFolder));
  EXPECT_TRUE(isFolder);
  // Exists answers false for a null reference. Open and DeleteFile raise 1/2 for null, while Close
  // and Dispose accept it quietly.
  EXPECT_FALSE(UFileSys::Exists(nullptr, &isFolder));
  EXPECT_EQ(RaisedBy([] { UFileSys::Open(nullptr, 0x21); }), std::make_pair(1, 2));
  EXPECT_EQ(RaisedBy([] { UFileSys::DeleteFile(nullptr); }), std::make_pair(1, 2));
  UFileSys::Close(nullptr);
  UFileSys::Dispose(nullptr);
  SRef inMissing(UFileSys::New(UFileSys::kAppFolder, SPStr("nope"), SPStr("x"), 0, nullptr));
  // Deleting a file whose folder is missing raises nothing, just like a missing file.
  UFileSys::DeleteFile(inMissing);  // missing path: quiet
}

TEST(UFileSysAccess, ReadOnlyFileRefusesWriting) {
  // Mode bits do not stop root from writing, so the refusal can only be observed as another user.
  if (geteuid() == 0) GTEST_SKIP() << "root ignores file modes";
  CTempFolder dir(true);
  dir.Write("ro.txt", "r");
  ::chmod(dir.File("ro.txt").c_str(), 0444);
  SRef r(UFileSys::New(UFileSys::kAppFolder, nullptr, SPStr("ro.txt"), 0, nullptr));
  // Opening a mode-0444 file with 0x23 raises 4/117, the pair ErrorTest shows for EACCES.
  EXPECT_EQ(RaisedBy([&] { UFileSys::Open(r, 0x23); }), std::make_pair(4, 117));
}

TEST(UFileSysSharing, DenyWriteHoldsOffWritersNotReaders) {
  CTempFolder dir(true);
  dir.Write("shared.txt", "s");
  auto ref = [] {
    return UFileSys::New(UFileSys::kAppFolder, nullptr, SPStr("shared.txt"), 0, nullptr);
  };
  const struct {
    Uint8 first, second;
    bool secondOpens;
  } cases[] = {
      {0x21, 0x21, true},   // two readers denying writes
      {0x21, 0x23, false},  // a writer against a reader denying writes
      {0x23, 0x21, false}, {0x23, 0x23, false},
      {0x03, 0x23, true},  // denying nothing takes no lock
      {0x23, 0x03, true},
  };
  for (const auto& c : cases) {
    // Two references to the same file act as two separate holders.
    SRef a(ref()), b(ref());
    UFileSys::Open(a, c.first);
    auto raised = RaisedBy([&] { UFileSys::Open(b, c.second); });
    // A refused second open raises 4/116, and hex output names the two access values.
    EXPECT_EQ(raised, c.secondOpens ? std::make_pair(0, 0) : std::make_pair(4, 116))
        << std::hex << int(c.first) << " then " << int(c.second);
    UFileSys::Close(a);
    if (!c.secondOpens) {  // freed once the holder closes
      // b's retry after a closes succeeds, which shows the refusal came from a's lock.
      EXPECT_EQ(RaisedBy([&] { UFileSys::Open(b, c.second); }), std::make_pair(0, 0));
    }
  }
}

}  // namespace

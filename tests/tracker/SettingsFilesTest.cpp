// The settings files on disk: loading, the rewrite rules, rewrite safety
// (a failed rewrite leaves the old file and memory agreeing with it), the
// secret file's mode, and byte-exact password matching.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>

#include "foundation/UError.h"
#include "foundation/UFileSys.h"
#include "foundation/UMemory.h"
#include "tracker/TrackerServ.h"
#include "TrackerTestUtil.h"

using trackertest::Bytes;
using trackertest::P;

namespace {

class SettingsFiles : public testing::Test {
 protected:
  // Each test gets its own temporary folder as the application folder, so every Load and Save call
  // below reads and writes only the files that test placed there.
  void SetUp() override { UFileSys::SetAppFolderForTesting(folder.Path().c_str()); }
  void TearDown() override { UFileSys::SetAppFolderForTesting(nullptr); }

  // Builds a zeroed login whose password is length-prefixed: "alpha" becomes the byte 5 followed
  // by the five characters. The list holds the pointer, and a Save call takes the items out of it,
  // as the tests check afterwards.
  void AddLogin(CPtrList& list, const std::string& text) {
    auto* info = static_cast<SMyLoginInfo*>(UMemory::NewClear(sizeof(SMyLoginInfo)));
    info->mPassword[0] = uint8_t(text.size());
    memcpy(info->mPassword + 1, text.data(), text.size());
    list.AddItem(info);
  }
  // Only mIP is filled; the ban file stores nothing but one address per line.
  void AddBan(CPtrList& list, uint32_t ip) {
    auto* info = static_cast<SMyPermBanInfo*>(UMemory::New(sizeof(SMyPermBanInfo)));
    info->mIP = ip;
    list.AddItem(info);
  }
  // Converts the text to the length-prefixed form that IsPasswordAccepted expects.
  bool Accepts(const std::string& password) {
    Bytes p = P(password);
    return app.IsPasswordAccepted(p.data());
  }
  // Copies the loaded table out; with no table loaded, the count is expected to be 0, which gives
  // an empty vector.
  std::vector<uint32_t> BanTable() const {
    return std::vector<uint32_t>(app.mBanTable, app.mBanTable + app.mBanCount);
  }

  trackertest::CTempFolder folder;
  CMyApplication app;
};

// An empty Banned.txt and a Passwords.txt that is a directory both load as no table. With no
// password table, any password is accepted, even the empty one.
TEST_F(SettingsFiles, MissingEmptyOrFolderMeansDefaults) {
  folder.Write("Banned.txt", "");
  std::filesystem::create_directory(folder.File("Passwords.txt"));
  app.mTrackerIP = 42;
  app.LoadBanList();
  app.LoadPasswordList();
  app.LoadTrackerIP();
  app.LoadServersPerIP();
  EXPECT_EQ(app.mBanTable, nullptr);
  EXPECT_EQ(app.mPasswordTable, nullptr);
  EXPECT_EQ(app.mTrackerIP, 42u);  // a missing file leaves the value
  EXPECT_EQ(app.mMaxServersPerIP, 0u);
  EXPECT_TRUE(Accepts(""));
}

// Lines end in CR LF and a line starting with # is skipped, so the ban table holds exactly one
// address.
TEST_F(SettingsFiles, LoadsAllFour) {
  folder.Write("Banned.txt", "# bad\r\n10.0.0.1\r\n");
  folder.Write("Passwords.txt", "secret\r\n");
  folder.Write("TrackerIP.txt", "127.0.0.1");
  folder.Write("ServersPerIP.txt", "3");
  app.LoadBanList();
  app.LoadPasswordList();
  app.LoadTrackerIP();
  app.LoadServersPerIP();
  EXPECT_EQ(BanTable(), std::vector<uint32_t>{MakeIPv4(10, 0, 0, 1)});
  EXPECT_EQ(app.mPasswordCount, 1u);
  EXPECT_EQ(app.mTrackerIP, MakeIPv4(127, 0, 0, 1));
  EXPECT_EQ(app.mMaxServersPerIP, 3u);
  SIPAddress banned{kIPAddressType, 1, MakeIPv4(10, 0, 0, 1), 0};
  SIPAddress other{kIPAddressType, 1, MakeIPv4(10, 0, 0, 2), 0};
  EXPECT_TRUE(app.IsBanned(banned));
  EXPECT_FALSE(app.IsBanned(other));
}

// CrcCollision yields two strings with equal CRC-32. A match on the stored CRC alone would let the
// impostor in; only a byte-for-byte line match refuses it. Once a list is loaded, the empty
// password is refused too.
TEST_F(SettingsFiles, PasswordMustEqualALineByteForByte) {
  auto [listed, impostor] = trackertest::CrcCollision("pw-");
  folder.Write("Passwords.txt", "other\r\n" + listed + "\r\n");
  app.LoadPasswordList();
  EXPECT_TRUE(Accepts(listed));
  EXPECT_TRUE(Accepts("other"));
  EXPECT_FALSE(Accepts(impostor));  // same CRC-32, other bytes
  EXPECT_FALSE(Accepts(listed + " "));
  EXPECT_FALSE(Accepts("Other"));
  EXPECT_FALSE(Accepts(""));
}

// Saving empties both lists and writes one CR LF line per item in list order, a lone space
// included. Memory is reloaded at once, so Accepts and BanTable see the new values without a Load
// call. The password file gets mode 0600.
TEST_F(SettingsFiles, SavedListsAreWrittenAndReloaded) {
  CPtrList logins, bans;
  AddLogin(logins, "alpha");
  AddLogin(logins, " ");
  AddBan(bans, MakeIPv4(192, 168, 0, 1));
  AddBan(bans, MakeIPv4(1, 2, 3, 4));
  app.SavePasswordList(logins);
  app.SaveBanList(bans);
  EXPECT_EQ(logins.mCount, 0u);
  EXPECT_EQ(bans.mCount, 0u);
  EXPECT_EQ(folder.Read("Passwords.txt"), "alpha\r\n \r\n");
  EXPECT_EQ(folder.Read("Banned.txt"), "192.168.0.1\r\n1.2.3.4\r\n");
  EXPECT_TRUE(Accepts(" "));
  EXPECT_EQ(BanTable(), (std::vector<uint32_t>{MakeIPv4(192, 168, 0, 1), MakeIPv4(1, 2, 3, 4)}));
  struct stat st {};
  ASSERT_EQ(stat(folder.File("Passwords.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(folder.List().size(), 2u);  // no temporary file left behind
}

// Empty lists and zero values delete each file instead of writing an empty one, and the in-memory
// tables go back to nullptr.
TEST_F(SettingsFiles, NothingToStoreRemovesTheFile) {
  folder.Write("Passwords.txt", "old\r\n");
  folder.Write("Banned.txt", "1.1.1.1\r\n");
  folder.Write("TrackerIP.txt", "1.1.1.1");
  folder.Write("ServersPerIP.txt", "4");
  CPtrList empty;
  app.SavePasswordList(empty);
  app.SaveBanList(empty);
  app.mTrackerIP = 0;
  app.SaveTrackerIP();
  app.mMaxServersPerIP = 0;
  app.SaveServersPerIP();
  EXPECT_TRUE(folder.List().empty());
  EXPECT_EQ(app.mPasswordTable, nullptr);
  EXPECT_EQ(app.mBanTable, nullptr);
}

// 3000000000 is above the signed 32-bit range, so this shows the value is written and read back
// unsigned.
TEST_F(SettingsFiles, ValuesAreWrittenWithoutLineEnd) {
  app.mTrackerIP = MakeIPv4(127, 0, 0, 1);
  app.SaveTrackerIP();
  app.mMaxServersPerIP = 3000000000u;
  app.SaveServersPerIP();
  EXPECT_EQ(folder.Read("TrackerIP.txt"), "127.0.0.1");
  EXPECT_EQ(folder.Read("ServersPerIP.txt"), "3000000000");
  app.mMaxServersPerIP = 0;
  app.LoadServersPerIP();
  EXPECT_EQ(app.mMaxServersPerIP, 3000000000u);
}

// Makes every write beyond a few bytes fail (EFBIG) while it lives.
class CFileSizeLimit {
 public:
  CFileSizeLimit() {
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &mOld);
    rlimit small = mOld;
    small.rlim_cur = 4;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  // Restores the saved limit so later writes, including the later checks and the folder's own
  // files, are unaffected.
  ~CFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &mOld); }

 private:
  rlimit mOld{};
};

// Each save under the limit throws SError; afterwards the files hold their old bytes and memory
// matches them, not the rejected values.
TEST_F(SettingsFiles, FailedRewriteKeepsTheOldFileAndMemoryAgrees) {
  folder.Write("Banned.txt", "10.0.0.1\r\n");
  folder.Write("Passwords.txt", "old\r\n");
  folder.Write("ServersPerIP.txt", "2");
  app.LoadBanList();
  app.LoadPasswordList();
  app.LoadServersPerIP();
  {
    // The scope ends before the reads below, so the limit is lifted by then.
    CFileSizeLimit limit;
    CPtrList bans, logins;
    AddBan(bans, MakeIPv4(10, 0, 0, 2));
    AddBan(bans, MakeIPv4(10, 0, 0, 3));
    AddLogin(logins, "new-password");
    EXPECT_THROW(app.SaveBanList(bans), SError);
    EXPECT_THROW(app.SavePasswordList(logins), SError);
    EXPECT_EQ(bans.mCount, 0u);  // the items were taken either way
    // Set before the failing save so that the final check shows the failure put the value back to
    // the file's 2.
    app.mMaxServersPerIP = 12345;
    EXPECT_THROW(app.SaveServersPerIP(), SError);
  }
  EXPECT_EQ(folder.Read("Banned.txt"), "10.0.0.1\r\n");
  EXPECT_EQ(folder.Read("Passwords.txt"), "old\r\n");
  EXPECT_EQ(folder.Read("ServersPerIP.txt"), "2");
  EXPECT_EQ(BanTable(), std::vector<uint32_t>{MakeIPv4(10, 0, 0, 1)});
  EXPECT_TRUE(Accepts("old"));
  EXPECT_FALSE(Accepts("new-password"));
  EXPECT_EQ(app.mMaxServersPerIP, 2u);
  EXPECT_EQ(folder.List().size(), 3u);  // no temporary file left behind
}

TEST_F(SettingsFiles, OptionsApplyTheLimitAtOnceAndSaveOnlyWhatChanged) {
  for (const char* name : {"a", "b", "c"}) {
    Bytes n = P(name), d = P("");
    SIPAddress address{kIPAddressType, uint16_t(name[0]), MakeIPv4(10, 0, 0, 1), 0};
    app.RegisterServer(address, 1, 0, 0, n.data(), d.data());
  }
  CPtrList logins, bans;
  AddLogin(logins, "pw");
  app.ApplyOptions(0, 1, logins, bans);
  EXPECT_EQ(app.mServerCount, 1u);
  EXPECT_EQ(folder.Read("ServersPerIP.txt"), "1");
  EXPECT_EQ(folder.Read("Passwords.txt"), "pw\r\n");
  EXPECT_FALSE(folder.Exists("TrackerIP.txt"));
  EXPECT_FALSE(folder.Exists("Banned.txt"));
  // The first call emptied logins, so this call saves an empty password list, which removes the
  // file.
  app.ApplyOptions(MakeIPv4(127, 0, 0, 1), 1, logins, bans);
  EXPECT_EQ(folder.Read("TrackerIP.txt"), "127.0.0.1");
  EXPECT_EQ(app.mTrackerIP, MakeIPv4(127, 0, 0, 1));
  EXPECT_FALSE(folder.Exists("Passwords.txt"));  // saved empty
}

}  // namespace

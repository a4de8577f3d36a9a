// The four settings files beside the executable: reading them whole into the
// tables, the lists exchanged with the options window, and rewriting them.
// A missing, empty or non-file item means the default; a file that exists
// but cannot be read raises. Writing an empty list, address 0 or limit 0
// removes the file, so no file ever holds just a default.
#include <cstdio>
#include <string>

#include "foundation/UFileSys.h"
#include "foundation/UMemory.h"
#include "foundation/UText.h"
#include "shell/UApplication.h"
#include "tracker/SettingsFile.h"
#include "tracker/TrackerServ.h"

namespace {

constexpr char kBannedFile[] = "Banned.txt";
constexpr char kPasswordsFile[] = "Passwords.txt";
constexpr char kTrackerIPFile[] = "TrackerIP.txt";
constexpr char kServersPerIPFile[] = "ServersPerIP.txt";
// Passed as the file mode only when the passwords file is written; the other three files are
// written with mode 0.
constexpr Uint32 kSecretMode = 0600;

// A settings file read whole; empty when it is missing, not a file or empty.
class CSettingsText {
 public:
  // Resolves the name in the application folder. A missing item or one that is not a file leaves
  // the object empty, which callers read as the default. A file that exists but fails to open or
  // read raises after both the buffer and the reference are freed.
  explicit CSettingsText(const char* name) {
    Uint8 pname[256];
    UText::MakePString(pname, name);
    TFSRef ref = UFileSys::New(
        UFileSys::kAppFolder, nullptr, pname,
        UFileSys::fsNilIfMissing | UFileSys::fsNilIfNotFile | UFileSys::fsResolveAliases, nullptr);
    if (!ref) return;
    try {
      UFileSys::Open(ref, UFileSys::kPermRead | UFileSys::kDenyWrite);
      Uint32 size = UFileSys::GetSize(ref);
      // A zero-size file allocates nothing, so mText stays null and Empty() is true.
      if (size > 0) {
        mText = static_cast<Uint8*>(UMemory::New(size));
        // mSize is the count Read returned, which can be smaller than the allocation, so parsers
        // never read past the bytes that were filled.
        mSize = UFileSys::Read(ref, 0, mText, size, 0);
      }
    } catch (...) {
      // mText is still null if the failure came before the allocation.
      UMemory::Dispose(mText);
      UFileSys::Dispose(ref);
      throw;
    }
    UFileSys::Dispose(ref);
  }
  ~CSettingsText() { UMemory::Dispose(mText); }
  CSettingsText(const CSettingsText&) = delete;
  CSettingsText& operator=(const CSettingsText&) = delete;

  bool Empty() const { return mSize == 0; }
  const Uint8* Text() const { return mText; }
  Uint32 Size() const { return mSize; }
  // Hands the buffer to the caller, and the destructor then frees nothing. mSize is left as it
  // was.
  Uint8* Release() {
    Uint8* text = mText;
    mText = nullptr;
    return text;
  }

 private:
  Uint8* mText = nullptr;
  Uint32 mSize = 0;
};

std::string SettingsPath(const char* name) {
  Uint8 pname[256];
  UText::MakePString(pname, name);
  // No flags are passed, so a path is formed even for a file that does not exist yet.
  TFSRef ref = UFileSys::New(UFileSys::kAppFolder, nullptr, pname, 0, nullptr);
  std::string path = UFileSys::GetPath(ref);
  UFileSys::Dispose(ref);
  return path;
}

void WriteSettings(const char* name, const std::string& content, Uint32 mode) {
  std::string path = SettingsPath(name);
  // Empty content removes the file rather than writing one that holds only a default.
  if (content.empty()) {
    RemoveSettingsFile(path.c_str());
  } else {
    ReplaceSettingsFile(path.c_str(), content.data(), static_cast<Uint32>(content.size()), mode);
  }
}

std::string AddressText(Uint32 host) {
  char text[16];
  // At most 15 characters go into the 16-byte buffer, and only the n returned are kept.
  Uint32 n = UTransport::IPAddressToText(host, text, 15);
  return std::string(text, n);
}

void FreeItems(CPtrList& list) {
  for (Uint32 i = 1; i <= list.mCount; ++i) UMemory::Dispose(list.GetItem(i));
  list.Clear();
}

}  // namespace

void CMyApplication::ClearBanTable() {
  UMemory::Dispose(mBanTable);
  mBanTable = nullptr;
  mBanCount = 0;
}

// The three blocks go together: mPasswordLines spans point into mPasswordText, and both are
// parallel to mPasswordTable.
void CMyApplication::ClearPasswordTable() {
  UMemory::Dispose(mPasswordTable);
  UMemory::Dispose(mPasswordLines);
  UMemory::Dispose(mPasswordText);
  mPasswordTable = nullptr;
  mPasswordLines = nullptr;
  mPasswordText = nullptr;
  mPasswordCount = 0;
}

void CMyApplication::LoadBanList() {
  // Cleared before reading, so a raise while reading leaves no ban table instead of a stale one.
  ClearBanTable();
  CSettingsText file(kBannedFile);
  if (!file.Empty()) mBanTable = ParseBanList(file.Text(), file.Size(), &mBanCount);
}

void CMyApplication::LoadPasswordList() {
  ClearPasswordTable();
  CSettingsText file(kPasswordsFile);
  if (file.Empty()) return;
  Uint32 count = 0;
  SMyTextSpan* lines = nullptr;
  Uint32* table = ParsePasswordList(file.Text(), file.Size(), &count, &lines);
  if (!table) return;
  mPasswordTable = table;
  mPasswordLines = lines;
  mPasswordCount = count;
  // The file buffer outlives this object because the spans point into it. When there is no table,
  // the destructor frees the buffer instead.
  mPasswordText = file.Release();
}

void CMyApplication::LoadTrackerIP() {
  CSettingsText file(kTrackerIPFile);
  // An empty or missing file leaves mTrackerIP unchanged, not 0.
  if (!file.Empty()) mTrackerIP = ParseTrackerIP(file.Text(), file.Size());
}

void CMyApplication::LoadServersPerIP() {
  CSettingsText file(kServersPerIPFile);
  if (!file.Empty()) mMaxServersPerIP = ParseServersPerIP(file.Text(), file.Size());
}

void CMyApplication::GetPasswordList(CPtrList& list) {
  CSettingsText file(kPasswordsFile);
  // Reads the file again, because the loaded table holds only checksums and spans, not separate
  // password strings.
  if (!file.Empty()) SplitLines(file.Text(), file.Size(), list);
}

void CMyApplication::GetBanList(CPtrList& list) {
  for (Uint32 i = 0; i < mBanCount; ++i) {
    auto* info = static_cast<SMyPermBanInfo*>(UMemory::New(sizeof(SMyPermBanInfo)));
    info->mIP = mBanTable[i];
    try {
      list.AddItem(info);
    } catch (...) {
      // Only the failed item is freed here. Items added earlier stay in list for the caller.
      UMemory::Dispose(info);
      throw;
    }
  }
}

void CMyApplication::SavePasswordList(CPtrList& list) {
  std::string content;
  for (Uint32 i = 1; i <= list.mCount; ++i) {
    const auto* info = static_cast<const SMyLoginInfo*>(list.GetItem(i));
    // Each password is cut to kMaxLoginLength bytes. The CR LF ending fits the line rule, since
    // the LF right after a CR is skipped.
    Uint32 n = info->mPassword[0] < kMaxLoginLength ? info->mPassword[0] : kMaxLoginLength;
    content.append(reinterpret_cast<const char*>(info->mPassword + 1), n);
    content += "\r\n";
  }
  // The items are freed before writing, so the list is emptied whether or not the write succeeds.
  FreeItems(list);
  try {
    WriteSettings(kPasswordsFile, content, kSecretMode);
  } catch (...) {
    // Reloading from disk makes the table match whichever file remains.
    LoadPasswordList();
    throw;
  }
  LoadPasswordList();
}

void CMyApplication::SaveBanList(CPtrList& list) {
  std::string content;
  for (Uint32 i = 1; i <= list.mCount; ++i) {
    content += AddressText(static_cast<const SMyPermBanInfo*>(list.GetItem(i))->mIP);
    content += "\r\n";
  }
  FreeItems(list);
  try {
    WriteSettings(kBannedFile, content, 0);
  } catch (...) {
    LoadBanList();
    throw;
  }
  LoadBanList();
}

void CMyApplication::SaveTrackerIP() {
  try {
    WriteSettings(kTrackerIPFile, mTrackerIP ? AddressText(mTrackerIP) : std::string(), 0);
  } catch (...) {
    // Set to 0 first because LoadTrackerIP keeps the old value when the file is missing or empty.
    // With no file on disk, a failed save brings memory back to 0.
    mTrackerIP = 0;
    LoadTrackerIP();
    throw;
  }
}

void CMyApplication::SaveServersPerIP() {
  char text[16];
  // A limit of 5 gives "5" with n = 1. A limit of 0 gives n = 0, so the file is removed.
  Uint32 n = mMaxServersPerIP ? UText::Format(text, sizeof(text), "%u", mMaxServersPerIP) : 0;
  try {
    WriteSettings(kServersPerIPFile, std::string(text, n), 0);
  } catch (...) {
    mMaxServersPerIP = 0;
    LoadServersPerIP();
    throw;
  }
}

void CMyApplication::ApplyOptions(Uint32 trackerIP, Uint32 maxServersPerIP, CPtrList& passwords,
                                  CPtrList& bans) {
  try {
    SavePasswordList(passwords);
    SaveBanList(bans);
  } catch (...) {
    // Either Save has already emptied its own list, so this frees whatever is left. For example,
    // the bans list is still full when SavePasswordList raised.
    FreeItems(passwords);
    FreeItems(bans);
    throw;
  }
  // Each value is set in memory only together with its file, so a failure
  // leaves memory agreeing with the disk.
  if (maxServersPerIP != mMaxServersPerIP) {
    mMaxServersPerIP = maxServersPerIP;
    SaveServersPerIP();
    // Runs only after the save succeeded. It recounts every address under the new limit and drops
    // the excess servers.
    ApplyServersPerIP();
  }
  if (trackerIP != mTrackerIP) {
    mTrackerIP = trackerIP;
    SaveTrackerIP();
    // The endpoints stay bound where they are until the next start.
    UApplication::PostMessage(msgRestartNotice, nullptr, 0, kPriorityNormal,
                              CApplication::MessageProc, this, nullptr);
  }
}

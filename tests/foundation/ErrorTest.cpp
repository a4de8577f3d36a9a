// Error mapping, errno translation, error texts, the error box, the log line
// and the debug log.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include "AlertCapture.h"
#include "TempFolder.h"
#include "foundation/UDebug.h"
#include "foundation/UError.h"
#include "foundation/UFileSys.h"

namespace {

// Starts type and id at -1, so a MapOSError call that left either output unwritten shows up as -1
// instead of passing by chance, and returns both as an int pair that compares directly with
// make_pair.
std::pair<int, int> Mapped(Int32 code) {
  Int16 type = -1, id = -1;
  UError::MapOSError(code, &type, &id);
  return {type, id};
}

TEST(UErrorMap, EveryRowAndMisses) {
  const struct {
    Int32 os;
    int type, id;
  } rows[] = {
      {2, 4, 103},     {3, 4, 102},     {5, 4, 117},     {8, 3, 101},     {14, 3, 101},
      {15, 4, 105},    {17, 4, 129},    {19, 4, 111},    {32, 4, 116},    {50, 4, 110},
      {52, 4, 115},    {80, 4, 115},    {108, 4, 112},   {112, 4, 101},   {120, 4, 110},
      {123, 4, 119},   {161, 4, 119},   {183, 4, 115},   {206, 4, 119},   {1393, 4, 106},
      {1400, 3, 102},  {1413, 1, 11},   {10048, 8, 112}, {10049, 8, 112}, {10050, 8, 106},
      {10051, 8, 106}, {10052, 8, 106}, {10053, 8, 100}, {10054, 8, 100}, {10055, 8, 100},
      {10056, 8, 100}, {10057, 8, 100}, {10058, 8, 100}, {10059, 8, 100}, {10060, 8, 103},
      {10061, 8, 104}, {10062, 8, 100}, {10063, 8, 100}, {10064, 8, 103}, {10065, 8, 106},
      {11001, 8, 101}, {11002, 8, 101},
  };
  // Pins the table's size, so adding or dropping a row without updating this count fails before
  // any mapping is checked.
  ASSERT_EQ(std::size(rows), 42u);
  // Each listed code must give exactly its listed type/id pair, and streaming r.os names the
  // failing code in the output.
  for (const auto& r : rows) EXPECT_EQ(Mapped(r.os), std::make_pair(r.type, r.id)) << r.os;
  // Codes absent from the table all fall back to 1/1. These include zero, negatives, neighbours of
  // listed codes such as 4 and 11003, and the largest Int32.
  for (Int32 miss : {0, 1, 4, 9999, 11003, -2, 2147483647})
    EXPECT_EQ(Mapped(miss), std::make_pair(1, 1)) << miss;
}

TEST(UErrorMap, ErrnoTranslationKeepsClassesAndCodes) {
  const struct {
    int err;
    Int32 os;
    int type, id;
  } rows[] = {
      {ENOENT, 2, 4, 103},
      {ENOTDIR, 3, 4, 102},
      {EACCES, 5, 4, 117},
      {EPERM, 5, 4, 117},
      {EISDIR, 5, 4, 117},
      {ENOMEM, 8, 3, 101},
      {EXDEV, 17, 4, 129},
      {EROFS, 19, 4, 111},
      {EBUSY, 32, 4, 116},
      {EEXIST, 80, 4, 115},
      {ENOSPC, 112, 4, 101},
      {ENOSYS, 120, 4, 110},
      {ENAMETOOLONG, 206, 4, 119},
      {EADDRINUSE, 10048, 8, 112},
      {EADDRNOTAVAIL, 10049, 8, 112},
      {ENETDOWN, 10050, 8, 106},
      {ENETUNREACH, 10051, 8, 106},
      {ECONNABORTED, 10053, 8, 100},
      {ECONNRESET, 10054, 8, 100},
      {EPIPE, 10054, 8, 100},
      {ENOTCONN, 10057, 8, 100},
      {ETIMEDOUT, 10060, 8, 103},
      {ECONNREFUSED, 10061, 8, 104},
      {EHOSTUNREACH, 10065, 8, 106},
      {EAGAIN, 10035, 1, 1},
      {EINVAL, 87, 1, 1},
  };
  // Checks both steps: the errno becomes the listed OS code, and that code maps to the listed
  // pair. So errno values that share a code, such as EACCES, EPERM and EISDIR all going to 5, also
  // share a class.
  for (const auto& r : rows) {
    EXPECT_EQ(UError::TranslateErrno(r.err), r.os) << strerror(r.err);
    // EAGAIN and EINVAL translate to codes that have no row in the mapping table, so they still
    // come out as 1/1.
    EXPECT_EQ(Mapped(UError::TranslateErrno(r.err)), std::make_pair(r.type, r.id))
        << strerror(r.err);
  }
  // No counterpart: shown as base + errno, classed as unknown.
  EXPECT_EQ(UError::TranslateErrno(EDOM), UError::kErrnoBase + EDOM);
  // An errno with no counterpart is offset by kErrnoBase and lands outside the table, so it maps
  // to 1/1.
  EXPECT_EQ(Mapped(UError::TranslateErrno(EDOM)), std::make_pair(1, 1));
}

TEST(UErrorRaise, RecordsOSNumberAndClearsFlags) {
  try {
    // RaiseOSError reads the errno set here. ECONNREFUSED translates to 10061, which maps to
    // 8/104, and the raw 10061 is kept in special.
    errno = ECONNREFUSED;
    UError::RaiseOSError("UTest", 12);
    ADD_FAILURE() << "no raise";
  } catch (const SError& e) {
    EXPECT_EQ(e.type, 8);
    EXPECT_EQ(e.id, 104);
    EXPECT_EQ(e.special, 10061);
    EXPECT_STREQ(e.file, "UTest");
    EXPECT_EQ(e.line, 12u);
    // Zero flags means the raised error carries no kErrorFlagSilent bit, so Alert would show it.
    EXPECT_EQ(e.flags, 0);
  }
  try {
    // RaiseOSCode takes the code directly instead of reading errno. The unmapped 9999 still
    // raises, as 1/1, and keeps 9999 in special.
    UError::RaiseOSCode(9999, "M", 3);
    ADD_FAILURE() << "no raise";
  } catch (const SError& e) {
    EXPECT_EQ((std::pair<int, int>(e.type, e.id)), std::make_pair(1, 1));
    EXPECT_EQ(e.special, 9999);
  }
  try {
    // A plain Raise with a caller-chosen type and id leaves special and flags at zero.
    UError::Raise(errorType_Misc, 2, "UTransport", 7);
    ADD_FAILURE() << "no raise";
  } catch (const SError& e) {
    EXPECT_EQ(e.special, 0);
    EXPECT_EQ(e.flags, 0);
  }
}

// GetMessage writes at most max characters into buf and returns the count, which becomes the
// string length. The 300-byte buffer leaves room above the default limit of 255.
std::string Message(const SError& e, Uint32 max = 255) {
  char buf[300];
  return std::string(buf, UError::GetMessage(e, buf, max));
}

// Same pattern for GetIDText, with a default limit of 127.
std::string IDText(const SError& e, Uint32 max = 127) {
  char buf[300];
  return std::string(buf, UError::GetIDText(e, buf, max));
}

TEST(UErrorTexts, MessagesAndIdentificationTemplates) {
  // SError fields are given positionally as type, id, file, line, special, flags, matching what
  // the raise test reads back.
  const SError noMem{3, 101, "UMemory", 40, 0, 0};
  const SError missing{4, 103, "UFileSys", 120, 2, 0};
  const SError anon{8, 100, "", 5, 0, 0};
  const SError anonOS{8, 104, nullptr, 5, -10061, 0};
  // Only some pairs have their own text. 3/101 has one, while 4/103 and 3/102 fall back to the
  // generic unknown-error text.
  EXPECT_EQ(Message(noMem), "Not enough memory.  Try closing windows.");
  EXPECT_EQ(Message(missing), "An unknown error has occured.");
  EXPECT_EQ(Message(SError{3, 102, nullptr, 0, 0, 0}), "An unknown error has occured.");
  // A limit of 10 cuts the message to its first 10 characters with no marker.
  EXPECT_EQ(Message(noMem, 10), "Not enough");

  // The ID text is "ID type/id", then " [special]" only when special is nonzero, then " @ file
  // #line" only when file is non-null and non-empty. With an empty file name, the line number goes
  // too.
  EXPECT_EQ(IDText(noMem), "ID 3/101 @ UMemory #40");
  EXPECT_EQ(IDText(missing), "ID 4/103 [2] @ UFileSys #120");
  EXPECT_EQ(IDText(anon), "ID 8/100");
  // A negative special is printed with its sign.
  EXPECT_EQ(IDText(anonOS), "ID 8/104 [-10061]");
  // With max 8 the text stops after exactly "ID 4/103".
  EXPECT_EQ(IDText(missing, 8), "ID 4/103");
}

TEST(UErrorAlert, BoxTextAndSilence) {
  // CAlertCapture records boxes instead of showing them, so Shown() lists each Alert that got
  // through.
  CAlertCapture alerts;
  UError::Alert(SError{3, 101, "UMemory", 40, 0, 0});
  // The silent flag suppresses the second box entirely, leaving one captured alert.
  UError::Alert(SError{4, 103, "UFileSys", 9, 2, kErrorFlagSilent});
  ASSERT_EQ(alerts.Shown().size(), 1u);
  // The box text is the message, a blank line, then the ID text, under the caption ERROR.
  EXPECT_EQ(alerts.Shown()[0].caption, "ERROR");
  EXPECT_EQ(alerts.Shown()[0].text,
            "Not enough memory.  Try closing windows.\n\nID 3/101 @ UMemory #40");
}

TEST(UErrorLog, LinePadsOrCutsTheTimestamp) {
  const SError err{4, 103, "UFileSys", 120, 2, 0};
  // Each log line ends with the message, the ID text in parentheses, then a lone CR with no LF.
  const std::string tail = " An unknown error has occured. (ID 4/103 [2] @ UFileSys #120)\r";
  const struct {
    std::string stamp;
    std::string field;
  } cases[] = {
      {"1/2/24 3:04:05 PM", "1/2/24 3:04:05 PM     "},
      {"Wednesday, 12 September 2024 13:14:15", "Wednesday, 12 Septembe"},
      {std::string(22, 's'), std::string(22, 's')},
      {"", std::string(22, ' ')},
  };
  // The timestamp fills a fixed 22-character field. A 17-character stamp gets 5 spaces, longer
  // stamps are cut at 22, exactly 22 is kept, and an empty stamp becomes 22 spaces.
  for (const auto& c : cases) {
    char line[300];
    // The stamp is passed as a pointer and length, so it needs no terminator.
    Uint32 n =
        UError::FormatLogLine(line, 255, c.stamp.data(), static_cast<Uint32>(c.stamp.size()), err);
    EXPECT_EQ(std::string(line, n), c.field + tail) << c.stamp;
  }
  // A line longer than 255 characters is cut at 255.
  const std::string longFile(200, 'm');
  const SError longErr{4, 103, "x", 1, 2, 0};
  char line[300];
  const SError withLongFile{4, 103, longFile.c_str(), 1, 2, 0};
  // A 200-character file name pushes the line past 255, so the result is capped at the 255 limit.
  EXPECT_LE(UError::FormatLogLine(line, 255, "t", 1, withLongFile), 255u);
  // With room to spare, the length is the sum of its parts: 22 stamp field + 1 space + 29 message
  // + 2 for " (" + 19 ID text + 2 for ")\r" = 75.
  EXPECT_EQ(UError::FormatLogLine(line, 300, "t", 1, longErr),
            22u + 1 + 29 + 2 + std::strlen("ID 4/103 [2] @ x #1") + 2);
}

TEST(UErrorLog, TimestampIsLocalDateAndTime) {
  char stamp[128];
  Uint32 n = UError::GetTimeStamp(stamp, 127);
  // Only the loose shape is checked, since the text follows the local clock and settings: more
  // than 8 characters, a space and a colon.
  ASSERT_GT(n, 8u);
  const std::string s(stamp, n);
  EXPECT_NE(s.find(' '), std::string::npos) << s;
  EXPECT_NE(s.find(':'), std::string::npos) << s;
  // A limit of 3 truncates and returns exactly 3.
  EXPECT_EQ(UError::GetTimeStamp(stamp, 3), 3u);
}

// Splits on CR, the log's line ending. Every line must end with CR, and the EXPECT flags any bytes
// left after the last one.
std::vector<std::string> SplitCR(const std::string& s) {
  std::vector<std::string> lines;
  std::string::size_type start = 0, cr;
  while ((cr = s.find('\r', start)) != std::string::npos) {
    lines.push_back(s.substr(start, cr - start));
    start = cr + 1;
  }
  EXPECT_EQ(start, s.size()) << "text after the last CR";
  return lines;
}

TEST(UErrorLog, AppendCreatesThenAppendsAfterLastByte) {
  CTempFolder dir;
  // The existing content ending in CR shows that appends land after the last byte instead of
  // overwriting from the start.
  dir.Write("Error Log.txt", "old\r");
  TFSRef ref = UFileSys::NewFromPath(dir.File("Error Log.txt").c_str(),
                                     static_cast<Uint32>(dir.File("Error Log.txt").size()));
  UError::AppendToLog(ref, SError{4, 103, "UFileSys", 7, 2, 0});
  UError::AppendToLog(ref, SError{3, 101, "UMemory", 8, 0, 0});
  // AppendToLog opens and closes the file itself on each call, so the reference is left closed.
  EXPECT_FALSE(UFileSys::IsOpen(ref));
  auto lines = SplitCR(dir.Read("Error Log.txt"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "old");
  // substr(22) skips the timestamp field, whose value changes from run to run.
  EXPECT_EQ(lines[1].substr(22), " An unknown error has occured. (ID 4/103 [2] @ UFileSys #7)");
  EXPECT_EQ(lines[2].substr(22),
            " Not enough memory.  Try closing windows. (ID 3/101 @ UMemory #8)");
  UFileSys::Dispose(ref);

  TFSRef fresh = UFileSys::NewFromPath(dir.File("new.txt").c_str(),
                                       static_cast<Uint32>(dir.File("new.txt").size()));
  // A missing file is created on the first append, and even an error with all-zero fields writes
  // one line.
  UError::AppendToLog(fresh, SError{1, 1, nullptr, 0, 0, 0});
  EXPECT_EQ(SplitCR(dir.Read("new.txt")).size(), 1u);
  UFileSys::Dispose(fresh);
}

TEST(UErrorLog, UnwritableOrLockedLogLosesTheLineQuietly) {
  CAlertCapture alerts;
  CTempFolder dir;
  const std::string locked = dir.File("locked.txt");
  dir.Write("locked.txt", "keep");
  int holder = ::open(locked.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  // A shared flock held on a separate descriptor holds off writers, so the log's open fails.
  ASSERT_EQ(::flock(holder, LOCK_SH), 0);  // another holder denying writes
  TFSRef ref = UFileSys::NewFromPath(locked.c_str(), static_cast<Uint32>(locked.size()));
  UError::AppendToLog(ref, SError{4, 103, "UFileSys", 7, 2, 0});
  // The failed append leaves the content untouched and the reference closed, and nothing is raised
  // out of AppendToLog.
  EXPECT_EQ(dir.Read("locked.txt"), "keep");
  EXPECT_FALSE(UFileSys::IsOpen(ref));
  ::close(holder);
  UFileSys::Dispose(ref);

  const std::string missingDir = dir.File("no/such/folder.txt");
  TFSRef bad = UFileSys::NewFromPath(missingDir.c_str(), static_cast<Uint32>(missingDir.size()));
  // A parent folder that does not exist also fails the open. The final check shows that neither
  // failure produced an alert.
  UError::AppendToLog(bad, SError{4, 103, "UFileSys", 7, 2, 0});
  UFileSys::Dispose(bad);
  EXPECT_TRUE(alerts.Shown().empty());
}

TEST(UDebugLog, AppendsCRLinesBesideTheApplication) {
  // As UFileSysNew shows, a CTempFolder built with true becomes the application folder, which is
  // where debuglog.txt is written.
  CTempFolder dir(true);
  UDebug::Log("first %d", 1);
  // A 3000-character message is cut to 2047 characters, and its CR terminator is still written.
  UDebug::Log("%s", std::string(3000, 'x').c_str());
  const std::string text = dir.Read("debuglog.txt");
  auto lines = SplitCR(text);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "first 1");
  EXPECT_EQ(lines[1], std::string(2047, 'x'));
}

TEST(UDebugAlert, FormatsAndCapsAtTheBoxLimit) {
  CAlertCapture alerts;
  // AssertFailed shows a DEBUG box reading "Assertion failed: ", the text, " #" and the number.
  UDebug::AssertFailed("ANSI", 42);
  // The box text is capped at 1023 characters.
  UDebug::Alert("%s", std::string(2000, 'y').c_str());
  ASSERT_EQ(alerts.Shown().size(), 2u);
  EXPECT_EQ(alerts.Shown()[0].caption, "DEBUG");
  EXPECT_EQ(alerts.Shown()[0].text, "Assertion failed: ANSI #42");
  EXPECT_EQ(alerts.Shown()[1].text, std::string(1023, 'y'));
}

}  // namespace

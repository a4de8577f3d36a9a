// Process entry: the command line and its documents, exit actions, and the
// exit status of normal and abnormal ends.
#include <cstring>

#include "AppFixture.h"
#include "shell/UOperatingSystem.h"

namespace {

// Drains the list: Next copies one item into the buffer and returns its length, or 0 when none is
// left; items must fit in 256 bytes.
std::vector<std::string> ReadAll() {
  std::vector<std::string> items;
  char buffer[256];
  while (uint32_t n = UDocumentList::Next(buffer, sizeof buffer)) items.emplace_back(buffer, n);
  return items;
}

// Double quotes are removed, a lone quote gives no items, and a line with two colons is split at
// spaces, runs of spaces included; reading every item leaves the list empty.
TEST(DocumentList, ItemsOfACommandLine) {
  struct {
    const char* line;
    std::vector<std::string> items;
  } cases[] = {
      {"install", {"install"}},
      {"a b c", {"a b c"}},  // at most one colon: the whole line is one item
      {"C:\\My Files\\a b.txt", {"C:\\My Files\\a b.txt"}},
      {"\"/home/me/a b.txt\"", {"/home/me/a b.txt"}},
      {"\"", {}},
      {"tessaly://host/x y:z", {"tessaly://host/x", "y:z"}},
      {"a:1  b:2 ", {"a:1", "b:2"}},
  };
  for (auto& c : cases) {
    UDocumentList::Set(c.line, static_cast<uint32_t>(strlen(c.line)));
    EXPECT_EQ(ReadAll(), c.items) << c.line;
    EXPECT_TRUE(UDocumentList::IsEmpty()) << c.line;
  }
}

std::vector<std::string> sSeenDocuments;
void CaptureDocuments() {
  sSeenDocuments = ReadAll();
}

// A line starting with "-Embedding" in any case, even "-embeddingfoo", gives no documents;
// "-Embed" is too short to match, and an empty or null line gives none.
TEST(ProcessEntry, EmbeddingLineGivesNoDocuments) {
  struct {
    const char* line;
    std::vector<std::string> items;
  } cases[] = {
      {"-Embedding", {}},
      {"-EMBEDDING x:y z:w", {}},
      {"-embeddingfoo", {}},
      {"-Embed", {"-Embed"}},
      {"", {}},
      {nullptr, {}},
  };
  for (auto& c : cases) {
    // "unset" proves the main procedure ran and replaced the list.
    sSeenDocuments = {"unset"};
    UOperatingSystem::SetExitStatus(0);
    EXPECT_EQ(UOperatingSystem::ApplicationEntry(c.line, CaptureDocuments), 0);
    EXPECT_EQ(sSeenDocuments, c.items) << (c.line ? c.line : "(nil)");
  }
}

// ProcessEntry drops argv[0] and joins the rest with spaces, so "x:1 y:2" is split into two items.
TEST(ProcessEntry, ArgumentsAreJoinedWithoutTheProgramName) {
  char prog[] = "tracker", a[] = "x:1", b[] = "y:2";
  char* argv[] = {prog, a, b, nullptr};
  sSeenDocuments.clear();
  UOperatingSystem::SetExitStatus(0);
  EXPECT_EQ(UOperatingSystem::ProcessEntry(3, argv, CaptureDocuments), 0);
  EXPECT_EQ(sSeenDocuments, (std::vector<std::string>{"x:1", "y:2"}));
}

// Throws the SError by value rather than through UError::Raise, with kErrorFlagSilent set.
void RaiseSilently() {
  SError err{errorType_FileSys, 117, "Test", 3, 0, kErrorFlagSilent};
  throw err;
}
void Normal() {}
void ProtectedNormal() {
  EXPECT_TRUE(UOperatingSystem::RunProtected([] {}));
}
void ProtectedError() {
  bool afterThrow = false;
  EXPECT_FALSE(UOperatingSystem::RunProtected([&] {
    RaiseSilently();
    afterThrow = true;
  }));
  EXPECT_FALSE(afterThrow);
}
void OtherException() {
  throw 42;
}

// The status is 1 when RunProtected catches an error even though main then returns normally, and
// also when an SError or any other exception escapes main.
TEST(ProcessEntry, ExitStatusTellsAbnormalEnds) {
  struct {
    const char* name;
    UOperatingSystem::TMainProc main;
    int status;
  } cases[] = {
      {"normal", Normal, 0},
      {"protected, no error", ProtectedNormal, 0},
      {"error in the protected part", ProtectedError, 1},
      {"error escaping main", RaiseSilently, 1},
      {"other exception escaping main", OtherException, 1},
  };
  for (auto& c : cases) {
    // The status persists between entries, so each case starts from 0.
    UOperatingSystem::SetExitStatus(0);
    EXPECT_EQ(UOperatingSystem::ApplicationEntry(nullptr, c.main), c.status) << c.name;
  }
  UOperatingSystem::SetExitStatus(0);
}

std::vector<int> sExitOrder;
void ExitOne() {
  sExitOrder.push_back(1);
}
void ExitRaises() {
  sExitOrder.push_back(2);
  UError::Raise(errorType_Misc, 1, "Test", 1);
}

// Exit actions run in the order added, a duplicate runs each time, one that raises does not stop
// the later ones, and RunExitActions after the entry runs none again.
TEST(ProcessEntry, ExitActionsRunOnceInOrder) {
  sExitOrder.clear();
  UOperatingSystem::AddExitAction(ExitOne);
  UOperatingSystem::AddExitAction(ExitRaises);
  UOperatingSystem::AddExitAction(ExitOne);
  UOperatingSystem::ApplicationEntry(nullptr, Normal);
  UOperatingSystem::RunExitActions();
  EXPECT_EQ(sExitOrder, (std::vector<int>{1, 2, 1}));
}

// Any text containing "://" counts as a URL.
bool LooksLikeURL(const char* text, uint32_t length) {
  return std::string(text, length).find("://") != std::string::npos;
}

// The fixture's application is replaced so that the new one's start-up sees the list; both files
// reach OpenDocument, and the URL then reaches HandleMessage as msgOpenURL.
TEST_F(AppTest, CommandLineDocumentsReachTheApplication) {
  delete app;
  const char line[] = "tessaly://host/a /tmp/one:1 /tmp/two";
  UDocumentList::Set(line, sizeof line - 1);
  UDocumentList::SetURLRecogniser(LooksLikeURL);
  app = new CRecordingApp;  // its start-up posts the open-documents message
  UApplication::ProcessMessages();
  UDocumentList::SetURLRecogniser(nullptr);
  EXPECT_EQ(app->calls, (std::vector<std::string>{"OpenDocuments", "OpenDocument", "OpenDocument",
                                                  "URL tessaly://host/a"}));
}

}  // namespace

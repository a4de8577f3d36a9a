// The framework queue on its own message system: selection order, replace,
// flush, filters and the guard around handlers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/UError.h"
#include "foundation/UFileSys.h"
#include "shell/UMessageSys.h"

namespace {

// One delivery as a handler saw it: data is a copy of the payload bytes, and it is empty when the
// data pointer was null.
struct SSeen {
  uint32_t code;
  void* object;
  std::string data;
};

// Handler context shared by Record and Guarded; error keeps the payload of the last msgError, and
// errors counts those messages.
struct SLog {
  std::vector<SSeen> seen;
  SError error{};
  int errors = 0;
};

// Copies size bytes at delivery, so the tests can check contents after the system's own buffer is
// gone; with a null pointer the size is ignored, as the test posting null data with size 3 relies
// on.
void Record(void* context, void* object, uint32_t code, const void* data, uint32_t size) {
  auto* log = static_cast<SLog*>(context);
  log->seen.push_back(
      {code, object, data ? std::string(static_cast<const char*>(data), size) : std::string()});
}

// Default handler of the guard tests: message 1 records the error, 5 raises,
// 6 throws something that is not an SError, and an error raises again when
// the error's id says so.
void Guarded(void* context, void* object, uint32_t code, const void* data, uint32_t size) {
  auto* log = static_cast<SLog*>(context);
  Record(context, object, code, data, size);
  if (code == msgError) {
    ++log->errors;
    // Inside a void function an ASSERT failure only returns from Guarded, so the memcpy below
    // never reads a payload of the wrong size.
    ASSERT_EQ(size, sizeof(SError));
    std::memcpy(&log->error, data, sizeof(SError));
    // Id 77 comes only from message 7, so this second raise happens while the error message itself
    // is being handled.
    if (log->error.id == 77) UError::Raise(errorType_Misc, 78, "Test", 2);
  }
  if (code == 5) UError::Raise(errorType_Transport, 104, "Test", 12);
  if (code == 7) UError::Raise(errorType_Misc, 77, "Test", 1);
  if (code == 6) throw std::runtime_error("not an SError");
}

class MessageSysTest : public ::testing::Test {
 protected:
  // A fresh system per test keeps queued messages and the default handler from leaking into the
  // next test.
  void SetUp() override { sys = UMessageSys::New(); }
  void TearDown() override { UMessageSys::Dispose(sys); }
  // Sizes come from strlen, so the terminating NUL is never part of the payload, and null data is
  // posted with size 0.
  void Post(uint32_t code, int16_t priority, const char* data = nullptr, void* object = nullptr,
            TMessageProc proc = Record) {
    UMessageSys::Post(sys, code, data, data ? static_cast<uint32_t>(strlen(data)) : 0, priority,
                      proc, &log, object);
  }
  void Replace(uint32_t code, int16_t priority, const char* data, void* object) {
    UMessageSys::Replace(sys, code, data, static_cast<uint32_t>(strlen(data)), priority, Record,
                         &log, object);
  }
  // Loops until Execute returns false, then returns the codes of every delivery logged since the
  // log was last cleared, not only this run's; the filter test relies on that.
  std::vector<uint32_t> RunAll(const uint32_t* filter = nullptr) {
    while (UMessageSys::Execute(sys, filter)) {
    }
    std::vector<uint32_t> codes;
    for (auto& s : log.seen) codes.push_back(s.code);
    return codes;
  }
  std::vector<std::string> Datas() {
    std::vector<std::string> out;
    for (auto& s : log.seen) out.push_back(s.data);
    return out;
  }
  TMessageSys sys = nullptr;
  SLog log;
  // Used only for their addresses, as three distinct object identities.
  int objA = 0, objB = 0, objC = 0;
};

// Worked case: priorities {0, 10, 0, -20} run code 12 first (10), then 11 and 13 (both 0, in
// posting order), then 14 (-20).
TEST_F(MessageSysTest, HighestPriorityFirstAndEarliestAmongEquals) {
  struct {
    std::vector<int16_t> priorities;
    std::vector<uint32_t> order;  // codes are 1-based posting positions + 10
  } cases[] = {
      {{0, 10, 0, -20}, {12, 11, 13, 14}},
      {{-20, -20, 0}, {13, 11, 12}},
      {{5, 5, 5}, {11, 12, 13}},
      {{-1, 3, 2, 3}, {12, 14, 13, 11}},
  };
  for (auto& c : cases) {
    // The queue is already empty after each RunAll, so only the log needs clearing between cases.
    log.seen.clear();
    for (size_t i = 0; i < c.priorities.size(); ++i)
      Post(static_cast<uint32_t>(11 + i), c.priorities[i]);
    EXPECT_EQ(RunAll(), c.order);
  }
}

// A handler's higher-priority post runs next, before what was already queued.
void PostUrgent(void* context, void* object, uint32_t code, const void* data, uint32_t size) {
  Record(context, object, code, data, size);
  // The object argument carries both the system and the log, because the context is the log Record
  // writes to.
  auto* pair = static_cast<std::pair<TMessageSys, SLog*>*>(object);
  // Priority 50 is above the 0 of the already queued 1001, so 99 runs before it.
  UMessageSys::Post(pair->first, 99, nullptr, 0, 50, Record, pair->second, nullptr);
}

TEST_F(MessageSysTest, PostFromHandlerWithHigherPriorityRunsNext) {
  std::pair<TMessageSys, SLog*> pair{sys, &log};
  UMessageSys::Post(sys, 1000, nullptr, 0, 0, PostUrgent, &log, &pair);
  Post(1001, 0);
  EXPECT_EQ(RunAll(), (std::vector<uint32_t>{1000, 99, 1001}));
}

TEST_F(MessageSysTest, DataIsACopyTakenWhenPosting) {
  char text[] = "abc";
  UMessageSys::Post(sys, 4, text, 3, 0, Record, &log, nullptr);
  // Changing the caller's buffer after the post must not reach the handler.
  text[0] = 'X';
  RunAll();
  EXPECT_EQ(Datas(), std::vector<std::string>{"abc"});
}

TEST_F(MessageSysTest, ReplaceKeepsOnePlaceInTheQueue) {
  struct {
    const char* name;
    const char* newData;
    void* object;  // object given to Replace
    std::vector<std::string> datas;
  } cases[] = {
      // same size: updated in place, keeps its place before "m"
      {"same size", "NEW", &objA, {"NEW", "mid", "end"}},
      // other size: the new message takes the old one's place
      {"other size", "longer", &objA, {"longer", "mid", "end"}},
      // nil object matches the queued message whatever its object
      {"nil object", "nil", nullptr, {"nil", "mid", "end"}},
      // the first message with that object is the match
      {"later object", "oth", &objB, {"old", "mid", "oth"}},
      // an object nothing queued has: appended
      {"other object", "oth", &objC, {"old", "mid", "end", "oth"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.seen.clear();
    // Queue before Replace: code 2 "old" with objA, code 9 "mid", code 2 "end" with objB, all at
    // priority -20.
    Post(2, -20, "old", &objA);
    Post(9, -20, "mid");
    Post(2, -20, "end", &objB);  // same code, later: the first match wins
    // For objC nothing matches, so the new message goes in after "end" at the same priority.
    Replace(2, -20, c.newData, c.object);
    RunAll();
    EXPECT_EQ(Datas(), c.datas);
  }
}

TEST_F(MessageSysTest, ReplaceTakesTheNewPriorityAndObject) {
  Post(2, -20, "t1", &objA);
  Post(3, 0, "x");
  // The new priority 10 lets the replaced message run ahead of "x" at 0, and the null object
  // overwrites objA.
  Replace(2, 10, "t2", nullptr);
  RunAll();
  ASSERT_EQ(log.seen.size(), 2u);
  EXPECT_EQ(log.seen[0].code, 2u);
  EXPECT_EQ(log.seen[0].data, "t2");
  EXPECT_EQ(log.seen[0].object, nullptr);
}

TEST_F(MessageSysTest, ReplaceWithDataOverAMessageWithoutDataKeepsTheData) {
  // A null pointer with a nonzero size is delivered as empty data, so any "abc" seen later comes
  // from Replace.
  UMessageSys::Post(sys, 2, nullptr, 3, 0, Record, &log, nullptr);
  Replace(2, 0, "abc", nullptr);
  RunAll();
  EXPECT_EQ(Datas(), std::vector<std::string>{"abc"});
}

TEST_F(MessageSysTest, FlushMatchesHandlerAndObject) {
  SLog other;
  struct {
    void* object;
    std::vector<std::string> left;
  } cases[] = {
      {nullptr, {"other"}},            // nil: every object of that handler
      {&objA, {"b", "nil", "other"}},  // only that object
  };
  for (auto& c : cases) {
    log.seen.clear();
    other.seen.clear();
    Post(1, 0, "a", &objA);
    Post(1, 0, "b", &objB);
    Post(1, 0, "nil", nullptr);
    // Same handler and object objA but a different context: the results show Flush leaves it
    // queued.
    UMessageSys::Post(sys, 1, "other", 5, 0, Record, &other, &objA);
    UMessageSys::Flush(sys, Record, &log, c.object);
    RunAll();
    std::vector<std::string> left = Datas();
    // The other log's deliveries go after this log's, so each case compares a single list.
    for (auto& s : other.seen) left.push_back(s.data);
    EXPECT_EQ(left, c.left);
  }
}

TEST_F(MessageSysTest, FilterTakesOnlyListedCodes) {
  Post(5, 10);
  Post(1, 0);
  Post(7, 20);
  Post(1, -5);
  // The filter list ends at 0; only code 1 passes, and both such messages run in priority order
  // (0, then -5), leaving 5 and 7 queued.
  const uint32_t errorsOnly[] = {1, 0};
  EXPECT_EQ(RunAll(errorsOnly), (std::vector<uint32_t>{1, 1}));
  EXPECT_EQ(UMessageSys::Count(sys), 2u);
  // The first two entries are from the filtered run; then 7 (priority 20) runs before 5 (priority
  // 10).
  EXPECT_EQ(RunAll(), (std::vector<uint32_t>{1, 1, 7, 5}));
}

TEST_F(MessageSysTest, NilProcGoesToTheDefaultHandlerOrIsDropped) {
  // A null handler and no default handler: Execute still reports a step, and nothing is recorded.
  UMessageSys::Post(sys, 4, nullptr, 0, 0, nullptr, nullptr, nullptr);
  EXPECT_TRUE(UMessageSys::Execute(sys));  // dropped: no default handler
  UMessageSys::SetDefaultHandler(sys, Record, &log);
  UMessageSys::Post(sys, 5, nullptr, 0, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(RunAll(), std::vector<uint32_t>{5});
}

TEST_F(MessageSysTest, SErrorFromHandlerBecomesErrorMessageForTheDefaultHandler) {
  UMessageSys::SetDefaultHandler(sys, Guarded, &log);
  // Code 5 at priority 6 runs first and raises; the resulting msgError, carrying a copy of the
  // SError, runs before code 4 at priority 5.
  UMessageSys::Post(sys, 5, nullptr, 0, 6, nullptr, nullptr, nullptr);
  Post(4, 5);  // runs after the error (priority 10)
  EXPECT_EQ(RunAll(), (std::vector<uint32_t>{5, 1, 4}));
  EXPECT_EQ(log.errors, 1);
  EXPECT_EQ(log.error.type, errorType_Transport);
  EXPECT_EQ(log.error.id, 104);
  EXPECT_STREQ(log.error.file, "Test");
  EXPECT_EQ(log.error.line, 12u);
}

TEST_F(MessageSysTest, ErrorInsideTheErrorHandlerPostsNothing) {
  UMessageSys::SetDefaultHandler(sys, Guarded, &log);
  // Code 7 raises id 77, its msgError raises id 78 inside the handler, and that second error
  // leaves no message behind.
  UMessageSys::Post(sys, 7, nullptr, 0, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(RunAll(), (std::vector<uint32_t>{7, 1}));
  EXPECT_EQ(log.errors, 1);
  EXPECT_EQ(UMessageSys::Count(sys), 0u);
}

TEST_F(MessageSysTest, NilSystemRaises) {
  try {
    // A null system is refused with the error checked below instead of being used.
    UMessageSys::Post(nullptr, 1, nullptr, 0, 0, Record, &log, nullptr);
    FAIL() << "no error";
  } catch (const SError& err) {
    EXPECT_EQ(err.type, errorType_Misc);
    EXPECT_EQ(err.id, 2);
    EXPECT_STREQ(err.file, "UMessageSys");
  }
}

TEST_F(MessageSysTest, OtherExceptionIsLoggedAndTheLoopGoesOn) {
  std::string folder = ::testing::TempDir() + "shell_debuglog";
  // The log file is removed first, so the file read at the end holds only this run's text.
  std::string mk = "mkdir -p '" + folder + "' && rm -f '" + folder + "/debuglog.txt'";
  ASSERT_EQ(std::system(mk.c_str()), 0);
  UFileSys::SetAppFolderForTesting(folder.c_str());
  UMessageSys::SetDefaultHandler(sys, Guarded, &log);
  UMessageSys::Post(sys, 6, nullptr, 0, 0, nullptr, nullptr, nullptr);
  Post(4, 0);
  // Code 6 throws a non-SError, which posts no msgError (errors stays 0), and code 4 still runs
  // afterwards.
  EXPECT_EQ(RunAll(), (std::vector<uint32_t>{6, 4}));
  EXPECT_EQ(log.errors, 0);
  // Reset before reading, so later tests use the default folder again.
  UFileSys::SetAppFolderForTesting(nullptr);
  std::ifstream in(folder + "/debuglog.txt", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The logged line ends with a carriage return, not a newline.
  EXPECT_EQ(text, "Unknown exception caught\r");
}

}  // namespace

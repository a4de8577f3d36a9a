// The event loop and the application object: dispatch of framework codes,
// the error guard, nested passes, quitting, direct sends, signals and the
// wake-up of a blocked wait.
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <stdexcept>

#include "AppFixture.h"
#include "shell/UPlatformQueue.h"

namespace {

// When set, Raising logs each call, so a test can see that a sent message ran at once.
std::vector<std::string>* sTrace = nullptr;

void Raising(void*, void*, uint32_t code, const void*, uint32_t) {
  if (sTrace) sTrace->push_back("Raising " + std::to_string(code));
  if (code == 6) throw std::logic_error("not an SError");
  UError::Raise(errorType_Transport, 100, "Test", 7);
}

// Each row posts one message, drains the queue and compares the recorded calls; a null procedure
// means the application handles the message itself.
TEST_F(AppTest, BaseDispatchCallsTheOperationOfEachCode) {
  SError err{errorType_FileSys, 103, "Test", 1, 2, 0};
  // A command record is a 4-byte command number followed by terminated text; kCmdQuit is handled
  // by the base HandleCommand, which then calls QuitRequested.
  unsigned char command[] = {0, 0, 0, 0, 'k', 'e', 'y', 0};
  uint32_t quitCommand = kCmdQuit;
  std::memcpy(command, &quitCommand, 4);
  int timer = 0;
  struct {
    uint32_t code;
    const void* data;
    uint32_t size;
    void* object;
    std::vector<std::string> calls;
  } cases[] = {
      {msgError, &err, sizeof err, nullptr, {"HandleError 4/103"}},
      {msgError, "short", 5, nullptr, {}},  // not an error record: ignored
      {msgTimer, nullptr, 0, &timer, {"HandleTimer"}},
      {msgQuit, nullptr, 0, nullptr, {"QuitRequested"}},
      {msgCommand, command, sizeof command, nullptr, {"HandleCommand 10000 key", "QuitRequested"}},
      {msgOpenDocuments, nullptr, 0, nullptr, {"OpenDocuments"}},  // empty list: nothing opened
      {msgMessage37, nullptr, 0, nullptr, {"HandleMessage37"}},
      {msgWindowCommand, nullptr, 0, nullptr, {}},  // goes to the window's own procedure
      {100, nullptr, 0, nullptr, {}},
      {4, nullptr, 0, nullptr, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.code);
    app->calls.clear();
    // Arguments are code, data, size, priority, procedure, context and object.
    UApplication::PostMessage(c.code, c.data, c.size, 0, nullptr, nullptr, c.object);
    UApplication::ProcessMessages();
    EXPECT_EQ(app->calls, c.calls);
  }
}

// Command 10001 with empty text reaches HandleCommand, but the base handling quits only for
// kCmdQuit.
TEST_F(AppTest, OtherCommandsDoNotQuit) {
  unsigned char command[8] = {};
  uint32_t number = 10001;
  std::memcpy(command, &number, 4);
  UApplication::PostMessage(msgCommand, command, sizeof command, kPriorityError);
  UApplication::ProcessMessages();
  EXPECT_EQ(app->calls, std::vector<std::string>{"HandleCommand 10001 "});
}

// An error raised inside a handler is caught by the loop and delivered to HandleError with its
// file and line intact.
TEST_F(AppTest, HandlerErrorReachesHandleError) {
  UApplication::PostMessage(5, nullptr, 0, 0, Raising, nullptr, nullptr);
  UApplication::ProcessMessages();
  EXPECT_EQ(app->calls, std::vector<std::string>{"HandleError 8/100"});
  EXPECT_STREQ(app->lastError.file, "Test");
  EXPECT_EQ(app->lastError.line, 7u);
}

// HandleError raises 1/3 itself; that error is dropped rather than handled again, so only one call
// is recorded and the queue ends empty.
TEST_F(AppTest, ErrorInHandleErrorIsDropped) {
  app->throwInHandleError = true;
  UApplication::PostMessage(5, nullptr, 0, 0, Raising, nullptr, nullptr);
  UApplication::ProcessMessages();
  EXPECT_EQ(app->calls, std::vector<std::string>{"HandleError 8/100"});
  EXPECT_EQ(UMessageSys::Count(UApplication::GetMessageSys()), 0u);
}

// SendMessage runs the procedure before anything already queued; an SError it raises is queued as
// a msgError, a non-SError exception (code 6) is dropped, and an error from a message sent as
// msgError is not queued again.
TEST_F(AppTest, SendRunsAtOnceAndGuardsLikeTheQueue) {
  std::vector<std::string> trace;
  sTrace = &trace;
  UApplication::PostMessage(msgMessage37, nullptr, 0);
  UApplication::SendMessage(5, nullptr, 0, 0, Raising, nullptr, nullptr);
  EXPECT_EQ(trace, std::vector<std::string>{"Raising 5"});
  EXPECT_TRUE(app->calls.empty());  // nothing ran from the queue yet
  UApplication::SendMessage(6, nullptr, 0, 0, Raising, nullptr, nullptr);         // dropped
  UApplication::SendMessage(msgError, nullptr, 0, 0, Raising, nullptr, nullptr);  // not re-posted
  UApplication::SendMessage(msgTimer, nullptr, 0);  // nil proc: the application
  EXPECT_EQ(app->calls, std::vector<std::string>{"HandleTimer nil"});
  app->calls.clear();
  UApplication::ProcessMessages();
  // the error (priority 10) before the earlier ordinary message
  EXPECT_EQ(app->calls, (std::vector<std::string>{"HandleError 8/100", "HandleMessage37"}));
  sTrace = nullptr;
}

// Handler 1000 runs a nested pass before it returns.
void Nesting(void* context, void*, uint32_t code, const void*, uint32_t) {
  auto* trace = static_cast<std::vector<std::string>*>(context);
  trace->push_back("begin " + std::to_string(code));
  if (code == 1000) UApplication::ProcessMessages();
  trace->push_back("end " + std::to_string(code));
}

// Message 1000 has priority 5, so it runs first; its nested pass runs 1001 and 1002, which were
// already queued, and only then does 1000 end.
TEST_F(AppTest, NestedPassRunsMessagesQueuedBeforeTheHandlerStarted) {
  std::vector<std::string> trace;
  UApplication::PostMessage(1000, nullptr, 0, 5, Nesting, &trace);
  UApplication::PostMessage(1001, nullptr, 0, 0, Nesting, &trace);
  UApplication::PostMessage(1002, nullptr, 0, 0, Nesting, &trace);
  UApplication::ProcessMessages();
  EXPECT_EQ(trace, (std::vector<std::string>{"begin 1000", "begin 1001", "end 1001", "begin 1002",
                                             "end 1002", "end 1000"}));
}

std::vector<int>* sQuitOrder = nullptr;
void QuitActionOne() {
  sQuitOrder->push_back(1);
}
void QuitActionRaises() {
  sQuitOrder->push_back(2);
  UError::Raise(errorType_Misc, 1, "Test", 1);
}
void QuitActionThree() {
  sQuitOrder->push_back(3);
}

// Quit actions run once, in the order they were added; one that raises does not stop the rest, and
// a later Quit runs none again.
TEST_F(AppTest, QuitRunsQuitActionsOnceInOrderAndEndsRun) {
  std::vector<int> order;
  sQuitOrder = &order;
  UApplication::AddQuitAction(QuitActionOne);
  UApplication::AddQuitAction(QuitActionRaises);
  UApplication::AddQuitAction(QuitActionThree);
  app->recordOnlyQuit = false;
  UApplication::PostMessage(msgQuit, nullptr, 0);
  app->Run();  // returns only once the quit request has been handled
  EXPECT_TRUE(UApplication::IsQuitting());
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  UApplication::Quit();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  sQuitOrder = nullptr;
}

// Deleting the application clears both the current application and the handler registered with
// UApplication.
TEST_F(AppTest, DestroyedApplicationIsNoLongerTheHandler) {
  EXPECT_EQ(CApplication::GetCurrent(), app);
  delete app;
  app = nullptr;
  EXPECT_EQ(CApplication::GetCurrent(), nullptr);
  TMessageProc proc;
  void* context;
  UApplication::GetMessageHandler(&proc, &context);
  EXPECT_EQ(proc, nullptr);
  EXPECT_EQ(context, nullptr);
}

// Two signals raised before processing give a single QuitRequested; SIGPIPE is left ignored.
TEST_F(AppTest, TerminationSignalsBecomeOneQuitRequest) {
  for (int sig : {SIGTERM, SIGINT}) {
    app->calls.clear();
    ASSERT_EQ(raise(sig), 0);
    ASSERT_EQ(raise(sig), 0);
    UApplication::ProcessMessages();
    EXPECT_EQ(app->calls, std::vector<std::string>{"QuitRequested"}) << sig;
  }
  struct sigaction sa {};
  sigaction(SIGPIPE, nullptr, &sa);
  EXPECT_EQ(sa.sa_handler, SIG_IGN);
}

bool sPollReadable = false;
bool sPollReadableBefore = true;
int sHookTimeout = 0;
// Called as the loop's blocking wait: the poll descriptor must be unreadable before the post and
// readable right after it.
void PostingWaitHook(int timeoutMs) {
  sHookTimeout = timeoutMs;
  pollfd before{UPlatformQueue::GetPollFD(), POLLIN, 0};
  sPollReadableBefore = poll(&before, 1, 0) == 1;
  // As a GUI callback would: post while the loop waits; the GUI's wait on the
  // poll descriptor must see it.
  UApplication::PostMessage(msgMessage37, nullptr, 0);
  pollfd p{UPlatformQueue::GetPollFD(), POLLIN, 0};
  sPollReadable = poll(&p, 1, 0) == 1;
}

// With an empty queue and no timer, ProcessAndWait calls the hook with -1; the message posted
// inside the hook stays queued until the next pass.
TEST_F(AppTest, PostWhileWaitingWakesTheWait) {
  UPlatformQueue::SetWaitHook(PostingWaitHook);
  UApplication::ProcessAndWait();
  UPlatformQueue::SetWaitHook(nullptr);
  EXPECT_FALSE(sPollReadableBefore);
  EXPECT_TRUE(sPollReadable);
  EXPECT_EQ(sHookTimeout, -1);  // no timer: wait for ever
  UApplication::ProcessMessages();
  EXPECT_EQ(app->calls, std::vector<std::string>{"HandleMessage37"});
}

}  // namespace

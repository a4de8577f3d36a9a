// The error log and the reset policy, driven by injected errors: one line per
// error, a reset at the 101st, termination with a failure status at the 11th
// reset, counting cleared by client activity.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "foundation/UError.h"
#include "foundation/UFileSys.h"
#include "tracker/TrackerServ.h"
#include "TrackerTestUtil.h"

namespace {

SError FileError() {
  SError err{};
  err.type = errorType_FileSys;
  err.id = 103;
  err.file = "UFileSys";
  err.line = 12;
  err.special = 2;
  return err;
}

class ErrorPolicy : public testing::Test {
 protected:
  void SetUp() override { UFileSys::SetAppFolderForTesting(folder.Path().c_str()); }
  void TearDown() override { UFileSys::SetAppFolderForTesting(nullptr); }

  size_t LogLines() const {
    std::string log = folder.Read("Error Log.txt");
    return size_t(std::count(log.begin(), log.end(), '\r'));
  }

  trackertest::CTempFolder folder;
  CMyApplication app;
};

TEST_F(ErrorPolicy, OneErrorOneLogLine) {
  app.HandleError(FileError());
  std::string log = folder.Read("Error Log.txt");
  const std::string tail = " An unknown error has occured. (ID 4/103 [2] @ UFileSys #12)\r";
  ASSERT_EQ(log.size(), 22 + tail.size());
  EXPECT_EQ(log.substr(22), tail);
  EXPECT_EQ(app.mErrorCount, 1u);
}

TEST_F(ErrorPolicy, LogIsAppendedNeverTruncated) {
  folder.Write("Error Log.txt", "earlier\r");
  app.HandleError(FileError());
  app.HandleError(FileError());
  std::string log = folder.Read("Error Log.txt");
  EXPECT_EQ(log.substr(0, 8), "earlier\r");
  EXPECT_EQ(LogLines(), 3u);
}

TEST_F(ErrorPolicy, The101stErrorResetsAndIsLogged) {
  for (int i = 0; i < 100; ++i) app.HandleError(FileError());
  EXPECT_EQ(app.mErrorCount, 100u);
  EXPECT_EQ(app.mResetCount, 0u);
  app.HandleError(FileError());
  EXPECT_EQ(app.mErrorCount, 0u);
  EXPECT_EQ(app.mResetCount, 1u);
  EXPECT_EQ(LogLines(), 101u);
}

TEST_F(ErrorPolicy, TheEleventhResetTerminatesWithAFailureStatus) {
  EXPECT_EXIT(
      {
        for (int i = 0; i < 1111; ++i) app.HandleError(FileError());
      },
      testing::ExitedWithCode(1), "Too many resets! Terminating...");
  // The child's log: the 1111th error is not logged.
  EXPECT_EQ(LogLines(), 1110u);
}

}  // namespace

// Everything of the tracker that touches a window or an alert: the statistics
// window and its counters, the options window, window commands, the restart
// notice and the bind-failure alert.
//
// Headless behaviour (no windows built): the statistics are a report on
// standard output, one line whenever the three counters changed, at most one
// line a second (a one-shot timer writes the last change of a busy second);
// alerts write their title and text to standard error.
#include <cstdio>
#include <cstring>

#include "foundation/UText.h"
#include "shell/UClock.h"
#include "tracker/TrackerServ.h"

namespace {

constexpr Uint64 kReportIntervalMs = 1000;

void ShowAlert(const char* title, const char* text) {
  std::fprintf(stderr, "%s: %s\n", title, text);
  std::fflush(stderr);
}

}  // namespace

void CMyApplication::CreateStatsWindow() {
  if (!mReportTimer) mReportTimer = UTimer::New(CApplication::MessageProc, this);
  WriteReport();
}

void CMyApplication::DestroyStatsWindow() {
  UTimer::Dispose(mReportTimer);
  mReportTimer = nullptr;
}

void CMyApplication::UpdateStats() {
  if (!mReportTimer) return;  // not started: nothing shows the counters yet
  if (mReported && mReportedServers == mServerCount && mReportedUsers == mUserCount &&
      mReportedListings == mListingCount) {
    return;
  }
  const Uint64 now = UClock::Milliseconds();
  if (!mReported || now - mReportedAt >= kReportIntervalMs) {
    WriteReport();
  } else if (!UTimer::IsRunning(mReportTimer)) {
    UTimer::Start(mReportTimer, static_cast<Uint32>(kReportIntervalMs - (now - mReportedAt)),
                  false);
  }
}

void CMyApplication::HandleReportTimer(TTimer timer) {
  if (timer != mReportTimer || !timer) return;
  if (mReportedServers != mServerCount || mReportedUsers != mUserCount ||
      mReportedListings != mListingCount) {
    WriteReport();
  }
}

void CMyApplication::WriteReport() {
  std::printf("Server Count: %u User Count: %u Listing Counter: %u\n", mServerCount, mUserCount,
              mListingCount);
  std::fflush(stdout);
  mReported = true;
  mReportedServers = mServerCount;
  mReportedUsers = mUserCount;
  mReportedListings = mListingCount;
  mReportedAt = UClock::Milliseconds();
}

void CMyApplication::OpenOptions() {
  // No options window without a display; the settings files are edited by
  // hand and read at the next start.
}

void CMyApplication::HandleWindowCommand(void* window, const void* hit) {
  (void)window;
  if (!hit) return;
  Uint32 code;
  std::memcpy(&code, static_cast<const Uint8*>(hit) + 4, sizeof(code));
  if (code == cmdOptions) {
    OpenOptions();
  } else if (code == cmdCloseWindow) {
    QuitRequested();
  }
}

void CMyApplication::ShowRestartNotice() {
  ShowAlert("Restart the tracker",
            "Changes of the Tracker IP will only take effect after the tracker is restarted.");
}

void CMyApplication::ShowBindFailure() {
  char text[256];
  Uint32 n;
  if (mTrackerIP != 0) {
    Uint8 o[4];
    SplitIPv4(mTrackerIP, o);
    n = UText::Format(text, 255,
                      "Cannot bind to the address %d.%d.%d.%d because it is incorrect or it is "
                      "already in use.",
                      o[0], o[1], o[2], o[3]);
  } else {
    n = UText::Format(text, 255, "Cannot bind to the default address because it is already in use.");
  }
  text[n] = 0;
  ShowAlert("Tracker error", text);
}

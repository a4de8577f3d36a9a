// Everything of the tracker that touches a window or an alert: the statistics
// window and its counters, the options window, window commands, the restart
// notice and the bind-failure alert.
//
// With a display (the first of these operations opens it) the statistics
// window is created at start-up and shows the counters; "Options" runs the
// options window modally; the alerts are real alert boxes.
// Headless behaviour (no display, or a build without windows): the
// statistics are a report on standard output, one line whenever the three
// counters changed, at most one line a second (a one-shot timer writes the
// last change of a busy second); alerts write their title and text to
// standard error.
#include <cstdio>
#include <cstring>
#include <memory>

#include "foundation/UMemory.h"
#include "foundation/UText.h"
#include "shell/UClock.h"
#include "tracker/TrackerServ.h"

#if TESSALY_HAVE_GUI
#include "toolkit/UToolkit.h"
#include "ui/CMyOptionsWin.h"
#include "ui/CMyStatsWin.h"
#include "ui/MsgBox.h"
#endif

namespace {

constexpr Uint64 kReportIntervalMs = 1000;

#if TESSALY_HAVE_GUI
constexpr Int16 kAlertIcon = 1000;
constexpr Int16 kAlertSound = 1;  // the system beep

// Opens the display on first use; false when running headless.
bool HasDisplay() {
  return UToolkit::Open();
}

void FreeItems(CPtrList& list) {
  while (list.GetCount() != 0) UMemory::Dispose(list.RemoveItemAt(list.GetCount()));
  list.Clear();
}
#endif

void ShowAlert(const char* title, const char* text) {
#if TESSALY_HAVE_GUI
  if (HasDisplay()) {
    Uint8 pTitle[256], pText[256];
    MsgBox::Show(UText::MakePString(pTitle, title), UText::MakePString(pText, text), kAlertIcon,
                 kAlertSound, false);
    return;
  }
#endif
  std::fprintf(stderr, "%s: %s\n", title, text);
  std::fflush(stderr);
}

}  // namespace

void CMyApplication::CreateStatsWindow() {
#if TESSALY_HAVE_GUI
  if (HasDisplay()) {
    if (!mStatsWin) {
      mStatsWin = new CMyStatsWin();
      mStatsWin->Show();
    }
    UpdateStats();
    return;
  }
#endif
  if (!mReportTimer) mReportTimer = UTimer::New(CApplication::MessageProc, this);
  WriteReport();
}

void CMyApplication::DestroyStatsWindow() {
#if TESSALY_HAVE_GUI
  delete mStatsWin;
  mStatsWin = nullptr;
#endif
  UTimer::Dispose(mReportTimer);
  mReportTimer = nullptr;
}

void CMyApplication::UpdateStats() {
#if TESSALY_HAVE_GUI
  if (mStatsWin) {
    mStatsWin->SetServerCount(mServerCount);
    mStatsWin->SetUserCount(mUserCount);
    mStatsWin->SetListingCount(mListingCount);
    return;
  }
#endif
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
#if TESSALY_HAVE_GUI
  // Without a display there is no options window; the settings files are
  // edited by hand and read at the next start.
  if (!HasDisplay()) return;
  CPtrList passwords, bans;
  std::unique_ptr<CMyOptionsWin> window;
  try {
    GetPasswordList(passwords);
    GetBanList(bans);
    window = std::make_unique<CMyOptionsWin>();
    window->SetData(mTrackerIP, mMaxServersPerIP, &passwords, &bans);
  } catch (...) {
    FreeItems(passwords);
    FreeItems(bans);
    throw;
  }
  FreeItems(passwords);
  FreeItems(bans);
  window->Show();
  for (;;) {
    window->ModalStep();
    switch (window->TakeNextHit()) {
      case hitSave: {
        Uint32 trackerIP = mTrackerIP, maxServersPerIP = mMaxServersPerIP;
        try {
          window->GetData(&trackerIP, &maxServersPerIP, &passwords, &bans);
        } catch (...) {
          FreeItems(passwords);
          FreeItems(bans);
          throw;
        }
        window.reset();
        // Rewrites the files, re-applies a changed limit and posts the
        // restart notice for a changed address.
        ApplyOptions(trackerIP, maxServersPerIP, passwords, bans);
        return;
      }
      case hitCancel:
        return;
      case hitAddPassword:
        window->AddPassword();
        break;
      case hitDeletePassword:
        window->DeletePassword();
        break;
      case hitAddBan:
        window->AddBan();
        break;
      case hitDeleteBan:
        window->DeleteBan();
        break;
      default:
        break;
    }
  }
#endif
}

void CMyApplication::HandleWindowCommand(void* window, const void* hit) {
  (void)window;
  if (!hit) return;
  Uint32 code;
#if TESSALY_HAVE_GUI
  code = static_cast<const SHitInfo*>(hit)->hitCode;
#else
  std::memcpy(&code, static_cast<const Uint8*>(hit) + 4, sizeof(code));
#endif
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
    n = UText::Format(text, 255,
                      "Cannot bind to the default address because it is already in use.");
  }
  text[n] = 0;
  ShowAlert("Tracker error", text);
}

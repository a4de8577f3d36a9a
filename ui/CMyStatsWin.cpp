// CMyStatsWin: layout and the compare-before-redraw setters.
#include "ui/CMyStatsWin.h"

#include <charconv>

#include "toolkit/CButtonView.h"
#include "toolkit/CContainerView.h"
#include "toolkit/CLabelView.h"

// Builds the fixed 220x102 statistics window: three caption/value label pairs and an "Options"
// button that sends kHitOptions, all placed on one container root. Each value label starts as "0",
// which matches the zero that each mShown field starts with, so the compare-before-redraw check
// holds from the first call. The three setters differ only in which label and shown field they
// pass to ShowCount.
CMyStatsWin::CMyStatsWin() : CWindow(SRect{0, 0, 220, 102}, kWindowDocument) {
  SetTitle("Tessaly Tracker 1.9.2");
  SetAutoPosition(kAutoPositionTopRight);
  auto* root = new CContainerView(this, SRect{0, 0, 220, 102});
  root->Show();
  auto label = [root](const SRect& r, const char* text) {
    auto* view = new CLabelView(root, r, text);
    view->Show();
    return view;
  };
  label(SRect{10, 10, 130, 26}, "Server Count:");
  mServerCountLabel = label(SRect{160, 10, 200, 26}, "0");
  label(SRect{10, 30, 130, 46}, "User Count:");
  mUserCountLabel = label(SRect{160, 30, 200, 46}, "0");
  label(SRect{10, 50, 130, 66}, "Listing Counter:");
  mListingCountLabel = label(SRect{160, 50, 220, 66}, "0");
  auto* options = new CButtonView(root, SRect{10, 72, 100, 96}, "Options", kHitOptions);
  options->Show();
}

void CMyStatsWin::ShowCount(CLabelView* label, uint32_t* shown, uint32_t count) {
  // An unchanged count returns before any text is built, so repeated pushes of the same value
  // never redraw.
  if (count == *shown) return;
  // Counts are unsigned: a listing counter past 2147483647 must not turn
  // negative on screen.
  char text[31];
  // std::to_chars writes no terminating NUL, so the length comes from result.ptr; e.g. 4294967295
  // gives 10 characters, well inside the 31-byte buffer.
  const auto result = std::to_chars(text, text + sizeof text, count);
  label->SetText(text, static_cast<uint32_t>(result.ptr - text));
  *shown = count;
}

void CMyStatsWin::SetServerCount(uint32_t count) {
  ShowCount(mServerCountLabel, &mShownServerCount, count);
}

void CMyStatsWin::SetUserCount(uint32_t count) {
  ShowCount(mUserCountLabel, &mShownUserCount, count);
}

void CMyStatsWin::SetListingCount(uint32_t count) {
  ShowCount(mListingCountLabel, &mShownListingCount, count);
}

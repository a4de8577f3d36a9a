// CMyStatsWin: the tracker's permanent window. It shows three counters the
// application pushes into it (servers listed, users on them, listings sent)
// and the "Options" button. It never reads the tracker's state.
//
// Invariant: each value label shows the decimal text of its mShown... field;
// a setter given the value already shown does nothing (no redraw).
// Hits (the window is not modal, so they travel as window commands):
// kHitOptions from the button, the close box's code from the close box.
#pragma once
#include "toolkit/CWindow.h"

class CLabelView;

constexpr uint32_t kHitOptions = 101;

class CMyStatsWin : public CWindow {
 public:
  // Builds the whole window, hidden; the caller shows it.
  CMyStatsWin();
  ~CMyStatsWin() override = default;

  void SetServerCount(uint32_t count);
  void SetUserCount(uint32_t count);
  void SetListingCount(uint32_t count);

  CLabelView* mServerCountLabel;
  CLabelView* mUserCountLabel;
  CLabelView* mListingCountLabel;
  uint32_t mShownServerCount = 0;
  uint32_t mShownUserCount = 0;
  uint32_t mShownListingCount = 0;

 private:
  static void ShowCount(CLabelView* label, uint32_t* shown, uint32_t count);
};

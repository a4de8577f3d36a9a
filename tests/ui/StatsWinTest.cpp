// The statistics window's counters: a value is converted and redrawn only
// when it differs from what is shown.
#include <gtest/gtest.h>

#include "toolkit/CLabelView.h"
#include "ui/CMyStatsWin.h"

namespace {

// The labels start at "0", so setting 0 matches what is shown and asks for no redraw.
TEST(StatsWindow, StartsAtZeroWithoutRedrawing) {
  CMyStatsWin win;
  EXPECT_EQ(win.GetTitle(), "Tessaly Tracker 1.9.2");
  EXPECT_EQ(win.w(), 220);
  EXPECT_EQ(win.h(), 102);
  CLabelView* labels[] = {win.mServerCountLabel, win.mUserCountLabel, win.mListingCountLabel};
  for (CLabelView* l : labels) EXPECT_EQ(l->GetText(), "0");
  win.SetServerCount(0);
  win.SetUserCount(0);
  win.SetListingCount(0);
  for (CLabelView* l : labels) EXPECT_EQ(l->GetRedrawRequests(), 0u);
}

// Setting the same value twice redraws once, while 7 then 8 redraws twice. 4000000000 is beyond
// the signed 32-bit range, so its text shows unsigned formatting. mShownServerCount is the cached
// value each setter compares against.
TEST(StatsWindow, EachSetterUpdatesOnlyItsOwnRowOnChange) {
  CMyStatsWin win;
  win.SetServerCount(12);
  win.SetServerCount(12);
  win.SetUserCount(4000000000u);  // unsigned all the way
  win.SetListingCount(7);
  win.SetListingCount(8);
  EXPECT_EQ(win.mServerCountLabel->GetText(), "12");
  EXPECT_EQ(win.mServerCountLabel->GetRedrawRequests(), 1u);
  EXPECT_EQ(win.mUserCountLabel->GetText(), "4000000000");
  EXPECT_EQ(win.mUserCountLabel->GetRedrawRequests(), 1u);
  EXPECT_EQ(win.mListingCountLabel->GetText(), "8");
  EXPECT_EQ(win.mListingCountLabel->GetRedrawRequests(), 2u);
  win.SetServerCount(0);
  EXPECT_EQ(win.mServerCountLabel->GetText(), "0");
  EXPECT_EQ(win.mShownServerCount, 0u);
}

}  // namespace

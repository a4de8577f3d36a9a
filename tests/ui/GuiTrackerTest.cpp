// The tracker's windows on a real X server, driven like an operator would:
// the statistics window's place and close box, the modal options window with
// its lists and the settings files its "Save" rewrites (and "Cancel" leaves
// alone), the restart notice and the bind-failure alert.
#include "tests/ui/GuiSupport.h"

namespace {

using gui::Click;
using gui::Fill;
using gui::Key;

const char kStatsTitle[] = "Tessaly Tracker 1.9.2";

class TrackerWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gui::UseTestDisplay() && x.Open()) << "no X server (run through ctest -L gui)";
    ASSERT_TRUE(gui::WaitUntil(gui::TrackerPortsFree, gui::kPortWaitMs))
        << "ports 5497-5499 are in use by another program";
  }

  // Starts the tracker and waits for its statistics window.
  void StartTracker() {
    tracker.Start();
    stats = x.WaitForWindow(kStatsTitle);
    ASSERT_NE(stats, 0u) << tracker.Stderr();
    s = x.Geometry(stats);
  }

  // Clicks "Options" and waits for the options window; o is its content origin.
  void OpenOptions() {
    Click(s.x + 55, s.y + 84);
    options = x.WaitForWindow("Options");
    ASSERT_NE(options, 0u);
    o = x.Geometry(options);
  }

  // Positions inside the options window (content coordinates).
  void At(int cx, int cy) { Click(o.x + cx, o.y + cy); }
  void FillAt(int cx, int cy, const std::string& text) { Fill(o.x + cx, o.y + cy, text); }
  void Tab(int n) { At(n == 1 ? 40 : n == 2 ? 110 : 165, 23); }
  void Row(int n) { At(100, 55 + (n - 1) * 19); }

  gui::XSession x;
  gui::TrackerRun tracker;
  Window stats = 0, options = 0;
  gui::SGeometry s{}, o{};
};

TEST_F(TrackerWindows, StatisticsWindowTopRightAndCloseBoxQuits) {
  StartTracker();
  EXPECT_EQ(s.w, 220);
  EXPECT_EQ(s.h, 102);
  EXPECT_EQ(s.x, x.ScreenWidth() - 10 - 220);
  EXPECT_EQ(s.y, 10);
  EXPECT_EQ(x.FindWindows(kStatsTitle).size(), 1u);
  x.Close(stats);
  EXPECT_EQ(tracker.WaitForExit(), 0);
}

TEST_F(TrackerWindows, ControlQQuits) {
  StartTracker();
  gui::Run("xdotool mousemove " + std::to_string(s.x + 150) + " " + std::to_string(s.y + 20));
  Key("q");  // without Control: nothing
  Key("ctrl+q");
  EXPECT_EQ(tracker.WaitForExit(), 0);
}

TEST_F(TrackerWindows, SaveRewritesTheSettingsAndShowsTheRestartNotice) {
  tracker.WriteFile("Passwords.txt", "A\r\nB\r\n");
  tracker.WriteFile("Banned.txt", "10.0.0.1\r\n");
  StartTracker();
  OpenOptions();
  EXPECT_EQ(o.w, 410);
  EXPECT_EQ(o.h, 336);
  EXPECT_EQ(o.x, (x.ScreenWidth() - 410) / 2);
  EXPECT_EQ(o.y, (x.ScreenHeight() - 336) / 2);

  // While the options window is up, the statistics window's button is dead.
  Click(s.x + 55, s.y + 84);

  Tab(2);
  Row(2);                 // B into the field
  FillAt(240, 235, "C");  // edited...
  Row(1);                 // ...and written into row 2 when the selection moves
  FillAt(240, 235, "D");
  At(80, 267);  // Add: A, C, D
  Row(1);
  At(170, 267);  // Delete A: C, D

  Tab(3);
  FillAt(125, 235, "300.1.1.1");
  At(80, 267);  // refused
  FillAt(125, 235, "10.0.0.2");
  At(80, 267);

  Tab(1);
  FillAt(192, 63, "127");
  FillAt(342, 63, "1");
  FillAt(360, 227, "3");
  EXPECT_EQ(x.FindWindows("Options").size(), 1u);
  At(240, 313);  // Save

  const Window notice = x.WaitForWindow("Restart the tracker");
  ASSERT_NE(notice, 0u);
  EXPECT_TRUE(x.FindWindows("Options").empty());
  EXPECT_EQ(tracker.ReadFile("Passwords.txt"), "C\r\nD\r\n");
  EXPECT_EQ(tracker.ReadFile("Banned.txt"), "10.0.0.1\r\n10.0.0.2\r\n");
  EXPECT_EQ(tracker.ReadFile("ServersPerIP.txt"), "3");
  EXPECT_EQ(tracker.ReadFile("TrackerIP.txt"), "127.0.0.1");

  // The alert: 345 pixels wide, centred across, a third of the way down.
  const gui::SGeometry a = x.Geometry(notice);
  EXPECT_EQ(a.w, 345);
  EXPECT_EQ(a.x, (x.ScreenWidth() - 345) / 2);
  EXPECT_EQ(a.y, (x.ScreenHeight() - a.h) / 3);
  gui::Run("xdotool mousemove " + std::to_string(a.x + 100) + " " + std::to_string(a.y + 20));
  Key("Escape");  // one button only: Escape does nothing
  Key("Return");
  EXPECT_TRUE(x.WaitForNoWindow("Restart the tracker"));
  EXPECT_TRUE(tracker.IsRunning());
}

TEST_F(TrackerWindows, CancelChangesNoFile) {
  tracker.WriteFile("Passwords.txt", "A\r\n");
  tracker.WriteFile("ServersPerIP.txt", "5");
  StartTracker();
  OpenOptions();
  Tab(2);
  FillAt(240, 235, "new");
  At(80, 267);
  Tab(1);
  FillAt(192, 63, "10");
  FillAt(360, 227, "9");
  At(340, 313);  // Cancel
  EXPECT_TRUE(x.WaitForNoWindow("Options"));
  EXPECT_EQ(tracker.ReadFile("Passwords.txt"), "A\r\n");
  EXPECT_EQ(tracker.ReadFile("ServersPerIP.txt"), "5");
  EXPECT_FALSE(tracker.Exists("TrackerIP.txt"));
  EXPECT_FALSE(tracker.Exists("Banned.txt"));
  // Options works again afterwards, and Escape is Cancel.
  OpenOptions();
  gui::Run("xdotool mousemove " + std::to_string(o.x + 200) + " " + std::to_string(o.y + 320));
  Key("Escape");
  EXPECT_TRUE(x.WaitForNoWindow("Options"));
  EXPECT_FALSE(tracker.Exists("TrackerIP.txt"));
}

TEST_F(TrackerWindows, BindFailureAlertBeforeTheStatisticsWindow) {
  // Hold the announcement port so the tracker's first endpoint cannot bind.
  const int holder = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(5499);
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  const bool held = bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  tracker.Start();
  const Window alert = x.WaitForWindow("Tracker error");
  close(holder);
  ASSERT_NE(alert, 0u) << "port held by this test: " << held;
  EXPECT_TRUE(x.FindWindows(kStatsTitle).empty());
  const gui::SGeometry a = x.Geometry(alert);
  EXPECT_EQ(a.w, 345);
  // "OK" at (245, 67)-(335, 93) of a two-line message.
  EXPECT_EQ(a.h, 100);
  Click(a.x + 290, a.y + 80);
  EXPECT_NE(x.WaitForWindow(kStatsTitle), 0u);
  EXPECT_TRUE(x.FindWindows("Tracker error").empty());
  EXPECT_TRUE(tracker.IsRunning());
}

}  // namespace

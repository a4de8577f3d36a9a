// The tracker object in this process with a real display: its statistics
// window follows announcements and listings. Network traffic uses 127.0.0.1
// only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>

#include "shell/UApplication.h"
#include "toolkit/CLabelView.h"
#include "tests/ui/GuiSupport.h"
#include "tracker/TrackerServ.h"
#include "ui/CMyStatsWin.h"

namespace {

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// Type 1, port 15500, users, reserved 0, server ID 42, name "Test", empty
// description and password.
std::string Announcement(uint8_t users) {
  return std::string("\x00\x01\x3C\x8C\x00", 5) + static_cast<char>(users) +
         std::string("\x00\x00\x00\x00\x00\x2A\x04Test\x00\x00", 13);
}

void SendDatagram(const std::string& bytes) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  const sockaddr_in to = Loopback(5499);
  sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  close(fd);
}

// Runs the event loop's passes until done() or the bounded wait ends.
bool PumpUntil(const std::function<bool()>& done) {
  return gui::WaitUntil([&] {
    UApplication::ProcessMessages();
    return done();
  });
}

TEST(StatisticsWindow, CountersFollowAnnouncementsAndListings) {
  ASSERT_TRUE(gui::UseTestDisplay()) << "no X server (run through ctest -L gui)";
  // A bind failure would put up an alert that nobody here answers.
  ASSERT_TRUE(gui::WaitUntil(gui::TrackerPortsFree, gui::kPortWaitMs))
      << "ports 5497-5499 are in use by another program";
  UTransport::Init();
  CMyApplication app;
  app.StartTracker();
  ASSERT_NE(app.mStatsWin, nullptr) << "no window although a display is open";
  CMyStatsWin& win = *app.mStatsWin;
  gui::XSession x;
  ASSERT_TRUE(x.Open());
  EXPECT_NE(x.WaitForWindow("Tessaly Tracker 1.9.2"), 0u);

  // Other programs on this machine may talk to the same ports, so the checks
  // are that the window shows exactly the tracker's counters once they moved.
  auto shows = [&] {
    return win.mServerCountLabel->GetText() == std::to_string(app.mServerCount) &&
           win.mUserCountLabel->GetText() == std::to_string(app.mUserCount) &&
           win.mListingCountLabel->GetText() == std::to_string(app.mListingCount);
  };
  SendDatagram(Announcement(5));
  EXPECT_TRUE(PumpUntil([&] { return app.mUserCount >= 5 && shows(); }));
  EXPECT_NE(win.mServerCountLabel->GetText(), "0");

  SendDatagram(Announcement(7));
  EXPECT_TRUE(PumpUntil([&] { return app.mUserCount >= 7 && shows(); }));

  const int client = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in to = Loopback(5498);
  ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
  ASSERT_EQ(send(client, "TSYQ\x00\x01", 6, 0), 6);
  EXPECT_TRUE(PumpUntil([&] { return app.mListingCount >= 1 && shows(); }));
  EXPECT_NE(win.mListingCountLabel->GetText(), "0");
  close(client);
}

}  // namespace

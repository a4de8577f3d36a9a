// The toolkit's rules that need no display: auto-positions, the default-and-
// cancel button pair, the hit queue of modal windows, window commands posted
// by other windows, the Return/Escape rule and the command table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "shell/CApplication.h"
#include "shell/UApplication.h"
#include "toolkit/CButtonView.h"
#include "toolkit/CContainerView.h"
#include "toolkit/CWindow.h"
#include "toolkit/UToolkit.h"

namespace {

TEST(Display, WithoutAnXServerEverythingStaysHeadless) {
  // Opening a display that is not there must report it, not end the process.
  const char* names[] = {"", ":199"};
  for (const char* name : names) {
    setenv("DISPLAY", name, 1);
    EXPECT_FALSE(UToolkit::Open()) << '"' << name << '"';
    EXPECT_FALSE(UToolkit::IsOpen());
  }
  unsetenv("DISPLAY");
  EXPECT_FALSE(UToolkit::Open());
  // A headless window is never shown.
  CWindow window(SRect{0, 0, 100, 100}, kWindowDocument);
  window.Show();
  EXPECT_FALSE(window.shown());
}

TEST(AutoPosition, PlacesContentInTheWorkArea) {
  struct Case {
    uint32_t position;
    SRect area;
    int32_t width, height, left, top;
  } cases[] = {
      {kAutoPositionTopRight, {0, 0, 1024, 768}, 220, 102, 794, 10},
      {kAutoPositionTopRight, {0, 30, 1280, 1024}, 220, 102, 1050, 40},
      {kAutoPositionCentred, {0, 0, 1024, 768}, 410, 336, 307, 216},
      {kAutoPositionCentred, {100, 50, 1124, 818}, 410, 336, 407, 266},
      {kAutoPositionAlert, {0, 0, 1024, 768}, 345, 100, 339, 222},
      // (top + bottom - height) / 3 uses the area's top and bottom, not its height.
      {kAutoPositionAlert, {0, 40, 1024, 808}, 345, 100, 339, 249},
  };
  for (const Case& c : cases) {
    int32_t left = -1, top = -1;
    CWindow::ComputeAutoPosition(c.position, c.area, c.width, c.height, &left, &top);
    EXPECT_EQ(left, c.left) << "position " << c.position;
    EXPECT_EQ(top, c.top) << "position " << c.position;
  }
}

TEST(DefaultCancelButtons, LayoutInTheBox) {
  struct Case {
    SRect box, def, cancel;
  } cases[] = {
      {{200, 300, 380, 326}, {200, 301, 280, 325}, {300, 301, 380, 325}},
      {{0, 0, 200, 24}, {0, 0, 80, 24}, {120, 0, 200, 24}},
      // A box lower than a button: the offset is not negative.
      {{10, 10, 200, 20}, {10, 10, 90, 34}, {120, 10, 200, 34}},
  };
  for (const Case& c : cases) {
    SRect def{}, cancel{};
    CContainerView::LayoutDefaultCancel(c.box, &def, &cancel);
    EXPECT_EQ(def, c.def);
    EXPECT_EQ(cancel, c.cancel);
  }
}

TEST(DefaultCancelButtons, NeedOneDefaultAndOneCancelEntry) {
  struct Case {
    uint32_t flags0, flags1;
    bool made;
    uint32_t defaultCode, cancelCode;
  } cases[] = {
      {kButtonFlagDefault, kButtonFlagCancel, true, 1, 2},
      {kButtonFlagCancel, kButtonFlagDefault, true, 2, 1},
      {kButtonFlagDefault, kButtonFlagDefault, false, 0, 0},
      {kButtonFlagCancel, kButtonFlagCancel, false, 0, 0},
      {0, kButtonFlagCancel, false, 0, 0},
  };
  for (const Case& c : cases) {
    CWindow window(SRect{0, 0, 400, 100}, kWindowModal);
    auto* root = new CContainerView(&window, SRect{0, 0, 400, 100});
    const SButtonEntry table[2] = {{1, "Save", c.flags0}, {2, "Cancel", c.flags1}};
    EXPECT_EQ(root->MakeDefaultCancelButtons(SRect{200, 60, 380, 86}, table), c.made);
    EXPECT_EQ(root->children(), c.made ? 2 : 0);
    if (!c.made) continue;
    EXPECT_EQ(root->GetDefaultButton()->GetHitCode(), c.defaultCode);
    EXPECT_TRUE(root->GetDefaultButton()->HasDefaultEmphasis());
    EXPECT_EQ(root->GetCancelButton()->GetHitCode(), c.cancelCode);
    EXPECT_FALSE(root->GetCancelButton()->HasDefaultEmphasis());
    // The default button sits at the box's left edge whatever its table row.
    EXPECT_EQ(root->GetDefaultButton()->GetFrame().left, 200);
  }
}

// A modal window with three buttons and the Save/Cancel pair.
struct ModalFixture : ::testing::Test {
  CWindow window{SRect{0, 0, 400, 100}, kWindowModal};
  CContainerView* root = new CContainerView(&window, SRect{0, 0, 400, 100});
  CButtonView* add = new CButtonView(root, SRect{10, 10, 90, 30}, "Add", 3);
  CButtonView* del = new CButtonView(root, SRect{100, 10, 180, 30}, "Delete", 4);
};

TEST_F(ModalFixture, QueuesHitsOldestFirst) {
  EXPECT_EQ(window.TakeNextHit(), 0u);
  add->Press();
  del->Press();
  add->Press();
  window.ModalStep();  // returns at once: hits are waiting
  EXPECT_EQ(window.TakeNextHit(), 3u);
  EXPECT_EQ(window.TakeNextHit(), 4u);
  EXPECT_EQ(window.TakeNextHit(), 3u);
  EXPECT_EQ(window.TakeNextHit(), 0u);
}

TEST_F(ModalFixture, DisabledButtonSendsNothing) {
  del->SetEnabled(false);
  del->Press();
  EXPECT_EQ(window.GetQueuedHitCount(), 0u);
}

TEST_F(ModalFixture, ReturnAndEscapePressTheRegisteredButtons) {
  // Nothing registered yet: neither key does anything.
  EXPECT_FALSE(window.PressDefaultOrCancel(true));
  EXPECT_FALSE(window.PressDefaultOrCancel(false));
  const SButtonEntry table[2] = {{1, "Save", kButtonFlagDefault}, {2, "Cancel", kButtonFlagCancel}};
  ASSERT_TRUE(root->MakeDefaultCancelButtons(SRect{200, 60, 380, 86}, table));
  EXPECT_TRUE(window.PressDefaultOrCancel(false));
  EXPECT_TRUE(window.PressDefaultOrCancel(true));
  EXPECT_EQ(window.TakeNextHit(), 2u);
  EXPECT_EQ(window.TakeNextHit(), 1u);
}

TEST_F(ModalFixture, OnlyADefaultButtonLeavesEscapeUnused) {
  root->SetDefaultButton(add);
  EXPECT_FALSE(window.PressDefaultOrCancel(false));
  EXPECT_TRUE(window.PressDefaultOrCancel(true));
  EXPECT_EQ(window.TakeNextHit(), 3u);
  EXPECT_EQ(window.GetQueuedHitCount(), 0u);
}

// Records the window commands the application receives.
class CCommandProbe : public CApplication {
 public:
  void HandleWindowCommand(void* window, const void* hit) override {
    const auto* info = static_cast<const SHitInfo*>(hit);
    received.push_back({window, info->hitCode, info->kind});
  }
  void HandleCommand(uint32_t command, const void*) override { commands.push_back(command); }
  struct Received {
    void* window;
    uint32_t code, kind;
  };
  std::vector<Received> received;
  std::vector<uint32_t> commands;
};

TEST(WindowCommands, DocumentWindowPostsHitsToTheApplication) {
  CCommandProbe app;
  auto* window = new CWindow(SRect{0, 0, 220, 102}, kWindowDocument);
  auto* root = new CContainerView(window, SRect{0, 0, 220, 102});
  auto* options = new CButtonView(root, SRect{10, 72, 100, 96}, "Options", 101);
  options->Press();
  // Posted, not delivered inside the press.
  EXPECT_TRUE(app.received.empty());
  EXPECT_EQ(window->GetQueuedHitCount(), 0u);
  UApplication::ProcessMessages();
  ASSERT_EQ(app.received.size(), 1u);
  EXPECT_EQ(app.received[0].window, window);
  EXPECT_EQ(app.received[0].code, 101u);
  EXPECT_EQ(app.received[0].kind, kHitKindButton);
  // A window destroyed with a command still queued takes the command with it.
  options->Press();
  delete window;
  UApplication::ProcessMessages();
  EXPECT_EQ(app.received.size(), 1u);
}

TEST(WindowCommands, ModalLoopEndsWhenTheApplicationQuits) {
  CCommandProbe app;
  CWindow window(SRect{0, 0, 400, 100}, kWindowModal);
  auto* root = new CContainerView(&window, SRect{0, 0, 400, 100});
  const SButtonEntry table[2] = {{1, "Save", kButtonFlagDefault}, {2, "Cancel", kButtonFlagCancel}};
  root->MakeDefaultCancelButtons(SRect{200, 60, 380, 86}, table);
  UApplication::Quit();
  window.ModalStep();
  UApplication::ResetQuit();
  // Cancel, never Save: a quit must not apply half-edited settings.
  EXPECT_EQ(window.TakeNextHit(), 2u);
}

TEST(CommandTable, KeysMapToCommandsAndArePosted) {
  CCommandProbe app;
  UToolkit::SetCommandTable(kAppCommandTable, kAppCommandCount, CApplication::MessageProc, &app);
  EXPECT_EQ(UToolkit::FindCommand('q', kModifierControl), kCmdQuit);
  EXPECT_EQ(UToolkit::FindCommand('q', 0), 0u);
  EXPECT_EQ(UToolkit::FindCommand('q', kModifierControl | kModifierShift), 0u);
  EXPECT_EQ(UToolkit::FindCommand('w', kModifierControl), 0u);
  EXPECT_FALSE(UToolkit::PostCommandForKey('x', kModifierControl));
  EXPECT_TRUE(UToolkit::PostCommandForKey('q', kModifierControl));
  UApplication::ProcessMessages();
  ASSERT_EQ(app.commands.size(), 1u);
  EXPECT_EQ(app.commands[0], kCmdQuit);
  UToolkit::SetCommandTable(nullptr, 0, nullptr, nullptr);
}

}  // namespace

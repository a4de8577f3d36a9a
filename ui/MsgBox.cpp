// MsgBox: alert layout, window building and its modal loop.
#include "ui/MsgBox.h"

#include <cstdio>
#include <memory>
#include <string>

#include "foundation/UError.h"
#include "toolkit/CButtonView.h"
#include "toolkit/CCanvas.h"
#include "toolkit/CContainerView.h"
#include "toolkit/CIconView.h"
#include "toolkit/CLabelView.h"
#include "toolkit/CTextView.h"
#include "toolkit/CWindow.h"
#include "toolkit/UToolkit.h"

namespace {

constexpr const char kModule[] = "MsgBox";

// Nil and a zero length byte both count as absent: button 1 then falls back to "OK", and buttons 2
// and 3 are left out.
bool HasTitle(TPString p) {
  return p != nullptr && p[0] != 0;
}

// Copies exactly p[0] bytes after the length byte; nil yields an empty string, which also makes
// the stderr title blank.
std::string FromPString(TPString p) {
  return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string();
}

bool HasText(const SMsgBoxInfo& info) {
  return info.text != nullptr && info.textSize != 0;
}

}  // namespace

namespace MsgBox {

SMsgBoxLayout ComputeLayout(const SMsgBoxInfo& info, int32_t measuredHeight) {
  SMsgBoxLayout layout{};
  const bool hasB2 = HasTitle(info.button2);
  // Button 3 is counted only when button 2 exists, so a lone button 3 title is ignored.
  const bool hasB3 = hasB2 && HasTitle(info.button3);
  layout.buttonCount = hasB3 ? 3 : (hasB2 ? 2 : 1);
  layout.hasIcon = info.iconID != 0;
  if (layout.hasIcon) layout.icon = SRect{10, 10, 42, 42};

  SRect& msg = layout.message;
  msg.left = layout.hasIcon ? 60 : 10;
  msg.top = 10;
  layout.hasText = HasText(info);
  if (layout.hasText) {
    msg.right = msg.left + 275;
    // Six pixels of padding are added to the measured height. Example: measured 60 gives h 66, so
    // the message bottom is 76 with a plain label, or the box is 80 high with scrollText; measured
    // 200 gives h 206, so the height is capped at 150 and the scroll box is forced.
    const int32_t h = measuredHeight + 6;
    if (h <= 150) {
      if (info.scrollText)
        msg.bottom = msg.top + (h <= 80 ? 80 : 150);
      else
        msg.bottom = msg.top + h;
    } else {
      msg.bottom = msg.top + 150;
    }
    layout.scrollBox = h > 150 || info.scrollText;
  } else if (info.pictureID != 0) {
    msg.right = msg.left + 100;
    msg.bottom = msg.top + 100;
  } else {
    UError::Raise(errorType_Misc, 2, kModule, kMsgBoxLineNoContent);
  }

  // Short messages keep the button row at a fixed top of 70. Example: a 66-pixel message with
  // bottom 76 puts the row at 86.
  const int32_t rowTop = msg.Height() < 50 ? 70 : msg.bottom + 10;
  const int32_t rowBottom = rowTop + 20;
  SRect& b1 = layout.buttons[0];
  // Button 1 is 90 wide and right-aligned with the message, and it extends 3 pixels above and
  // below the row that the other buttons use.
  b1 = SRect{msg.right - 90, rowTop - 3, msg.right, rowBottom + 3};
  if (!layout.hasIcon && !hasB2) {
    // A lone button without an icon is centred under the text: (275 - 90) / 2 = 92, so it spans
    // 102..192.
    b1.left = msg.left + (msg.Width() - 90) / 2;
    b1.right = b1.left + 90;
  }
  if (hasB2) {
    // Buttons 2 and 3 are 84 wide and run leftward from button 1 with 16-pixel gaps.
    SRect& b2 = layout.buttons[1];
    b2.right = b1.left - 16;
    b2.left = b2.right - 84;
    b2.top = rowTop;
    b2.bottom = rowBottom;
  }
  if (hasB3) {
    SRect& b3 = layout.buttons[2];
    b3.right = layout.buttons[1].left - 16;
    b3.left = b3.right - 84;
    b3.top = rowTop;
    b3.bottom = rowBottom;
  }
  layout.cancelButton = hasB3 ? 3 : (hasB2 ? 2 : 0);
  layout.contentWidth = msg.right + 10;
  layout.contentHeight = rowBottom + 10;
  return layout;
}

CWindow* MakeWindow(const SMsgBoxInfo& info) {
  int32_t measured = 0;
  if (HasText(info)) {
    // The text is measured at the same 275-pixel width that ComputeLayout gives the message, so
    // the label wraps to the height it was sized for.
    measured = CCanvas::MeasureWrappedHeight(
        info.text, info.textSize, 275, UToolkit::kDefaultFontName, UToolkit::kDefaultFontSize);
  }
  const SMsgBoxLayout layout = ComputeLayout(info, measured);

  // The window stays owned by the unique_ptr while its views are built, and it goes to the caller
  // only at the release.
  auto window = std::make_unique<CWindow>(SRect{0, 0, layout.contentWidth, layout.contentHeight},
                                          kWindowModal);
  window->SetAutoPosition(kAutoPositionAlert);
  if (info.title) window->SetTitle(reinterpret_cast<const char*>(info.title + 1), info.title[0]);
  auto* root =
      new CContainerView(window.get(), SRect{0, 0, layout.contentWidth, layout.contentHeight});
  root->Show();
  if (layout.hasIcon) (new CIconView(root, layout.icon, info.iconID))->Show();
  if (!layout.hasText) {
    (new CPictureView(root, layout.message, info.pictureID))->Show();
  } else if (!layout.scrollBox) {
    auto* label = new CLabelView(root, layout.message, nullptr);
    label->SetText(info.text, info.textSize);
    label->Show();
  } else {
    CTextView* box = UToolkit::MakeEditField(root, layout.message, kEditFieldReadOnlyBox);
    box->SetFont("Courier New", static_cast<int>(info.textFontSize), kFontPlain);
    box->SetText(info.text, info.textSize);
    box->Show();
  }
  // Each hit code is its index plus one, so RunModal's codes 1..3 name the buttons. The strings
  // outlive the loop that passes their c_str pointers.
  const std::string titles[3] = {HasTitle(info.button1) ? FromPString(info.button1) : "OK",
                                 FromPString(info.button2), FromPString(info.button3)};
  CButtonView* buttons[3] = {};
  for (uint32_t i = 0; i < layout.buttonCount; ++i) {
    buttons[i] = new CButtonView(root, layout.buttons[i], titles[i].c_str(), i + 1);
    buttons[i]->Show();
  }
  buttons[0]->SetDefaultEmphasis(true);
  root->SetDefaultButton(buttons[0]);
  if (layout.cancelButton) root->SetCancelButton(buttons[layout.cancelButton - 1]);
  return window.release();
}

Uint32 RunModal(CWindow* window) {
  if (!window) UError::Raise(errorType_Misc, 2, kModule, kMsgBoxLineNoWindow);
  window->Show();
  for (;;) {
    // Each pass runs one modal step. Any hit code outside 1..3 is dropped and the loop continues.
    window->ModalStep();
    const Uint32 code = window->TakeNextHit();
    if (code >= 1 && code <= 3) return code;
  }
}

Uint32 Run(const SMsgBoxInfo& info) {
  if (!UToolkit::IsOpen()) {
    // The text is not NUL-terminated, so %.*s bounds it by textSize. Returning 1 reports the first
    // button.
    std::fprintf(stderr, "%s: %.*s\n", FromPString(info.title).c_str(),
                 HasText(info) ? static_cast<int>(info.textSize) : 0,
                 HasText(info) ? info.text : "");
    return 1;
  }
  // The window is deleted when Run returns, after the modal loop ends.
  std::unique_ptr<CWindow> window(MakeWindow(info));
  if (info.soundID == 1)
    UToolkit::Beep();
  else if (info.soundID != 0)
    UToolkit::PlaySound(info.soundID);
  return RunModal(window.get());
}

void Show(TPString title, TPString text, Int16 iconID, Int16 soundID, bool scrollText) {
  SMsgBoxInfo info{};
  info.iconID = iconID;
  info.soundID = soundID;
  info.title = title;
  // The pointer skips the length byte, so textSize is at most 255.
  info.text = text ? reinterpret_cast<const char*>(text + 1) : nullptr;
  info.textSize = text ? text[0] : 0;
  info.scrollText = scrollText ? 1 : 0;
  Run(info);
}

}  // namespace MsgBox

// UToolkitAlert: caption, caution icon, wrapped text and "OK".
#include "toolkit/UToolkitAlert.h"

#include <algorithm>
#include <cstring>

#include <FL/Fl.H>

#include "toolkit/CButtonView.h"
#include "toolkit/CCanvas.h"
#include "toolkit/CContainerView.h"
#include "toolkit/CIconView.h"
#include "toolkit/CLabelView.h"
#include "toolkit/CWindow.h"
#include "toolkit/UToolkit.h"

namespace UToolkitAlert {

void Show(const char* caption, const char* text) {
  const uint32_t size = text ? static_cast<uint32_t>(std::strlen(text)) : 0;
  // The wrap width of 275 matches the label's width, which runs from 60 to 335.
  const int32_t measured = CCanvas::MeasureWrappedHeight(
      text ? text : "", size, 275, UToolkit::kDefaultFontName, UToolkit::kDefaultFontSize);
  const int32_t textHeight = std::min<int32_t>(measured + 6, 400);
  // Short texts keep a fixed layout. For example, a measured height of 20 gives textHeight 26 and
  // buttonTop 70, so the window is 100 pixels tall; a measured height of 100 gives 106, so the
  // button sits at 126 and the window is 156 pixels tall.
  const int32_t buttonTop = textHeight < 50 ? 70 : 10 + textHeight + 10;
  const int32_t height = buttonTop + 20 + 10;

  CWindow window(SRect{0, 0, 345, height}, kWindowModal);
  window.SetTitle(caption);
  window.SetAutoPosition(kAutoPositionAlert);
  auto* root = new CContainerView(&window, SRect{0, 0, 345, height});
  root->Show();
  (new CIconView(root, SRect{10, 10, 42, 42}, kCautionIconID))->Show();
  (new CLabelView(root, SRect{60, 10, 335, 10 + textHeight}, text))->Show();
  auto* ok = new CButtonView(root, SRect{245, buttonTop - 3, 335, buttonTop + 23}, "OK", 1);
  ok->SetDefaultEmphasis(true);
  ok->Show();
  root->SetDefaultButton(ok);
  // The window and its views live on this stack frame and go away when Show returns. The loop ends
  // on the first queued hit or when the window stops being shown.
  window.Show();
  while (window.GetQueuedHitCount() == 0 && window.shown()) Fl::wait();
}

}  // namespace UToolkitAlert

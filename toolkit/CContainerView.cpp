// CContainerView: child holding, and the default/cancel button pair.
#include "toolkit/CContainerView.h"

#include <algorithm>

#include "toolkit/CButtonView.h"
#include "toolkit/CWindow.h"

// The three constructors differ only in the parent passed to Attach; Init runs first in each of
// them.
CContainerView::CContainerView(CWindow* window, const SRect& rect) : Fl_Group(0, 0, 0, 0) {
  Init();
  Attach(window, rect);
}

CContainerView::CContainerView(CContainerView* container, const SRect& rect)
    : Fl_Group(0, 0, 0, 0) {
  Init();
  Attach(container, rect);
}

CContainerView::CContainerView(const SRect& rect) : Fl_Group(0, 0, 0, 0) {
  Init();
  Attach(nullptr, rect);
}

void CContainerView::Init() {
  end();  // a new group makes itself the current one; views are added explicitly
  box(FL_NO_BOX);
  resizable(nullptr);  // moving keeps every child's size and relative place
}

// Example: box {10, 100, 300, 140} has height 40, so top = 100 + 8 = 108, default {10, 108, 90,
// 132} and cancel {220, 108, 300, 132}. A box under 24 high puts top at box.top, and the buttons
// reach below the box.
void CContainerView::LayoutDefaultCancel(const SRect& box, SRect* outDefault, SRect* outCancel) {
  constexpr int32_t kWidth = 80, kHeight = 24;
  const int32_t top = box.top + std::max<int32_t>(0, (box.Height() - kHeight) / 2);
  *outDefault = SRect{box.left, top, box.left + kWidth, top + kHeight};
  *outCancel = SRect{box.right - kWidth, top, box.right, top + kHeight};
}

bool CContainerView::MakeDefaultCancelButtons(const SRect& box, const SButtonEntry table[2]) {
  const SButtonEntry* def = nullptr;
  const SButtonEntry* cancel = nullptr;
  // Either order of the two entries is accepted. If both flags are on one entry, or either flag is
  // missing, nothing is made. Example: flags {kButtonFlagCancel, kButtonFlagDefault} make table[1]
  // the default button.
  if ((table[0].flags & kButtonFlagDefault) && (table[1].flags & kButtonFlagCancel)) {
    def = &table[0];
    cancel = &table[1];
  } else if ((table[1].flags & kButtonFlagDefault) && (table[0].flags & kButtonFlagCancel)) {
    def = &table[1];
    cancel = &table[0];
  } else {
    return false;
  }
  SRect defRect, cancelRect;
  LayoutDefaultCancel(box, &defRect, &cancelRect);
  // Only the default button gets the emphasis outline. Both buttons are registered afterwards, so
  // the Return and Escape rule finds them.
  auto* defButton = new CButtonView(this, defRect, def->title, def->hitCode);
  defButton->SetDefaultEmphasis(true);
  auto* cancelButton = new CButtonView(this, cancelRect, cancel->title, cancel->hitCode);
  defButton->Show();
  cancelButton->Show();
  SetDefaultButton(defButton);
  SetCancelButton(cancelButton);
  return true;
}

// CScrollerView: vertical scrolling of one content view.
#include "toolkit/CScrollerView.h"

#include <algorithm>

#include <FL/Fl.H>

#include "toolkit/CContainerView.h"

CScrollerView::CScrollerView(CContainerView* container, const SRect& rect, uint32_t)
    : Fl_Scroll(0, 0, 0, 0) {
  // end() stops the scroller from collecting widgets made after it; the content is given through
  // SetContent.
  end();
  box(FL_DOWN_BOX);
  color(FL_BACKGROUND2_COLOR);
  // The bar is always shown, which matches GetVisibleArea always taking kScrollBarWidth off the
  // width.
  type(Fl_Scroll::VERTICAL_ALWAYS);
  scrollbar_size(kScrollBarWidth);
  callback(OnChange);
  Attach(container, rect);
}

SRect CScrollerView::GetVisibleArea() {
  // Inside the box's edges, minus the scroll bar. Example: edges of 2, w 200, h 100 give {2, 2,
  // 182, 98}.
  const int dx = Fl::box_dx(box()), dy = Fl::box_dy(box());
  return SRect{dx, dy, w() - Fl::box_dw(box()) + dx - kScrollBarWidth,
               h() - Fl::box_dh(box()) + dy};
}

SRect CScrollerView::GetVisibleAreaInContainer() {
  const SRect frame = GetFrame();
  const SRect area = GetVisibleArea();
  return SRect{frame.left + area.left, frame.top + area.top, frame.left + area.right,
               frame.top + area.bottom};
}

void CScrollerView::SetContent(CView* view) {
  mContent = view;
  const SRect area = GetVisibleArea();
  Fl_Widget* w = view->GetWidget();
  // Visibility is saved before Attach and set again after it, so content that was shown stays
  // shown.
  const bool wasVisible = w->visible() != 0;
  view->Attach(this, area);
  if (wasVisible) w->set_visible();
  scroll_to(0, 0);
}

int32_t CScrollerView::GetMaxVerticalPosition() {
  if (!mContent) return 0;
  const SRect area = GetVisibleArea();
  // Content height minus visible height, never below 0. Example: content 300 and visible 96 give
  // 204.
  return std::max<int32_t>(0, mContent->GetWidget()->h() - area.Height());
}

void CScrollerView::ContentResized() {
  // After the content shrinks, the scroll position is pulled back to the new maximum.
  if (yposition() > GetMaxVerticalPosition()) scroll_to(xposition(), GetMaxVerticalPosition());
  redraw();
}

void CScrollerView::ScrollToTop() {
  scroll_to(xposition(), 0);
}

void CScrollerView::ScrollToBottom() {
  scroll_to(xposition(), GetMaxVerticalPosition());
}

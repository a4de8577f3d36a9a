// CScrollerView: a framed view that shows part of one content view and
// scrolls it vertically with a 16-pixel scroll bar (style 0x4A: frame,
// vertical bar always present, no horizontal bar). The content starts as
// large as the visible area and keeps its width; it may grow taller.
#pragma once
#include <FL/Fl_Scroll.H>

#include "toolkit/CView.h"

class CContainerView;

constexpr uint32_t kScrollerStyleFramedVertical = 0x4A;

class CScrollerView : public Fl_Scroll, public CView {
 public:
  static constexpr int32_t kScrollBarWidth = 16;

  CScrollerView(CContainerView* container, const SRect& rect, uint32_t style);

  Fl_Widget* GetWidget() override { return this; }

  // The visible area, relative to the scroller's own top-left corner.
  SRect GetVisibleArea();
  // The visible area in the coordinates of the container the scroller is in.
  SRect GetVisibleAreaInContainer();
  // Makes view the scrolled content, placed at the visible area's origin.
  void SetContent(CView* view);
  CView* GetContent() const { return mContent; }
  // Call after the content changed its height.
  void ContentResized();

  int32_t GetVerticalPosition() { return yposition(); }
  int32_t GetMaxVerticalPosition();
  void ScrollToTop();
  void ScrollToBottom();

 private:
  static void OnChange(Fl_Widget*, void*) {}
  CView* mContent = nullptr;
};

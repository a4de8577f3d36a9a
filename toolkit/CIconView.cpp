// CIconView: the caution icon (a yellow warning triangle with an exclamation
// mark, 32 by 32 pixels), drawn with vector calls so it needs no image file.
#include "toolkit/CIconView.h"

#include <FL/fl_draw.H>

#include "toolkit/CContainerView.h"

CIconView::CIconView(CContainerView* container, const SRect& rect, int16_t iconID)
    : Fl_Widget(0, 0, 0, 0), mIconID(iconID) {
  Attach(container, rect);
}

void CIconView::draw() {
  if (!HasIcon()) return;
  const int ox = x() + (w() - 32) / 2;
  const int oy = y() + (h() - 32) / 2;
  // Outline first, then the yellow inside, so the edge stays crisp.
  fl_color(FL_BLACK);
  fl_polygon(ox + 16, oy + 1, ox + 31, oy + 30, ox + 1, oy + 30);
  fl_color(fl_rgb_color(255, 204, 0));
  fl_polygon(ox + 16, oy + 4, ox + 28, oy + 28, ox + 4, oy + 28);
  fl_color(FL_BLACK);
  fl_rectf(ox + 15, oy + 11, 3, 10);
  fl_rectf(ox + 15, oy + 23, 3, 3);
}

CPictureView::CPictureView(CContainerView* container, const SRect& rect, int16_t pictureID)
    : Fl_Widget(0, 0, 0, 0), mPictureID(pictureID) {
  Attach(container, rect);
}

// CBoxView: engraved frame, no title.
#include "toolkit/CBoxView.h"

#include "toolkit/CContainerView.h"

CBoxView::CBoxView(CContainerView* container, const SRect& rect) : Fl_Box(0, 0, 0, 0) {
  box(FL_ENGRAVED_FRAME);
  Attach(container, rect);
}

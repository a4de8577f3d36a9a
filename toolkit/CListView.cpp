// CListView: row layout, drawing pass, mouse and keyboard selection.
#include "toolkit/CListView.h"

#include <algorithm>

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include "toolkit/CScrollerView.h"

// Visible focus lets the list take keyboard focus, which the Up and Down handling needs.
CListView::CListView(CContainerView* container, const SRect& rect, int32_t rowHeight)
    : CSelectableItemsView(container, rect), mRowHeight(rowHeight) {
  box(FL_FLAT_BOX);
  color(FL_BACKGROUND2_COLOR);
  set_visible_focus();
}

SRect CListView::GetItemRect(uint32_t row) {
  // Example: y() = 50, row height 18, row 3 gives top 50 + 36 = 86 and bottom 104. row must be at
  // least 1.
  const int32_t top = y() + static_cast<int32_t>(row - 1) * mRowHeight;
  return SRect{x(), top, x() + w(), top + mRowHeight};
}

// Inverse of GetItemRect. Example: y() = 50, row height 18, drawingY 90 gives 40 / 18 = 2, so row
// 3. Points above the view or below the last row give 0.
uint32_t CListView::GetRowAt(int32_t drawingY) {
  if (drawingY < y()) return 0;
  const uint32_t row = static_cast<uint32_t>((drawingY - y()) / mRowHeight) + 1;
  return row <= GetItemCount() ? row : 0;
}

void CListView::RedrawItem(uint32_t row) {
  const SRect r = GetItemRect(row);
  // One pixel more: the row's outline shares its bottom line with the next.
  damage(FL_DAMAGE_ALL, r.left, r.top, r.Width(), r.Height() + 1);
}

CScrollerView* CListView::GetScroller() {
  // Only a direct parent that is a CScrollerView counts. Otherwise the result is null, and
  // ScrollToItem and UpdateSize skip their scrolling steps.
  return dynamic_cast<CScrollerView*>(parent());
}

void CListView::ScrollToItem(uint32_t row) {
  CScrollerView* scroller = GetScroller();
  if (!scroller || row == 0 || row > GetItemCount()) return;
  const SRect area = scroller->GetVisibleArea();
  // Scrolls as little as possible: up to the row's top when it is above the view, or until its
  // bottom meets the visible bottom. Example: height 18, visible 100, position 0, row 7: rowTop
  // 108, and 126 > 100 gives target 26.
  const int32_t rowTop = static_cast<int32_t>(row - 1) * mRowHeight;
  const int32_t pos = scroller->GetVerticalPosition();
  int32_t target = pos;
  if (rowTop < pos) {
    target = rowTop;
  } else if (rowTop + mRowHeight > pos + area.Height()) {
    target = rowTop + mRowHeight - area.Height();
  }
  target = std::clamp<int32_t>(target, 0, scroller->GetMaxVerticalPosition());
  if (target != pos) scroller->scroll_to(scroller->xposition(), target);
}

int32_t CListView::GetFullHeight() {
  return static_cast<int32_t>(GetItemCount()) * mRowHeight;
}

void CListView::UpdateSize() {
  int32_t height = GetFullHeight();
  CScrollerView* scroller = GetScroller();
  // Never shorter than the visible area, so the list background fills the scroller and clicks
  // below the last row reach this view as row 0.
  if (scroller) height = std::max(height, scroller->GetVisibleArea().Height());
  if (height != h()) size(w(), height);
  // After a shrink, the scroller pulls its position back within the new maximum.
  if (scroller) scroller->ContentResized();
  redraw();
}

void CListView::ItemsInserted(uint32_t at, uint32_t n) {
  // The selection array is updated first, so the resize and redraw see the new row count.
  CSelectableItemsView::ItemsInserted(at, n);
  UpdateSize();
}

void CListView::ItemsRemoved(uint32_t at, uint32_t n) {
  CSelectableItemsView::ItemsRemoved(at, n);
  UpdateSize();
}

bool CListView::IsActiveAndFocused() {
  return Fl::focus() == this && active_r();
}

void CListView::Draw(CCanvas& canvas) {
  int cx = 0, cy = 0, cw = 0, ch = 0;
  // fl_clip_box gives the part of the view inside the current clip. Rows wholly outside it are
  // skipped, so a damaged row redraws only its neighbourhood.
  fl_clip_box(x(), y(), w(), h(), cx, cy, cw, ch);
  const uint32_t count = GetItemCount();
  for (uint32_t row = 1; row <= count; ++row) {
    const SRect r = GetItemRect(row);
    if (r.bottom < cy || r.top > cy + ch) continue;
    DrawItem(row, canvas, r, kDrawItemNormal);
  }
}

void CListView::DrawItem(uint32_t, CCanvas&, const SRect&, uint32_t) {}

void CListView::draw() {
  draw_box();
  CCanvas canvas;
  fl_push_clip(x(), y(), w(), h());
  Draw(canvas);
  fl_pop_clip();
}

int CListView::handle(int event) {
  switch (event) {
    case FL_PUSH: {
      // Focus is taken only when the GUI allows keyboard focus to be shown.
      if (Fl::visible_focus()) take_focus();
      const uint32_t row = GetRowAt(Fl::event_y());
      if (row != 0) {
        SelectOnly(row);
        // The row is selected before the hit is sent, so a handler of the double-click sees it as
        // selected.
        if (Fl::event_clicks() > 0) SendHit(kHitKindDoubleClick);
      }
      return 1;
    }
    case FL_FOCUS:
    case FL_UNFOCUS:
      // Selected rows may draw differently with and without focus, as IsActiveAndFocused allows,
      // so only they are redrawn.
      for (uint32_t row = 1; row <= GetItemCount(); ++row) {
        if (IsItemSelected(row)) RedrawItem(row);
      }
      return 1;
    case FL_KEYBOARD: {
      const int key = Fl::event_key();
      const uint32_t count = GetItemCount();
      if ((key != FL_Up && key != FL_Down) || count == 0) return 0;
      // When GetFirstSelectedItem gives 0, both keys select row 1: Up clamps to 1, and Down adds 1
      // to 0.
      uint32_t row = GetFirstSelectedItem();
      if (key == FL_Up)
        row = row > 1 ? row - 1 : 1;
      else
        row = row < count ? row + 1 : count;
      SelectOnly(row);
      ScrollToItem(row);
      return 1;
    }
    default:
      return CSelectableItemsView::handle(event);
  }
}

// CItemsView, CSelectableItemsView: items and their selection state.
#include "toolkit/CItemsView.h"

#include "toolkit/CContainerView.h"

CItemsView::CItemsView(CContainerView* container, const SRect& rect) : Fl_Widget(0, 0, 0, 0) {
  Attach(container, rect);
}

// The base notices ignore the range and redraw the whole view.
void CItemsView::ItemsInserted(uint32_t, uint32_t) {
  redraw();
}
void CItemsView::ItemsRemoved(uint32_t, uint32_t) {
  redraw();
}

CSelectableItemsView::CSelectableItemsView(CContainerView* container, const SRect& rect)
    : CItemsView(container, rect) {}

void CSelectableItemsView::SetItemSelect(uint32_t row, bool select) {
  // Rows are 1-based; row 0 and rows past the selection array are ignored. An unchanged state
  // returns before the redraw, so repeated calls redraw nothing.
  if (row == 0 || row > mSelection.GetCount()) return;
  if (mSelection.GetItem(row) == select) return;
  mSelection.SetItem(row, select);
  RedrawItem(row);
}

bool CSelectableItemsView::IsItemSelected(uint32_t row) const {
  return mSelection.GetItem(row);
}

uint32_t CSelectableItemsView::GetFirstSelectedItem() const {
  return mSelection.GetFirstTrue();
}

void CSelectableItemsView::DeselectAllItems() {
  for (uint32_t row = 1; row <= mSelection.GetCount(); ++row) {
    if (mSelection.GetItem(row)) SetItemSelect(row, false);
  }
}

void CSelectableItemsView::SelectOnly(uint32_t row) {
  for (uint32_t r = 1; r <= mSelection.GetCount(); ++r) {
    if (r != row && mSelection.GetItem(r)) SetItemSelect(r, false);
  }
  // Row 0 only deselects. Example: with rows 2 and 5 selected, SelectOnly(5) deselects row 2 and
  // leaves row 5 as it is, without a redraw.
  if (row != 0 && !mSelection.GetItem(row)) SetItemSelect(row, true);
}

void CSelectableItemsView::ItemsInserted(uint32_t at, uint32_t n) {
  // New rows start unselected, and the array changes before the base redraw so the drawing sees
  // matching state.
  if (n) mSelection.InsertItems(at, n, false);
  CItemsView::ItemsInserted(at, n);
}

void CSelectableItemsView::ItemsRemoved(uint32_t at, uint32_t n) {
  // Removal happens only when `at` names an existing row; only `at` is checked against the array
  // here.
  if (n && at >= 1 && at <= mSelection.GetCount()) mSelection.RemoveItems(at, n);
  CItemsView::ItemsRemoved(at, n);
}

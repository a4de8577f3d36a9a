// CGeneralListView<T>: a list view over separately allocated items of type T,
// row n showing item n. The view owns its items (freed with UMemory::Dispose)
// and keeps the inherited selection state in step with them: every insertion
// and removal is reported to the list view, every selection change goes
// through SetItemSelect. Rows are 19 pixels, single selection, drawn in
// "MS Sans Serif" 9; the double-click hit code is 0.
#pragma once
#include "foundation/CPtrList.h"
#include "foundation/UMemory.h"
#include "toolkit/CListView.h"
#include "toolkit/UToolkit.h"

template <typename T>
class CGeneralListView : public CListView {
 public:
  static constexpr int32_t kRowHeight = 19;

  CGeneralListView(CContainerView* container, const SRect& rect)
      : CListView(container, rect, kRowHeight) {}
  ~CGeneralListView() override { DeleteAllItems(true); }

  uint32_t GetItemCount() override { return mItems.GetCount(); }

  T* GetItem(uint32_t row) const { return static_cast<T*>(mItems.GetItem(row)); }

  // Appends the item (taking it over); with select, it becomes the only
  // selected row and is scrolled into view. Returns its row.
  uint32_t AddItem(T* item, bool select) {
    const uint32_t row = mItems.AddItem(item);
    ItemsInserted(row, 1);
    if (select) {
      DeselectAllItems();
      SetItemSelect(row, true);
      ScrollToItem(row);
    }
    return row;
  }

  using CSelectableItemsView::GetFirstSelectedItem;
  // The first selected row and its item; 0 and nil when none.
  uint32_t GetFirstSelectedItem(T** outItem) const {
    const uint32_t row = GetFirstSelectedItem();
    if (outItem) *outItem = row ? static_cast<T*>(mItems.GetItem(row)) : nullptr;
    return row;
  }

  // Removes and frees the row's item, then selects the row now at that place
  // (or the new last row). False for row 0 or beyond the last row.
  bool DeleteItem(uint32_t row) {
    if (row == 0 || row > mItems.GetCount()) return false;
    UMemory::Dispose(static_cast<TPtr>(mItems.RemoveItemAt(row)));
    ItemsRemoved(row, 1);
    DeselectAllItems();
    const uint32_t count = mItems.GetCount();
    if (count != 0) {
      const uint32_t next = row <= count ? row : count;
      SetItemSelect(next, true);
      ScrollToItem(next);
    }
    return true;
  }

  uint32_t DeleteSelectedItem() {
    const uint32_t row = GetFirstSelectedItem();
    if (row == 0) return 0;
    DeleteItem(row);
    return row;
  }

  void DeleteAllItems(bool dispose) {
    const uint32_t count = mItems.GetCount();
    if (dispose) {
      for (uint32_t i = 1; i <= count; ++i) UMemory::Dispose(static_cast<TPtr>(mItems.GetItem(i)));
    }
    mItems.Clear();
    if (count) ItemsRemoved(1, count);
  }

  // 19 pixels per row plus 2 when there are rows; the current height when
  // empty.
  int32_t GetFullHeight() override {
    return mItems.GetCount() ? CListView::GetFullHeight() + 2 : h();
  }

 protected:
  void Draw(CCanvas& canvas) override {
    canvas.SetFont("MS Sans Serif", 9, kFontPlain);
    CListView::Draw(canvas);
  }

  // Selection highlight (filled when the list has the focus and is enabled,
  // outlined otherwise) and the row outline shared with the next row.
  void DrawItem(uint32_t row, CCanvas& canvas, const SRect& rect, uint32_t mode) override {
    if (row > mItems.GetCount()) return;
    if (IsItemSelected(row)) {
      const SRect r = mode == kDrawItemDragImage
                          ? rect
                          : SRect{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom};
      canvas.SetColour(kColourSelection);
      if (IsActiveAndFocused())
        canvas.FillRect(r);
      else
        canvas.FrameRect(r);
    }
    if (mode != kDrawItemDragImage) {
      canvas.SetColour(kColour3DHighlight);
      canvas.FrameRect(SRect{rect.left, rect.top, rect.right, rect.bottom + 1});
    }
  }

  // Colour and rectangle of a row's text (after the template part).
  void PrepareItemText(uint32_t row, CCanvas& canvas, const SRect& rect, SRect* outText) {
    const bool highlighted = IsItemSelected(row) && IsActiveAndFocused();
    canvas.SetColour(highlighted ? kColourSelectedText : kColourButtonText);
    *outText = SRect{rect.left + 2, rect.top + 3, rect.right, rect.bottom - 2};
  }

  CPtrList mItems;
};

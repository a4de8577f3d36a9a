// CListView: rows of a fixed height, no header, single selection by click.
// It draws each visible row through the virtual DrawItem (row, canvas, row
// rectangle, mode; mode 0 normally), double-clicks send a hit with the view's
// hit code, Up and Down move the selection, and the selected rows are redrawn
// when the focus comes or goes. Inside a CScrollerView it keeps the width of
// the visible area and grows to its full height.
#pragma once
#include "toolkit/CCanvas.h"
#include "toolkit/CItemsView.h"

class CScrollerView;

enum : uint32_t { kDrawItemNormal = 0, kDrawItemDragImage = 4 };

class CListView : public CSelectableItemsView {
 public:
  CListView(CContainerView* container, const SRect& rect, int32_t rowHeight);

  int32_t GetRowHeight() const { return mRowHeight; }
  // Rectangle of a row in drawing coordinates.
  SRect GetItemRect(uint32_t row);
  uint32_t GetRowAt(int32_t drawingY);

  void RedrawItem(uint32_t row) override;
  void ScrollToItem(uint32_t row);

  // Height the rows need; the view is never shorter than its scroller's
  // visible area.
  virtual int32_t GetFullHeight();
  void UpdateSize();

  void ItemsInserted(uint32_t at, uint32_t n) override;
  void ItemsRemoved(uint32_t at, uint32_t n) override;

  bool IsActiveAndFocused();

 protected:
  virtual void Draw(CCanvas& canvas);
  virtual void DrawItem(uint32_t row, CCanvas& canvas, const SRect& rect, uint32_t mode);
  void draw() override;
  int handle(int event) override;
  CScrollerView* GetScroller();

 private:
  int32_t mRowHeight;
};

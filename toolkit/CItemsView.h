// The item-view family: CItemsView (a view showing numbered items, 1-based),
// CSelectableItemsView (adds a selection state per item; every change of one
// item's selection goes through the virtual SetItemSelect, so a subclass sees
// clicks, deselect-all and programmatic selection alike) and CDragAndDroppable
// (the drag-and-drop mix-in; this program never switches dragging on).
//
// Invariants: the selection array always has exactly GetItemCount() entries
// once the owner reports insertions and removals through the notices.
#pragma once
#include <FL/Fl_Widget.H>

#include "foundation/CBoolArray.h"
#include "toolkit/CView.h"

class CContainerView;

class CDragAndDroppable {
 public:
  virtual ~CDragAndDroppable() = default;
  bool IsDragEnabled() const { return false; }
};

class CItemsView : public Fl_Widget, public CView {
 public:
  CItemsView(CContainerView* container, const SRect& rect);
  Fl_Widget* GetWidget() override { return this; }

  virtual uint32_t GetItemCount() = 0;
  // Notices from the owner of the items: n items appeared at (or vanished
  // from) position `at`.
  virtual void ItemsInserted(uint32_t at, uint32_t n);
  virtual void ItemsRemoved(uint32_t at, uint32_t n);
  virtual void RedrawItem(uint32_t) { redraw(); }

 protected:
  void draw() override {}
};

class CSelectableItemsView : public CItemsView, public CDragAndDroppable {
 public:
  CSelectableItemsView(CContainerView* container, const SRect& rect);

  // Changes one item's selection and redraws it. Out-of-range rows: nothing.
  virtual void SetItemSelect(uint32_t row, bool select);
  bool IsItemSelected(uint32_t row) const;
  uint32_t GetFirstSelectedItem() const;
  // SetItemSelect(row, false) for each selected row, first to last.
  void DeselectAllItems();
  // Single selection: deselects every other row, then selects row (when it is
  // not selected already).
  void SelectOnly(uint32_t row);

  void ItemsInserted(uint32_t at, uint32_t n) override;
  void ItemsRemoved(uint32_t at, uint32_t n) override;

 protected:
  CBoolArray mSelection;
};

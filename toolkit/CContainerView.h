// CContainerView: a view that holds child views, with an optional default
// button (Return or Enter press it) and cancel button (Escape presses it).
// Those keys reach the buttons only when the focused view does not use them
// (the window asks the container after the focused view declined the key).
//
// Invariants: children keep their size when the container moves; the default
// and cancel buttons, when set, are views of this container's tree.
#pragma once
#include <FL/Fl_Group.H>

#include "toolkit/CView.h"

class CButtonView;
class CWindow;

// One entry of the default-and-cancel button table.
struct SButtonEntry {
  uint32_t hitCode;
  const char* title;
  uint32_t flags;  // kButtonFlagDefault or kButtonFlagCancel
};

enum : uint32_t { kButtonFlagDefault = 4, kButtonFlagCancel = 8 };

class CContainerView : public Fl_Group, public CView {
 public:
  CContainerView(CWindow* window, const SRect& rect);
  CContainerView(CContainerView* container, const SRect& rect);
  // Without a parent; another view adopts it later (a tab's page).
  explicit CContainerView(const SRect& rect);

  Fl_Widget* GetWidget() override { return this; }

  void SetDefaultButton(CButtonView* button) { mDefaultButton = button; }
  void SetCancelButton(CButtonView* button) { mCancelButton = button; }
  CButtonView* GetDefaultButton() const { return mDefaultButton; }
  CButtonView* GetCancelButton() const { return mCancelButton; }

  // Makes the default-and-cancel button pair from a two-entry table inside
  // box (relative to this container): 80x24 buttons, the default one at the
  // box's left edge with default emphasis, the cancel one at its right edge,
  // both (box height - 24) / 2 (not below 0) from the box's top; registers
  // both with this container. Makes nothing unless one entry has the default
  // flag and the other the cancel flag. Returns false when nothing was made.
  bool MakeDefaultCancelButtons(const SRect& box, const SButtonEntry table[2]);

  // The two rectangles MakeDefaultCancelButtons uses (default, cancel).
  static void LayoutDefaultCancel(const SRect& box, SRect* outDefault, SRect* outCancel);

 private:
  void Init();
  CButtonView* mDefaultButton = nullptr;
  CButtonView* mCancelButton = nullptr;
};

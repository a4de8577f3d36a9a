// CView: what every view of the toolkit shares. A view IS a GUI widget (each
// concrete view derives from one widget class and from CView), so a view
// belongs to its container's tree and is destroyed with it.
//
// Invariants: views are placed by a rectangle relative to their container's
// top-left corner and start hidden; Show() makes them visible. A view's hit
// code is 0 unless set; hits go to the window the view is in.
#pragma once
#include <cstdint>

#include "toolkit/SHitInfo.h"
#include "toolkit/SRect.h"

class Fl_Group;
class Fl_Widget;
class CWindow;

class CView {
 public:
  virtual ~CView() = default;
  CView(const CView&) = delete;
  CView& operator=(const CView&) = delete;

  virtual Fl_Widget* GetWidget() = 0;

  void Show();
  void Hide();
  bool IsVisible();
  void SetEnabled(bool enabled);
  bool IsEnabled();
  void Redraw();

  uint32_t GetHitCode() const { return mHitCode; }
  void SetHitCode(uint32_t code) { mHitCode = code; }

  // Rectangle relative to the container it is in.
  SRect GetFrame();
  CWindow* GetWindow();
  bool HasFocus();
  void Focus();

  // Sends a hit with this view's hit code to its window.
  void SendHit(uint32_t kind, uint32_t modifiers = 0);

  static CView* FromWidget(Fl_Widget* widget);

  // Puts the widget into the parent group (nil: into none) at rect, relative
  // to the parent's top-left corner, hidden.
  void Attach(Fl_Group* parent, const SRect& rect);

 protected:
  CView() = default;

 private:
  uint32_t mHitCode = 0;
};

// Top-left corner of a group in the coordinates its children use (a window's
// children are relative to the window itself).
void GetChildOrigin(Fl_Group* group, int* outX, int* outY);

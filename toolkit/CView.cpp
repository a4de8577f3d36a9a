// CView: placement, visibility and hit routing shared by all views.
#include "toolkit/CView.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Widget.H>

#include "toolkit/CWindow.h"

void CView::Show() {
  GetWidget()->show();
}
void CView::Hide() {
  GetWidget()->hide();
}
bool CView::IsVisible() {
  return GetWidget()->visible() != 0;
}
void CView::Redraw() {
  GetWidget()->redraw();
}

void CView::SetEnabled(bool enabled) {
  if (enabled)
    GetWidget()->activate();
  else
    GetWidget()->deactivate();
}

bool CView::IsEnabled() {
  return GetWidget()->active() != 0;
}

// The widget's coordinates are translated back into its parent's frame by subtracting the parent's
// child origin: a widget at x 110 inside a group at x 100 reports left 10, while a window's
// children keep their own coordinates because the origin there is 0.
SRect CView::GetFrame() {
  Fl_Widget* w = GetWidget();
  int ox = 0, oy = 0;
  GetChildOrigin(w->parent(), &ox, &oy);
  return SRect{w->x() - ox, w->y() - oy, w->x() - ox + w->w(), w->y() - oy + w->h()};
}

CWindow* CView::GetWindow() {
  Fl_Widget* w = GetWidget();
  // The walk starts at the widget itself, so a view that is a window returns itself; the first
  // window found going up wins.
  for (Fl_Widget* p = w; p; p = p->parent()) {
    if (auto* win = dynamic_cast<CWindow*>(p)) return win;
  }
  return nullptr;
}

bool CView::HasFocus() {
  return Fl::focus() == GetWidget();
}

void CView::Focus() {
  GetWidget()->take_focus();
}

void CView::SendHit(uint32_t kind, uint32_t modifiers) {
  CWindow* window = GetWindow();
  // A view not yet placed in any window drops the hit silently.
  if (!window) return;
  SHitInfo hit{};
  hit.view = this;
  hit.hitCode = mHitCode;
  hit.kind = kind;
  hit.modifiers = modifiers;
  window->Hit(hit);
}

CView* CView::FromWidget(Fl_Widget* widget) {
  return dynamic_cast<CView*>(widget);
}

void GetChildOrigin(Fl_Group* group, int* outX, int* outY) {
  *outX = 0;
  *outY = 0;
  // A null group and a window both give origin 0; any other group adds its own position, because
  // its children's coordinates are relative to the enclosing window.
  if (group && !group->as_window()) {
    *outX = group->x();
    *outY = group->y();
  }
}

void CView::Attach(Fl_Group* parent, const SRect& rect) {
  Fl_Widget* w = GetWidget();
  // Detaching first keeps the widget from sitting in two groups at once when it is re-attached.
  if (w->parent()) w->parent()->remove(w);
  int ox = 0, oy = 0;
  GetChildOrigin(parent, &ox, &oy);
  w->resize(ox + rect.left, oy + rect.top, rect.Width(), rect.Height());
  // The widget starts hidden here, so Show() must be called before it appears.
  w->clear_visible();
  if (parent) parent->add(w);
}

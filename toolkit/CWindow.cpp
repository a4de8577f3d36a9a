// CWindow: window kinds, auto-position, hit routing and the modal loop.
#include "toolkit/CWindow.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include <FL/Fl.H>

#include "shell/CApplication.h"
#include "shell/UApplication.h"
#include "toolkit/CButtonView.h"
#include "toolkit/CContainerView.h"
#include "toolkit/UToolkit.h"

namespace {
std::vector<CWindow*>& AllWindows() {
  static std::vector<CWindow*> windows;
  return windows;
}
}  // namespace

CWindow::CWindow(const SRect& content, uint32_t kind)
    : Fl_Double_Window(content.left, content.top, content.Width(), content.Height()), mKind(kind) {
  end();  // views are added explicitly, never by being created while current
  // Fixed size: the minimum and the maximum are the content size.
  size_range(content.Width(), content.Height(), content.Width(), content.Height());
  if (kind == kWindowModal) set_modal();
  callback(OnCloseBox);
  AllWindows().push_back(this);
}

CWindow::~CWindow() {
  auto& all = AllWindows();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  // Before the framework is up there is no queue and nothing to drop.
  if (UApplication::GetMessageSys()) UApplication::FlushMessages(WindowCommandProc, this, nullptr);
}

void CWindow::SetTitle(const char* text) {
  SetTitle(text, text ? std::strlen(text) : 0);
}

void CWindow::SetTitle(const char* text, uint32_t size) {
  mTitle.assign(text ? text : "", text ? size : 0);
  label(mTitle.c_str());
}

void CWindow::ComputeAutoPosition(uint32_t position, const SRect& area, int32_t width,
                                  int32_t height, int32_t* outLeft, int32_t* outTop) {
  switch (position) {
    case kAutoPositionCentred:
      *outLeft = area.left + (area.Width() - width) / 2;
      *outTop = area.top + (area.Height() - height) / 2;
      return;
    case kAutoPositionTopRight:
      *outLeft = area.right - 10 - width;
      *outTop = area.top + 10;
      return;
    case kAutoPositionAlert:
      *outLeft = area.left + (area.Width() - width) / 2;
      *outTop = (area.top + area.bottom - height) / 3;
      return;
    default:
      return;
  }
}

void CWindow::Show() {
  if (!UToolkit::IsOpen()) return;
  const bool place = !mPositioned && mAutoPosition != kAutoPositionNone;
  int32_t left = x(), top = y();
  if (place) {
    ComputeAutoPosition(mAutoPosition, UToolkit::GetScreenWorkArea(), w(), h(), &left, &top);
    position(left, top);
    mPositioned = true;
  }
  show();
  // The GUI keeps a new window at least 20 pixels below the screen's top to
  // leave room for a title bar; move it to the position asked for.
  if (place) UToolkit::MoveShownWindow(this, left, top);
}

void CWindow::Hide() {
  hide();
}

void CWindow::Hit(const SHitInfo& hit) {
  if (IsModal()) {
    mHits.push_back(hit);
    return;
  }
  // Without the framework's queue (no application yet) there is nobody to
  // tell.
  if (!UApplication::GetMessageSys()) return;
  const uint32_t size = static_cast<uint32_t>(offsetof(SHitInfo, extra)) +
                        std::min<uint32_t>(hit.extraSize, kMaxHitExtraData);
  UApplication::PostMessage(msgWindowCommand, &hit, size, kPriorityError, WindowCommandProc, this,
                            this);
}

void CWindow::WindowCommandProc(void* context, void*, uint32_t, const void* data, uint32_t size) {
  SHitInfo hit{};
  std::memcpy(&hit, data, std::min<uint32_t>(size, sizeof hit));
  if (CApplication* app = CApplication::GetCurrent()) app->HandleWindowCommand(context, &hit);
}

uint32_t CWindow::TakeNextHit() {
  if (mHits.empty()) return 0;
  const uint32_t code = mHits.front().hitCode;
  mHits.pop_front();
  return code;
}

void CWindow::ModalStep() {
  while (mHits.empty()) {
    if (UApplication::IsQuitting()) {
      if (!PressDefaultOrCancel(false)) PressDefaultOrCancel(true);
      if (mHits.empty()) {
        // No button to stand for: an empty hit ends this step all the same.
        SHitInfo none{};
        mHits.push_back(none);
      }
      return;
    }
    UApplication::ProcessMessages();
    if (!mHits.empty()) return;
    if (UApplication::IsQuitting()) continue;  // a quit handled just now
    UApplication::ProcessAndWait();
  }
}

CContainerView* CWindow::FindButtonContainer(bool isDefault) {
  auto hasButton = [isDefault](CContainerView* c) {
    return isDefault ? c->GetDefaultButton() != nullptr : c->GetCancelButton() != nullptr;
  };
  Fl_Widget* focus = Fl::focus();
  if (focus && focus->top_window() == this) {
    for (Fl_Widget* w = focus; w && w != this; w = w->parent()) {
      auto* c = dynamic_cast<CContainerView*>(w);
      if (c && hasButton(c)) return c;
    }
  }
  // Depth-first over the window's groups.
  std::vector<Fl_Group*> stack{this};
  while (!stack.empty()) {
    Fl_Group* g = stack.back();
    stack.pop_back();
    for (int i = g->children() - 1; i >= 0; --i) {
      Fl_Widget* child = g->child(i);
      auto* c = dynamic_cast<CContainerView*>(child);
      if (c && hasButton(c)) return c;
      if (Fl_Group* sub = child->as_group()) stack.push_back(sub);
    }
  }
  return nullptr;
}

bool CWindow::PressDefaultOrCancel(bool isDefault) {
  CContainerView* c = FindButtonContainer(isDefault);
  if (!c) return false;
  CButtonView* button = isDefault ? c->GetDefaultButton() : c->GetCancelButton();
  if (!button->active_r()) return false;
  button->Press();
  return true;
}

int CWindow::handle(int event) {
  if (event == FL_KEYBOARD || event == FL_SHORTCUT) {
    // Reaching the window means the focused view did not use the key.
    const int key = Fl::event_key();
    if (key == FL_Enter || key == FL_KP_Enter) {
      if (PressDefaultOrCancel(true)) return 1;
    } else if (key == FL_Escape) {
      PressDefaultOrCancel(false);
      return 1;  // Escape never closes a window by itself
    }
  }
  return Fl_Double_Window::handle(event);
}

void CWindow::OnCloseBox(Fl_Widget* widget, void*) {
  auto* window = static_cast<CWindow*>(widget);
  // Only the window manager's close request counts; modal windows have none.
  if (Fl::event() != FL_CLOSE || window->IsModal()) return;
  SHitInfo hit{};
  hit.hitCode = kHitCodeCloseBox;
  hit.kind = kHitKindCloseBox;
  window->Hit(hit);
}

CWindow* CWindow::GetTopModal() {
  auto& all = AllWindows();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if ((*it)->IsModal() && (*it)->shown() && (*it)->visible()) return *it;
  }
  return nullptr;
}

void CWindow::DestroyAllWindows() {
  while (!AllWindows().empty()) delete AllWindows().back();
}

// CButtonView: push button sending its hit code.
#include "toolkit/CButtonView.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include "toolkit/CContainerView.h"
#include "toolkit/UToolkit.h"

// Font and title are set before Attach, so the button has its final label font, size and text when
// it is placed in the container.
CButtonView::CButtonView(CContainerView* container, const SRect& rect, const char* title,
                         uint32_t hitCode)
    : Fl_Button(0, 0, 0, 0) {
  SetHitCode(hitCode);
  labelfont(UToolkit::FontFace(UToolkit::kDefaultFontName, kFontPlain));
  labelsize(UToolkit::FontPixels(UToolkit::kDefaultFontSize));
  SetTitle(title);
  callback(OnPress);
  Attach(container, rect);
}

void CButtonView::SetTitle(const char* title) {
  // A null title is stored as an empty string; the GUI keeps only the label pointer, so the text
  // lives in mTitle for as long as the button does.
  mTitle = title ? title : "";
  // '&' would be taken as a shortcut mark by the GUI.
  label(nullptr);
  label(mTitle.c_str());
  redraw();
}

void CButtonView::SetDefaultEmphasis(bool on) {
  mDefault = on;
  redraw();
}

// active_r() is false when the button or any parent is inactive, so a disabled button pressed from
// code sends nothing.
void CButtonView::Press() {
  if (!active_r()) return;
  SendHit(kHitKindButton);
}

void CButtonView::OnPress(Fl_Widget* widget, void*) {
  static_cast<CButtonView*>(widget)->SendHit(kHitKindButton);
}

// The emphasis is a one-pixel outline around the whole widget, drawn after the normal button so
// that it stays on top.
void CButtonView::draw() {
  Fl_Button::draw();
  if (mDefault) {
    fl_color(FL_FOREGROUND_COLOR);
    fl_rect(x(), y(), w(), h());
  }
}

// CLabelView: wrapped static text.
#include "toolkit/CLabelView.h"

#include <cstring>

#include "toolkit/CContainerView.h"
#include "toolkit/UToolkit.h"

CLabelView::CLabelView(CContainerView* container, const SRect& rect, const char* text)
    : Fl_Box(0, 0, 0, 0) {
  // A flat box clears the old text when a shorter one replaces it.
  box(FL_FLAT_BOX);
  align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_WRAP);
  labelfont(UToolkit::FontFace(UToolkit::kDefaultFontName, kFontPlain));
  labelsize(UToolkit::FontPixels(UToolkit::kDefaultFontSize));
  Attach(container, rect);
  SetText(text);
  mRedrawRequests = 0;
}

void CLabelView::SetText(const char* text) {
  SetText(text, text ? std::strlen(text) : 0);
}

void CLabelView::SetText(const char* text, uint32_t size) {
  mText.assign(text ? text : "", text ? size : 0);
  mShown.clear();
  for (char c : mText) {
    if (c == '\r') {
      mShown += '\n';
    } else if (c == '@') {
      mShown += "@@";  // '@' would start a drawn symbol
    } else {
      mShown += c;
    }
  }
  label(nullptr);
  label(mShown.c_str());
  // Labels never carry shortcut marks.
  clear_flag(SHORTCUT_LABEL);
  ++mRedrawRequests;
  redraw();
}

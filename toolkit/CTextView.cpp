// CTextView: framed edit field and read-only text box.
#include "toolkit/CTextView.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "toolkit/CContainerView.h"
#include "toolkit/UToolkit.h"

CTextView::CTextView(CContainerView* container, const SRect& rect, uint32_t frameStyle)
    : Fl_Input(0, 0, 0, 0), mStyle(frameStyle) {
  box(FL_DOWN_BOX);
  SetFont(UToolkit::kDefaultFontName, UToolkit::kDefaultFontSize, kFontPlain);
  // Only the read-only box style becomes multiline, wrapped and read-only; every other style stays
  // a single-line editable field.
  if (frameStyle == kEditFieldReadOnlyBox) {
    type(FL_MULTILINE_INPUT_WRAP);
    readonly(1);
  }
  // With FL_WHEN_NEVER, edits never call the widget's callback.
  when(FL_WHEN_NEVER);
  Attach(container, rect);
}

void CTextView::SetFont(const char* name, int points, uint32_t style) {
  textfont(UToolkit::FontFace(name, style));
  textsize(UToolkit::FontPixels(points));
  redraw();
}

uint32_t CTextView::GetText(char* buf, uint32_t maxSize) const {
  // Copies at most maxSize bytes and adds no terminating NUL. Example: 12 characters with maxSize
  // 8 copies and returns 8.
  const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(size()), maxSize);
  if (count) std::memcpy(buf, value(), count);
  return count;
}

void CTextView::SetText(const char* text) {
  SetText(text, text ? std::strlen(text) : 0);
}

void CTextView::SetText(const char* text, uint32_t size) {
  // A null text sets the field to empty.
  if (!text) size = 0;
  if (IsReadOnly()) {
    // The box breaks lines at carriage returns, as labels do.
    std::string shown(text ? text : "", size);
    for (char& c : shown) {
      if (c == '\r') c = '\n';
    }
    value(shown.c_str(), static_cast<int>(shown.size()));
  } else {
    // An editable field keeps carriage returns as given; only the read-only box turns them into
    // line breaks.
    value(text ? text : "", static_cast<int>(size));
  }
  redraw();
}

namespace UToolkit {
CTextView* MakeEditField(CContainerView* container, const SRect& rect, uint32_t frameStyle) {
  return new CTextView(container, rect, frameStyle);
}
}  // namespace UToolkit

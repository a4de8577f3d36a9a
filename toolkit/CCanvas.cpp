// CCanvas: thin mapping of the toolkit's drawing calls onto the GUI.
#include "toolkit/CCanvas.h"

#include <string>

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include "toolkit/UToolkit.h"

namespace {
// Maps the toolkit's system colour numbers onto GUI colours; kColourButtonText and any number not
// listed give the foreground colour.
Fl_Color SystemColour(uint32_t colour) {
  switch (colour) {
    case kColourSelection:
      return FL_SELECTION_COLOR;
    case kColourSelectedText:
      return FL_WHITE;
    case kColour3DHighlight:
      return fl_rgb_color(0xE4, 0xE4, 0xE4);
    case kColourWindow:
      return FL_BACKGROUND2_COLOR;
    case kColourButtonText:
    default:
      return FL_FOREGROUND_COLOR;
  }
}

// Copies exactly size bytes, so the text need not end in a NUL, and turns each carriage return
// into a newline so that measuring breaks lines there.
std::string PlainText(const char* text, uint32_t size) {
  std::string out;
  for (uint32_t i = 0; i < size; ++i) out += text[i] == '\r' ? '\n' : text[i];
  return out;
}
}  // namespace

void CCanvas::SetFont(const char* name, int points, uint32_t style) {
  fl_font(UToolkit::FontFace(name, style), UToolkit::FontPixels(points));
}

void CCanvas::SetColour(uint32_t systemColour) {
  fl_color(SystemColour(systemColour));
}

void CCanvas::FillRect(const SRect& r) {
  fl_rectf(r.left, r.top, r.Width(), r.Height());
}

void CCanvas::FrameRect(const SRect& r) {
  fl_rect(r.left, r.top, r.Width(), r.Height());
}

// Line breaks become spaces so the text stays on one line. With ellipsis, characters are dropped
// from the end until the rest plus "..." fits r's width; if even "..." alone is too wide, the line
// is just "...".
void CCanvas::DrawTextLine(const SRect& r, const char* text, uint32_t size, bool ellipsis) {
  std::string line(text, size);
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  if (ellipsis && fl_width(line.c_str(), static_cast<int>(line.size())) > r.Width()) {
    while (!line.empty() && fl_width((line + "...").c_str()) > r.Width()) line.pop_back();
    line += "...";
  }
  fl_push_clip(r.left, r.top, r.Width(), r.Height());
  // Centres the font's line box in r, then steps down to the baseline. Example: top 10, height 20,
  // font height 14, descent 3 gives 10 + 3 + 14 - 3 = 24.
  const int baseline = r.top + (r.Height() - fl_height()) / 2 + fl_height() - fl_descent();
  fl_draw(line.c_str(), static_cast<int>(line.size()), r.left, baseline);
  fl_pop_clip();
}

// Sets the font itself, in style 0, because it can be called outside any drawing. fl_measure wraps
// at the width passed in w and returns the needed height in h.
int32_t CCanvas::MeasureWrappedHeight(const char* text, uint32_t size, int32_t width,
                                      const char* fontName, int points) {
  const std::string plain = PlainText(text, size);
  fl_font(UToolkit::FontFace(fontName, 0), UToolkit::FontPixels(points));
  int w = width, h = 0;
  // No symbols: an '@' in the text is an ordinary character.
  fl_measure(plain.c_str(), w, h, 0);
  return h;
}

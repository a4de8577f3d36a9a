// CCanvas: the drawing calls views use inside their drawing operations, in
// the rectangle terms of the toolkit, plus the system colours list rows need.
// Every call draws into whatever the GUI is drawing at that moment, so a
// canvas is only meaningful during a view's drawing (MeasureWrappedHeight
// needs an open display but no drawing).
#pragma once
#include <cstdint>

#include "toolkit/SRect.h"

enum : uint32_t {
  kColourSelection = 1,     // background of selected items
  kColourSelectedText = 2,  // text on that background
  kColourButtonText = 3,    // ordinary text
  kColour3DHighlight = 4,   // light edge lines
  kColourWindow = 5,        // background of lists and fields
};

class CCanvas {
 public:
  void SetFont(const char* name, int points, uint32_t style);
  void SetColour(uint32_t systemColour);
  void FillRect(const SRect& r);
  void FrameRect(const SRect& r);
  // One line, left aligned, vertically centred in r, clipped to r; with
  // ellipsis a text wider than r ends in "...".
  void DrawTextLine(const SRect& r, const char* text, uint32_t size, bool ellipsis);

  // Height needed by text (CR breaks lines) wrapped to width in the font.
  static int32_t MeasureWrappedHeight(const char* text, uint32_t size, int32_t width,
                                      const char* fontName, int points);
};

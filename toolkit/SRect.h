// SRect: a rectangle in pixels, left/top/right/bottom, relative to whatever
// contains it. Valid when left <= right and top <= bottom; nothing here
// enforces that, the width and height of an invalid one are simply negative.
#pragma once
#include <cstdint>

struct SRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;

  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool operator==(const SRect&) const = default;
};

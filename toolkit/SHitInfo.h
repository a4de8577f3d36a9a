// SHitInfo: the record a window produces when one of its views is "hit" (a
// push button pressed, a list double-clicked, the close box clicked). A modal
// window queues these; any other window posts them to the application as a
// window command. The hit code is the second field, as the application reads it.
#pragma once
#include <cstdint>

class CView;

// Hit code of a window's close box: the four characters "wind".
constexpr uint32_t kHitCodeCloseBox = 0x77696E64;

enum : uint32_t {
  kHitKindButton = 1,
  kHitKindDoubleClick = 2,
  kHitKindCloseBox = 3,
  kHitKindKey = 4,  // a default or cancel button pressed from the keyboard
};

constexpr uint16_t kMaxHitExtraData = 256;

struct SHitInfo {
  CView* view;  // nil for the close box
  uint32_t hitCode;
  uint32_t commandCode;
  uint32_t kind;
  uint32_t part;
  uint32_t modifiers;  // kModifier... bits of UToolkit.h
  uint16_t extraSize;
  uint8_t extra[kMaxHitExtraData];
};

// Records the boxes the foundation would show, instead of printing them,
// for the lifetime of the object.
#pragma once

#include <string>
#include <vector>

#include "foundation/UDebug.h"
#include "foundation/UError.h"

// One captured box. Caption and text are copied into strings when the hook fires.
struct SShownBox {
  std::string caption;
  std::string text;
};

class CAlertCapture {
 public:
  // Clears the boxes of earlier captures, then routes both UDebug and UError alerts to Record,
  // keeping the previous hooks.
  CAlertCapture() {
    Boxes().clear();
    mOldDebug = UDebug::SetAlertHook(&Record);
    mOldError = UError::SetAlertHook(&Record);
  }
  // Restores both saved hooks. The recorded boxes stay until the next capture is constructed.
  ~CAlertCapture() {
    UDebug::SetAlertHook(mOldDebug);
    UError::SetAlertHook(mOldError);
  }
  const std::vector<SShownBox>& Shown() const { return Boxes(); }
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const auto& b : Boxes()) t.push_back(b.text);
    return t;
  }

 private:
  // Static storage, because Record is a plain function pointer with no object. Every instance
  // shares this one vector.
  static std::vector<SShownBox>& Boxes() {
    static std::vector<SShownBox> boxes;
    return boxes;
  }
  static void Record(const char* caption, const char* text) { Boxes().push_back({caption, text}); }
  UDebug::TAlertHook mOldDebug;
  UError::TAlertHook mOldError;
};

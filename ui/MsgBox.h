// MsgBox: a small modal alert with a message, an optional icon and one to
// three buttons; it sounds a signal, waits for a button and returns its
// number. The application keeps handling network and timer messages while
// an alert waits (the modal loop runs the event loop's passes).
//
// Layout is pure arithmetic over the request and the measured height of the
// wrapped text (ComputeLayout), so it can be checked without a display.
// Without a display Run writes "title: text" to standard error and returns 1.
#pragma once
#include "foundation/Types.h"
#include "toolkit/SRect.h"

class CWindow;

struct SMsgBoxInfo {
  Int16 iconID;         // 0 = none
  Int16 pictureID;      // shown instead of text when there is none; 0 = none
  Int16 soundID;        // 0 silent, 1 system beep, else a sound resource
  TPString title;       // nil: empty title
  const char* text;     // not length-prefixed; CR breaks lines
  Uint16 textSize;      // 0 = no text
  Uint32 textFontSize;  // for the scrolling box only
  Uint8 scrollText;
  TPString button1;  // nil or empty: "OK"
  TPString button2;  // nil or empty: none
  TPString button3;  // nil or empty: none; ignored without button 2
};

struct SMsgBoxLayout {
  bool hasIcon;
  SRect icon;
  SRect message;
  bool hasText;
  bool scrollBox;  // the text goes into the read-only scrolling box
  uint32_t buttonCount;
  SRect buttons[3];
  int32_t contentWidth;
  int32_t contentHeight;
  uint32_t cancelButton;  // 0 none, else 2 or 3
};

namespace MsgBox {

constexpr int16_t kMsgBoxLineNoContent = 365;
constexpr int16_t kMsgBoxLineNoWindow = 146;

void Show(TPString title, TPString text, Int16 iconID, Int16 soundID, bool scrollText);
Uint32 Run(const SMsgBoxInfo& info);
// Built and hidden. Raises (1,2) when there is neither text nor picture.
CWindow* MakeWindow(const SMsgBoxInfo& info);
// Raises (1,2) for a nil window.
Uint32 RunModal(CWindow* window);

// measuredHeight: height of the text wrapped to 275 pixels in the default
// font (ignored without text). Raises (1,2) when there is neither text nor
// picture.
SMsgBoxLayout ComputeLayout(const SMsgBoxInfo& info, int32_t measuredHeight);

}  // namespace MsgBox

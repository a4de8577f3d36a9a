// UToolkit: the view toolkit's process-wide state. It owns the connection to
// the display, hands the event loop's wait to the GUI (so window input,
// descriptor readiness and timers all wake one blocked wait), maps the
// program's font names onto the GUI's fonts and routes command keys.
//
// Invariants: nothing of the GUI is touched before Open() has succeeded;
// without a display every caller stays headless. Open() is idempotent.
#pragma once
#include <cstdint>

#include "shell/CApplication.h"
#include "shell/UMessageSys.h"
#include "toolkit/SRect.h"

class Fl_Window;

// Modifier bits carried in hit records and command-table entries.
enum : uint32_t {
  kModifierShift = 0x0001,
  kModifierAlt = 0x0004,
  kModifierControl = 0x0010,
};

// Font styles for SetFont-like calls.
enum : uint32_t { kFontPlain = 0, kFontBold = 1, kFontItalic = 2 };

namespace UToolkit {

// Opens the display named by DISPLAY. False (and nothing created) when there
// is none or it cannot be opened. On success the event loop waits inside the
// GUI, and the foundation's "ERROR"/"DEBUG" boxes become real windows.
bool Open();
bool IsOpen();

// The screen area windows may use (the whole screen when nothing reserves
// a part of it).
SRect GetScreenWorkArea();

// Default font of the windows: "MS Sans Serif" at 8 points.
constexpr const char* kDefaultFontName = "MS Sans Serif";
constexpr int kDefaultFontSize = 8;
// Maps a font name and style to the GUI's font number ("Courier New" and any
// "Courier" to the fixed-pitch face, everything else to the sans-serif face).
int FontFace(const char* name, uint32_t style);
// Font sizes are points; the screen is taken as 96 pixels per inch.
int FontPixels(int points);

// Moves a shown top-level window's content to (left, top) on the screen,
// bypassing the GUI's own keep-on-screen adjustment.
void MoveShownWindow(Fl_Window* window, int32_t left, int32_t top);

// The system beep, and a sound resource by number (there are none: silent).
void Beep();
void PlaySound(int16_t soundID);

// The command table: a key found here (pressed while no modal window is up)
// is posted as msgCommand at priority 10 to (proc, context) with the command
// number, then the key code and modifier bits, as data. At most 16 entries.
void SetCommandTable(const SCommandKey* entries, uint32_t count, TMessageProc proc, void* context);
// The command for a key (lower-case character code, exact modifier bits);
// 0 when none.
uint32_t FindCommand(uint32_t keyCode, uint32_t modifiers);
// Posts the command for the key when there is one; true when posted.
bool PostCommandForKey(uint32_t keyCode, uint32_t modifiers);

}  // namespace UToolkit

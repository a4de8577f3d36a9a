// UToolkit, platform half: the X display, the event loop's wait inside the
// GUI, the global event filter (modal rule and command keys), the command
// table and the foundation's alert hooks.
//
// Invariants: the platform queue's descriptor is watched by the GUI for as
// long as the display is open, so descriptor readiness and timer expiry wake
// the same wait as window input and an idle program sleeps in the kernel.
#include <cstdlib>
#include <cstring>

#include <FL/Fl.H>
#include <FL/fl_ask.H>

#include "foundation/UDebug.h"
#include "foundation/UError.h"
#include "shell/CApplication.h"
#include "shell/UApplication.h"
#include "shell/UPlatformQueue.h"
#include "toolkit/CWindow.h"
#include "toolkit/UToolkit.h"
#include "toolkit/UToolkitAlert.h"

// Xlib last: its macros (Status, Bool, None) must not reach our headers.
#include <FL/x.H>

namespace {

bool sOpen = false;

constexpr uint32_t kMaxCommands = 16;
SCommandKey sCommands[kMaxCommands];
uint32_t sCommandCount = 0;
TMessageProc sCommandProc = nullptr;
void* sCommandContext = nullptr;

void OnPollReady(FL_SOCKET, void*) {
  UPlatformQueue::DispatchReady();
}

void WaitHook(int timeoutMs) {
  if (timeoutMs < 0)
    Fl::wait();
  else
    Fl::wait(timeoutMs / 1000.0);
}

uint32_t CurrentModifiers() {
  const int state = Fl::event_state();
  uint32_t bits = 0;
  if (state & FL_SHIFT) bits |= kModifierShift;
  if (state & FL_ALT) bits |= kModifierAlt;
  if (state & FL_CTRL) bits |= kModifierControl;
  return bits;
}

bool IsSwallowedWhileModal(int event) {
  switch (event) {
    case FL_PUSH:
    case FL_RELEASE:
    case FL_DRAG:
    case FL_MOUSEWHEEL:
    case FL_KEYBOARD:
    case FL_KEYUP:
    case FL_SHORTCUT:
    case FL_CLOSE:
      return true;
    default:
      return false;
  }
}

int DispatchEvent(int event, Fl_Window* window) {
  CWindow* modal = CWindow::GetTopModal();
  if (modal && window && window->top_window() != modal && IsSwallowedWhileModal(event)) {
    if (event == FL_PUSH || event == FL_CLOSE) modal->show();  // raise it
    return 1;
  }
  if (!modal && event == FL_KEYBOARD) {
    const int key = Fl::event_key();
    if (key > 0 && key < 0x80 &&
        UToolkit::PostCommandForKey(static_cast<uint32_t>(key), CurrentModifiers())) {
      return 1;
    }
  }
  return Fl::handle_(event, window);
}

void OnApplicationStart(CApplication* app, const SCommandKey* table, uint32_t count) {
  UToolkit::SetCommandTable(table, count, CApplication::MessageProc, app);
}

void OnApplicationStop(CApplication*) {
  CWindow::DestroyAllWindows();
  UToolkit::SetCommandTable(nullptr, 0, nullptr, nullptr);
}

void ShowErrorBox(const char* caption, const char* text) {
  UToolkitAlert::Show(caption, text);
}

// The GUI's own opening ends the process when it fails, so the connection
// is made here and handed over. Keeping this first connection also matters
// for a server that resets when its last client leaves: a probe closed
// before the GUI connects would make the GUI's connection fail.
Display* ConnectDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return nullptr;
  return XOpenDisplay(nullptr);
}

}  // namespace

namespace UToolkit {

bool Open() {
  if (sOpen) return true;
  Display* display = ConnectDisplay();
  if (!display) return false;
  fl_open_display(display);
  Fl::scheme("gtk+");
  Fl::visible_focus(1);
  UPlatformQueue::Init();
  Fl::add_fd(UPlatformQueue::GetPollFD(), FL_READ, OnPollReady);
  UPlatformQueue::SetWaitHook(WaitHook);
  Fl::event_dispatch(DispatchEvent);
  UError::SetAlertHook(ShowErrorBox);
  UDebug::SetAlertHook(ShowErrorBox);
  CApplication::SetFrameworkHooks(OnApplicationStart, OnApplicationStop);
  if (CApplication* app = CApplication::GetCurrent())
    OnApplicationStart(app, kAppCommandTable, kAppCommandCount);
  sOpen = true;
  return true;
}

bool IsOpen() {
  return sOpen;
}

SRect GetScreenWorkArea() {
  int x = 0, y = 0, w = 0, h = 0;
  if (sOpen) Fl::screen_work_area(x, y, w, h);
  return SRect{x, y, x + w, y + h};
}

int FontFace(const char* name, uint32_t style) {
  const bool fixed = name && std::strncmp(name, "Courier", 7) == 0;
  int face = fixed ? FL_COURIER : FL_HELVETICA;
  if (style & kFontBold) face += FL_BOLD;
  if (style & kFontItalic) face += FL_ITALIC;
  return face;
}

int FontPixels(int points) {
  return (points * 96 + 36) / 72;
}

void MoveShownWindow(Fl_Window* window, int32_t left, int32_t top) {
  if (!sOpen || !window->shown()) return;
  XMoveWindow(fl_display, fl_xid(window), left, top);
  XFlush(fl_display);
}

void Beep() {
  if (sOpen) fl_beep(FL_BEEP_DEFAULT);
}

void PlaySound(int16_t) {
  // The program carries no sound resources: a missing one plays nothing.
}

void SetCommandTable(const SCommandKey* entries, uint32_t count, TMessageProc proc, void* context) {
  sCommandCount = 0;
  for (uint32_t i = 0; entries && i < count && i < kMaxCommands; ++i) sCommands[i] = entries[i];
  sCommandCount = entries ? (count < kMaxCommands ? count : kMaxCommands) : 0;
  sCommandProc = proc;
  sCommandContext = context;
}

uint32_t FindCommand(uint32_t keyCode, uint32_t modifiers) {
  for (uint32_t i = 0; i < sCommandCount; ++i) {
    if (sCommands[i].keyCode == keyCode && sCommands[i].modifiers == modifiers)
      return sCommands[i].command;
  }
  return 0;
}

bool PostCommandForKey(uint32_t keyCode, uint32_t modifiers) {
  const uint32_t command = FindCommand(keyCode, modifiers);
  if (command == 0 || !sCommandProc) return false;
  const uint32_t data[3] = {command, keyCode, modifiers};
  UApplication::PostMessage(msgCommand, data, sizeof data, kPriorityError, sCommandProc,
                            sCommandContext, nullptr);
  return true;
}

}  // namespace UToolkit

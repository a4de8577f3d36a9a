// CWindow: a top-level window made from a content rectangle and a kind.
//
// Document window: title bar, close and minimise boxes, fixed size, owned by
// nobody. Its hits (buttons, close box) are posted to the application as
// window commands (msgWindowCommand, priority 10), delivered to the current
// application's HandleWindowCommand.
// Modal window: title bar, no close box, dialog frame, owned by the
// application. Its hits are queued; the caller runs the modal loop with
// ModalStep() and TakeNextHit(). While a modal window is visible, input aimed
// at any other window of the program is discarded and raises the modal one.
//
// Invariants: one thread; destroying a window destroys its views and drops its
// queued window commands; a window is never shown before its auto-position
// (if any) has been applied.
#pragma once
#include <deque>
#include <string>

#include <FL/Fl_Double_Window.H>

#include "toolkit/SHitInfo.h"
#include "toolkit/SRect.h"

class CContainerView;

enum : uint32_t { kWindowDocument = 1, kWindowModal = 2 };

enum : uint32_t {
  kAutoPositionNone = 0,
  kAutoPositionCentred = 1,
  kAutoPositionTopRight = 2,  // content's right edge and window top 10 pixels inside
  kAutoPositionAlert = 3,     // centred across, content top at a third of the slack
};

class CWindow : public Fl_Double_Window {
 public:
  CWindow(const SRect& content, uint32_t kind);
  ~CWindow() override;

  uint32_t GetKind() const { return mKind; }
  bool IsModal() const { return mKind == kWindowModal; }

  void SetTitle(const char* text, uint32_t size);
  void SetTitle(const char* text);
  const std::string& GetTitle() const { return mTitle; }

  void SetAutoPosition(uint32_t position) { mAutoPosition = position; }
  // Where a window of content size (width, height) goes in the work area.
  static void ComputeAutoPosition(uint32_t position, const SRect& workArea, int32_t width,
                                  int32_t height, int32_t* outLeft, int32_t* outTop);

  void Show();
  void Hide();
  bool IsVisible() { return shown() && visible(); }

  // Hit delivery: queued for a modal window, posted otherwise.
  void Hit(const SHitInfo& hit);
  // Processes input and application messages until a hit is queued. When the
  // application is quitting, it queues the cancel (or else the default)
  // button's code instead of waiting, so no modal loop outlives the program.
  void ModalStep();
  // The oldest queued hit code, removed; 0 when none.
  uint32_t TakeNextHit();
  uint32_t GetQueuedHitCount() const { return static_cast<uint32_t>(mHits.size()); }

  // The Return/Enter (isDefault) or Escape rule: presses the default or cancel
  // button of the nearest container around the focused view (or of any
  // container of the window when no view has the focus). True when pressed.
  bool PressDefaultOrCancel(bool isDefault);

  // The top visible modal window, nil when none.
  static CWindow* GetTopModal();
  // Destroys every window still open (at application shutdown).
  static void DestroyAllWindows();
  // The procedure of posted window commands (context: the window).
  static void WindowCommandProc(void* context, void* object, uint32_t code, const void* data,
                                uint32_t size);

 protected:
  int handle(int event) override;

 private:
  static void OnCloseBox(Fl_Widget* widget, void*);
  CContainerView* FindButtonContainer(bool isDefault);

  uint32_t mKind;
  uint32_t mAutoPosition = kAutoPositionNone;
  bool mPositioned = false;
  std::string mTitle;
  std::deque<SHitInfo> mHits;
};

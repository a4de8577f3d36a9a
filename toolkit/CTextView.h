// CTextView: an editable text field inside a frame, able to take the keyboard
// focus. The edit-field operation MakeEditField makes the framed field of a
// given frame style: 8 is the ordinary one-line field; 10 is a read-only,
// word-wrapped, scrollable box that leaves Return and Enter to its window.
//
// Invariants: text is single-byte; GetText never writes more than asked.
#pragma once
#include <FL/Fl_Input.H>

#include "toolkit/CView.h"

class CContainerView;

enum : uint32_t { kEditFieldFramed = 8, kEditFieldReadOnlyBox = 10 };

class CTextView : public Fl_Input, public CView {
 public:
  CTextView(CContainerView* container, const SRect& rect, uint32_t frameStyle);

  Fl_Widget* GetWidget() override { return this; }

  // Copies at most maxSize characters into buf (no terminator); returns the
  // count.
  uint32_t GetText(char* buf, uint32_t maxSize) const;
  // Replaces the whole text and redraws.
  void SetText(const char* text, uint32_t size);
  void SetText(const char* text);
  void SetFont(const char* name, int points, uint32_t style);
  bool IsReadOnly() const { return mStyle == kEditFieldReadOnlyBox; }

 private:
  uint32_t mStyle;
};

namespace UToolkit {
CTextView* MakeEditField(CContainerView* container, const SRect& rect, uint32_t frameStyle);
}

// CButtonView: a push button with a title and a hit code. Pressing it (mouse,
// space while focused, or its container's Return/Escape rule) sends a hit.
// The default button is drawn with a darker outline.
#pragma once
#include <string>

#include <FL/Fl_Button.H>

#include "toolkit/CView.h"

class CContainerView;

class CButtonView : public Fl_Button, public CView {
 public:
  CButtonView(CContainerView* container, const SRect& rect, const char* title, uint32_t hitCode);

  Fl_Widget* GetWidget() override { return this; }

  void SetTitle(const char* title);
  const char* GetTitle() const { return mTitle.c_str(); }
  void SetDefaultEmphasis(bool on);
  bool HasDefaultEmphasis() const { return mDefault; }
  // Presses the button as if clicked: sends its hit (nothing when disabled).
  void Press();

 protected:
  void draw() override;

 private:
  static void OnPress(Fl_Widget* widget, void*);
  std::string mTitle;
  bool mDefault = false;
};

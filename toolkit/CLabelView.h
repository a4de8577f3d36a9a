// CLabelView: static text in a rectangle, word-wrapped, left aligned, broken
// at carriage returns, in the default font. Setting the text redraws it.
#pragma once
#include <string>

#include <FL/Fl_Box.H>

#include "toolkit/CView.h"

class CContainerView;

class CLabelView : public Fl_Box, public CView {
 public:
  CLabelView(CContainerView* container, const SRect& rect, const char* text);

  Fl_Widget* GetWidget() override { return this; }

  void SetText(const char* text, uint32_t size);
  void SetText(const char* text);
  // The text as given (carriage returns kept).
  const std::string& GetText() const { return mText; }
  // How many times setting the text asked for a redraw.
  uint32_t GetRedrawRequests() const { return mRedrawRequests; }

 private:
  std::string mText;
  std::string mShown;  // mText with CR turned into the GUI's line break
  uint32_t mRedrawRequests = 0;
};

// CBoxView: an untitled frame drawn around a group of views.
#pragma once
#include <FL/Fl_Box.H>

#include "toolkit/CView.h"

class CContainerView;

class CBoxView : public Fl_Box, public CView {
 public:
  CBoxView(CContainerView* container, const SRect& rect);
  Fl_Widget* GetWidget() override { return this; }
};

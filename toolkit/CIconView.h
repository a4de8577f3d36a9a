// CIconView and CPictureView: show an icon or a picture resource by number.
// The program carries one icon, 1000 (a caution sign drawn in code); it has no
// picture resources. A missing resource draws nothing and changes no layout.
#pragma once
#include <FL/Fl_Widget.H>

#include "toolkit/CView.h"

class CContainerView;

constexpr int16_t kCautionIconID = 1000;

class CIconView : public Fl_Widget, public CView {
 public:
  CIconView(CContainerView* container, const SRect& rect, int16_t iconID);
  Fl_Widget* GetWidget() override { return this; }
  bool HasIcon() const { return mIconID == kCautionIconID; }

 protected:
  void draw() override;

 private:
  int16_t mIconID;
};

class CPictureView : public Fl_Widget, public CView {
 public:
  CPictureView(CContainerView* container, const SRect& rect, int16_t pictureID);
  Fl_Widget* GetWidget() override { return this; }
  int16_t GetPictureID() const { return mPictureID; }

 protected:
  void draw() override {}

 private:
  int16_t mPictureID;
};

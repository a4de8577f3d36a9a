// CTabbedView: numbered tabs (1-based) with titles and one page view per tab.
// Only the current tab's page is visible; clicking a tab makes it current.
// Pages are containers built without a parent and handed over; they are laid
// out in the area under the tab strip and keep their views' rectangles
// relative to that area's top-left corner.
#pragma once
#include <string>
#include <vector>

#include <FL/Fl_Tabs.H>

#include "toolkit/CView.h"

class CContainerView;

class CTabbedView : public Fl_Tabs, public CView {
 public:
  static constexpr int32_t kTabStripHeight = 24;

  CTabbedView(CContainerView* container, const SRect& rect);

  Fl_Widget* GetWidget() override { return this; }

  void SetTitleFont(const char* name, int points, uint32_t style);
  // Appends a tab; returns its number.
  uint32_t AddTab(const char* title);
  uint32_t GetTabCount() const { return static_cast<uint32_t>(mTabs.size()); }
  // Hands the page to tab n (the tabbed view owns it from then on).
  void SetTabView(uint32_t tab, CContainerView* page);
  CContainerView* GetTabView(uint32_t tab) const;
  void SetCurrentTab(uint32_t tab);
  uint32_t GetCurrentTab();

 private:
  struct STab {
    std::string title;
    CContainerView* page;
  };
  static void OnChange(Fl_Widget*, void*) {}
  std::vector<STab> mTabs;
  int mTitleFont;
  int mTitleSize;
};

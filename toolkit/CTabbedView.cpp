// CTabbedView: tabs over pages.
#include "toolkit/CTabbedView.h"

#include "toolkit/CContainerView.h"
#include "toolkit/UToolkit.h"

CTabbedView::CTabbedView(CContainerView* container, const SRect& rect) : Fl_Tabs(0, 0, 0, 0) {
  end();
  // The title font is kept so that pages handed over later get the same font.
  mTitleFont = UToolkit::FontFace(UToolkit::kDefaultFontName, kFontPlain);
  mTitleSize = UToolkit::FontPixels(UToolkit::kDefaultFontSize);
  callback(OnChange);
  Attach(container, rect);
}

void CTabbedView::SetTitleFont(const char* name, int points, uint32_t style) {
  mTitleFont = UToolkit::FontFace(name, style);
  mTitleSize = UToolkit::FontPixels(points);
  for (auto& tab : mTabs) {
    if (tab.page) {
      tab.page->labelfont(mTitleFont);
      tab.page->labelsize(mTitleSize);
    }
  }
  redraw();
}

uint32_t CTabbedView::AddTab(const char* title) {
  // A null title becomes empty. The tab number is the new entry's 1-based position, and the page
  // comes later through SetTabView.
  mTabs.push_back(STab{title ? title : "", nullptr});
  return static_cast<uint32_t>(mTabs.size());
}

void CTabbedView::SetTabView(uint32_t tab, CContainerView* page) {
  // Out-of-range tabs and a null page are ignored. A page that replaces another deletes the old
  // one.
  if (tab == 0 || tab > mTabs.size() || !page) return;
  STab& entry = mTabs[tab - 1];
  if (entry.page) delete entry.page;
  entry.page = page;
  // The page's tab title is its label; the tabs draw it, the page does not.
  page->label(entry.title.c_str());
  page->labelfont(mTitleFont);
  page->labelsize(mTitleSize);
  page->box(FL_THIN_UP_BOX);
  // The page fills the area below the tab strip.
  page->Attach(this, SRect{0, kTabStripHeight, w(), h()});
  // Keep the pages in tab order among the children.
  int index = 0;
  // The child index counts the earlier tabs that already have pages. Example: tabs 1 and 3 have
  // pages, so setting tab 2 inserts at index 1.
  for (uint32_t i = 0; i + 1 < tab; ++i) {
    if (mTabs[i].page) ++index;
  }
  insert(*page, index);
  // The first page handed over becomes current; later pages leave the current one as it is.
  if (!value() || value() == page) value(page);
}

CContainerView* CTabbedView::GetTabView(uint32_t tab) const {
  return (tab == 0 || tab > mTabs.size()) ? nullptr : mTabs[tab - 1].page;
}

void CTabbedView::SetCurrentTab(uint32_t tab) {
  if (CContainerView* page = GetTabView(tab)) value(page);
}

uint32_t CTabbedView::GetCurrentTab() {
  // Finds the tab whose page is the current child; gives 0 when no tab's page is current.
  Fl_Widget* current = value();
  for (uint32_t i = 0; i < mTabs.size(); ++i) {
    if (mTabs[i].page == current) return i + 1;
  }
  return 0;
}

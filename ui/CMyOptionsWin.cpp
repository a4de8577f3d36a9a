// CMyOptionsWin: the three pages, value exchange and list actions.
#include "ui/CMyOptionsWin.h"

#include <charconv>

#include "foundation/UText.h"
#include "toolkit/CBoxView.h"
#include "toolkit/CButtonView.h"
#include "toolkit/CContainerView.h"
#include "toolkit/CLabelView.h"
#include "toolkit/CScrollerView.h"
#include "toolkit/CTabbedView.h"
#include "toolkit/CTextView.h"
#include "toolkit/UToolkit.h"
#include "ui/CMyLoginListView.h"

namespace {

// Shown on the General page under the four octet fields; "\r\r" breaks it into two paragraphs.
constexpr const char kHelpText[] =
    "If you have multihoming/IP-aliasing configured on your computer, you can specify which "
    "address to bind to here.\r\rIf you have only set up a single IP address, or if you wish to "
    "use your default address, leave the IP set to 0.0.0.0.";

// Every helper here shows the view as soon as it is made, so each page needs no separate pass to
// show its contents.
CLabelView* Label(CContainerView* page, const SRect& r, const char* text) {
  auto* view = new CLabelView(page, r, text);
  view->Show();
  return view;
}

CTextView* Field(CContainerView* page, const SRect& r) {
  CTextView* view = UToolkit::MakeEditField(page, r, kEditFieldFramed);
  view->Show();
  return view;
}

void Button(CContainerView* page, const SRect& r, const char* title, uint32_t hitCode) {
  (new CButtonView(page, r, title, hitCode))->Show();
}

// Builds a page with build(page); a page that fails half way is destroyed.
template <typename F>
CContainerView* BuildPage(F build) {
  // 390×280 matches the tab view's content area, which spans 10..400 by 10..290 in the window.
  auto* page = new CContainerView(SRect{0, 0, 390, 280});
  try {
    // If building fails part way, the page is deleted before the exception moves on, so the tab
    // view never receives a half-built page.
    build(page);
  } catch (...) {
    delete page;
    throw;
  }
  return page;
}

void SetNumber(CTextView* field, uint32_t value) {
  char text[31];
  // The largest uint32_t has 10 digits, well within the 31-character buffer, so to_chars always
  // succeeds here.
  const auto result = std::to_chars(text, text + sizeof text, value);
  field->SetText(text, static_cast<uint32_t>(result.ptr - text));
}

uint32_t ReadNumber(CTextView* field) {
  char text[7];
  // At most seven characters are read. Example: a field holding "12345678" is read as "1234567".
  const uint32_t size = field->GetText(text, sizeof text);
  return UText::TextToUInteger(text, size, 0, 0);
}

}  // namespace

// The window is modal, 410×336 and centred. The root container covers all of it and holds the tabs
// and the Save/Cancel buttons.
CMyOptionsWin::CMyOptionsWin() : CWindow(SRect{0, 0, 410, 336}, kWindowModal) {
  SetTitle("Options");
  SetAutoPosition(kAutoPositionCentred);
  auto* root = new CContainerView(this, SRect{0, 0, 410, 336});
  root->Show();
  mTabs = new CTabbedView(root, SRect{10, 10, 400, 290});
  mTabs->SetTitleFont("MS Sans Serif", 10, kFontPlain);
  mTabs->AddTab("General");
  mTabs->AddTab("Password");
  mTabs->AddTab("Ban");
  // Tab numbers start at 1 and follow the AddTab order above: 1 General, 2 Password, 3 Ban.
  mTabs->SetTabView(1, MakeGeneralPage());
  mTabs->SetTabView(2, MakePasswordPage());
  mTabs->SetTabView(3, MakeBanPage());
  mTabs->SetCurrentTab(1);
  mTabs->Show();
  // Save is the default button and Cancel the cancel button; their hit codes go to the window's
  // owner.
  const SButtonEntry buttons[2] = {{kHitSave, "Save", kButtonFlagDefault},
                                   {kHitCancel, "Cancel", kButtonFlagCancel}};
  root->MakeDefaultCancelButtons(SRect{200, 300, 380, 326}, buttons);
}

CContainerView* CMyOptionsWin::MakeGeneralPage() {
  return BuildPage([this](CContainerView* page) {
    (new CBoxView(page, SRect{10, 10, 370, 166}))->Show();
    Label(page, SRect{20, 21, 160, 37}, "Tracker IP:");
    // Fields 0..3 hold the tracker address's octets in memory order, so field 0 is the first octet
    // shown.
    mOctetFields[0] = Field(page, SRect{162, 16, 202, 42});
    Label(page, SRect{204, 26, 210, 42}, ".");
    mOctetFields[1] = Field(page, SRect{212, 16, 252, 42});
    Label(page, SRect{254, 26, 260, 42}, ".");
    mOctetFields[2] = Field(page, SRect{262, 16, 302, 42});
    Label(page, SRect{304, 26, 310, 42}, ".");
    mOctetFields[3] = Field(page, SRect{312, 16, 352, 42});
    Label(page, SRect{20, 46, 352, 164}, kHelpText);
    Label(page, SRect{10, 185, 328, 201}, "Max simultaneous servers listed per IP address:");
    mMaxPerIPField = Field(page, SRect{330, 180, 370, 206});
  });
}

CContainerView* CMyOptionsWin::MakePasswordPage() {
  return BuildPage([this](CContainerView* page) {
    Label(page, SRect{10, 193, 85, 209}, "Password:");
    mPasswordScroller =
        new CScrollerView(page, SRect{10, 10, 375, 180}, kScrollerStyleFramedVertical);
    mPasswordScroller->Show();
    mPasswordField = Field(page, SRect{85, 188, 375, 214});
    // The list is sized to the scroller's visible area and then set as its content. It gets the
    // field below so that selecting a row loads that row's text into it.
    mPasswordList =
        new CMyLoginListView(page, mPasswordScroller->GetVisibleAreaInContainer(), mPasswordField);
    mPasswordList->Show();
    mPasswordScroller->SetContent(mPasswordList);
    Button(page, SRect{32, 222, 108, 244}, "Add", kHitAddPassword);
    Button(page, SRect{122, 222, 198, 244}, "Delete", kHitDeletePassword);
  });
}

CContainerView* CMyOptionsWin::MakeBanPage() {
  return BuildPage([this](CContainerView* page) {
    Label(page, SRect{10, 193, 32, 209}, "IP:");
    mBanScroller = new CScrollerView(page, SRect{10, 10, 375, 180}, kScrollerStyleFramedVertical);
    mBanScroller->Show();
    mBanField = Field(page, SRect{32, 188, 198, 214});
    mBanList = new CMyPermBanListView(page, mBanScroller->GetVisibleAreaInContainer(), mBanField);
    mBanList->Show();
    mBanScroller->SetContent(mBanList);
    Button(page, SRect{32, 222, 108, 244}, "Add", kHitAddBan);
    Button(page, SRect{122, 222, 198, 244}, "Delete", kHitDeleteBan);
  });
}

void CMyOptionsWin::SetData(uint32_t trackerIP, uint32_t maxPerIP, const CPtrList* passwords,
                            const CPtrList* bans) {
  Uint8 octets[4];
  UMemory::Copy(octets, &trackerIP, 4);
  for (int i = 0; i < 4; ++i) SetNumber(mOctetFields[i], octets[i]);
  // Unsigned, like the value it shows: 4294967295 must not read as -1.
  SetNumber(mMaxPerIPField, maxPerIP);
  // SetItems appends copies, so the caller keeps its own lists and items.
  if (passwords) mPasswordList->SetItems(passwords);
  if (bans) mBanList->SetItems(bans);
}

uint32_t CMyOptionsWin::GetTrackerIP() {
  Uint8 octets[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const uint32_t value = ReadNumber(mOctetFields[i]);
    // A value above 255 leaves that octet at 0. Example: fields "10", "300", "0", "1" give
    // 10.0.0.1.
    if (value < 256) octets[i] = static_cast<Uint8>(value);
  }
  uint32_t address;
  UMemory::Copy(&address, octets, 4);
  return address;
}

void CMyOptionsWin::GetData(uint32_t* trackerIP, uint32_t* maxPerIP, CPtrList* passwords,
                            CPtrList* bans) {
  if (trackerIP) *trackerIP = GetTrackerIP();
  if (maxPerIP) *maxPerIP = ReadNumber(mMaxPerIPField);
  // GetItems frees whatever the caller's list held, then fills it with fresh copies of the rows.
  if (passwords) mPasswordList->GetItems(passwords);
  if (bans) mBanList->GetItems(bans);
}

namespace {
template <typename List>
void AddAndScroll(List* list, CScrollerView* scroller) {
  // Row 0 means the field text was refused, so nothing was added and nothing scrolls.
  const uint32_t row = list->AddFromField();
  if (row == 0) return;
  // A new row always goes last. Row 1 means the list was empty, so the top is shown; any other row
  // is at the bottom.
  if (row == 1)
    scroller->ScrollToTop();
  else
    scroller->ScrollToBottom();
}
}  // namespace

void CMyOptionsWin::AddPassword() {
  AddAndScroll(mPasswordList, mPasswordScroller);
}
void CMyOptionsWin::DeletePassword() {
  // DeleteSelected leaves editing mode and clears the field first, so edits to the deleted row are
  // never written into it.
  mPasswordList->DeleteSelected();
}
void CMyOptionsWin::AddBan() {
  AddAndScroll(mBanList, mBanScroller);
}
void CMyOptionsWin::DeleteBan() {
  mBanList->DeleteSelected();
}

// CMyOptionsWin: the modal window in which the operator edits the tracker
// address, the per-address limit, the accepted passwords and the banned
// addresses. Three tab pages ("General", "Password", "Ban") and "Save" /
// "Cancel". It reads and writes no file and never touches the application:
// the caller hands values in (SetData), runs the modal loop, calls the list
// action for hits 3..6, and on "Save" takes the values back (GetData).
//
// Invariants: no input is ever refused with a message; text is mapped to
// values (an octet that is not a number below 256 becomes 0; the limit takes
// whatever the unsigned conversion gives). Switching tabs reads nothing.
#pragma once
#include "foundation/CPtrList.h"
#include "toolkit/CWindow.h"

class CContainerView;
class CMyLoginListView;
class CMyPermBanListView;
class CScrollerView;
class CTabbedView;
class CTextView;

enum : uint32_t {
  kHitSave = 1,
  kHitCancel = 2,
  kHitAddPassword = 3,
  kHitDeletePassword = 4,
  kHitAddBan = 5,
  kHitDeleteBan = 6,
};

class CMyOptionsWin : public CWindow {
 public:
  // Builds the complete window, hidden.
  CMyOptionsWin();
  ~CMyOptionsWin() override = default;

  // Either list may be nil (that list stays empty). Items are copied.
  void SetData(uint32_t trackerIP, uint32_t maxPerIP, const CPtrList* passwords,
               const CPtrList* bans);
  // Any pointer may be nil (skipped). Each list's old items are freed, then
  // it receives new copies of the rows, which the caller owns.
  void GetData(uint32_t* trackerIP, uint32_t* maxPerIP, CPtrList* passwords, CPtrList* bans);
  uint32_t GetTrackerIP();

  void AddPassword();
  void DeletePassword();
  void AddBan();
  void DeleteBan();

  CTabbedView* GetTabs() const { return mTabs; }

  CTextView* mOctetFields[4] = {};
  CTextView* mMaxPerIPField = nullptr;
  CScrollerView* mPasswordScroller = nullptr;
  CTextView* mPasswordField = nullptr;
  CMyLoginListView* mPasswordList = nullptr;
  CScrollerView* mBanScroller = nullptr;
  CTextView* mBanField = nullptr;
  CMyPermBanListView* mBanList = nullptr;

 private:
  CContainerView* MakeGeneralPage();
  CContainerView* MakePasswordPage();
  CContainerView* MakeBanPage();
  CTabbedView* mTabs = nullptr;
};

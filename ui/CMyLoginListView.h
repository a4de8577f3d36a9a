// CMyLoginListView and CMyPermBanListView: the password list and the ban list
// of the options window, each paired with the edit field under it. The
// field/row editor they share (commit on selection change; "Add" and
// "Delete" never write the field into the selected row) is CFieldListView;
// here is only how each list's field text and items convert.
#pragma once
#include "toolkit/CTextView.h"
#include "ui/CFieldListView.h"
#include "ui/SMyListInfo.h"

class CMyLoginListView : public CFieldListView<SMyLoginInfo> {
 public:
  static constexpr uint32_t kMaxText = 31;

  CMyLoginListView(CContainerView* container, const SRect& rect, CTextView* field);

 protected:
  // Empty text is refused; longer text is cut to kMaxText.
  SMyLoginInfo* NewItemFromText(const Uint8* text) override;
  void ApplyText(SMyLoginInfo& item, const Uint8* text) override;
  uint32_t ItemToText(const SMyLoginInfo& item, char* out) const override;
};

class CMyPermBanListView : public CFieldListView<SMyPermBanInfo> {
 public:
  static constexpr uint32_t kMaxText = 15;

  CMyPermBanListView(CContainerView* container, const SRect& rect, CTextView* field);

 protected:
  // Text that is not a dotted address, or is 0.0.0.0, is refused.
  SMyPermBanInfo* NewItemFromText(const Uint8* text) override;
  // Unparsable text changes nothing.
  void ApplyText(SMyPermBanInfo& item, const Uint8* text) override;
  uint32_t ItemToText(const SMyPermBanInfo& item, char* out) const override;
};

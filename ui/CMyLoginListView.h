// CMyLoginListView and CMyPermBanListView: the password list and the ban list
// of the options window, each paired with the edit field under it.
//
// The field/row coupling has two states. Idle (mEditRow 0): the field holds
// free text. Editing (mEditRow n): the field holds row n's value, possibly
// changed; that text is written into row n only when the selection changes
// (CommitEdit from SetItemSelect). "Add" and "Delete" drop to idle first, so
// they never write the field into the row that was selected.
#pragma once
#include "foundation/CPtrList.h"
#include "toolkit/CTextView.h"
#include "ui/CGeneralListView.h"
#include "ui/SMyListInfo.h"

class CMyLoginListView : public CGeneralListView<SMyLoginInfo> {
 public:
  static constexpr uint32_t kMaxText = 31;

  CMyLoginListView(CContainerView* container, const SRect& rect, CTextView* field);

  // Appends a copy of every source item; then selects row 1 when anything was
  // copied. The source stays the caller's.
  void SetItems(const CPtrList* source);
  // Frees the target's items, then fills it with new copies of the rows.
  void GetItems(CPtrList* target);
  // A new last row from the field's text; 0 when the field is empty.
  uint32_t AddFromField();
  bool DeleteSelected();
  bool CommitEdit();
  // text: length-prefixed.
  bool UpdateItem(uint32_t row, const Uint8* text);
  uint32_t GetEditRow() const { return mEditRow; }

  void SetItemSelect(uint32_t row, bool select) override;

 protected:
  void DrawItem(uint32_t row, CCanvas& canvas, const SRect& rect, uint32_t mode) override;

 private:
  CTextView* mTextField;
  uint32_t mEditRow = 0;
};

class CMyPermBanListView : public CGeneralListView<SMyPermBanInfo> {
 public:
  static constexpr uint32_t kMaxText = 15;

  CMyPermBanListView(CContainerView* container, const SRect& rect, CTextView* field);

  void SetItems(const CPtrList* source);
  void GetItems(CPtrList* target);
  // A new last row from the field's address; 0 when it does not parse or is
  // 0.0.0.0.
  uint32_t AddFromField();
  bool DeleteSelected();
  bool CommitEdit();
  // text: length-prefixed dotted address; unparsable text changes nothing.
  bool UpdateItem(uint32_t row, const Uint8* text);
  uint32_t GetEditRow() const { return mEditRow; }

  void SetItemSelect(uint32_t row, bool select) override;

 protected:
  void DrawItem(uint32_t row, CCanvas& canvas, const SRect& rect, uint32_t mode) override;

 private:
  CTextView* mTextField;
  uint32_t mEditRow = 0;
};

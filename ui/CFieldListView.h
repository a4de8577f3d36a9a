// CFieldListView<T>: a CGeneralListView<T> paired with the edit field under
// it, the field/row editor shared by the options window's lists. Subclasses
// say only how field text becomes an item and how an item becomes text.
//
// The field/row coupling has two states. Idle (mEditRow 0): the field holds
// free text. Editing (mEditRow n): the field holds row n's value, possibly
// changed; that text is written into row n only when the selection changes
// (CommitEdit from SetItemSelect). "Add" and "Delete" drop to idle first, so
// they never write the field into the row that was selected.
//
// The field is read at most maxText characters at a time (capped at 255 so
// the text fits a length byte); subclasses keep row text to the same limit.
#pragma once
#include "foundation/CPtrList.h"
#include "foundation/UMemory.h"
#include "toolkit/CTextView.h"
#include "ui/CGeneralListView.h"

template <typename T>
class CFieldListView : public CGeneralListView<T> {
  using Base = CGeneralListView<T>;

 public:
  // Appends a copy of every source item; then selects row 1 when anything was
  // copied. The source stays the caller's.
  void SetItems(const CPtrList* source) {
    const uint32_t first = this->mItems.GetCount() + 1;
    uint32_t count = 0;
    for (uint32_t i = 1; source && i <= source->GetCount(); ++i) {
      AppendCopy(this->mItems, source->GetItem(i));
      ++count;
    }
    if (count == 0) return;
    this->ItemsInserted(first, count);
    this->SelectOnly(1);
  }

  // Frees the target's items, then fills it with new copies of the rows.
  void GetItems(CPtrList* target) {
    if (!target) return;
    while (target->GetCount() != 0) UMemory::Dispose(target->RemoveItemAt(target->GetCount()));
    target->Clear();
    for (uint32_t i = 1; i <= this->mItems.GetCount(); ++i)
      AppendCopy(*target, this->mItems.GetItem(i));
  }

  // A new last row, selected, from the field's text; 0 (and nothing changed)
  // when the subclass does not accept the text.
  uint32_t AddFromField() {
    Uint8 text[256];
    ReadField(text);
    T* item = NewItemFromText(text);
    if (!item) return 0;
    mEditRow = 0;
    return this->AddItem(item, true);
  }

  bool DeleteSelected() {
    mEditRow = 0;
    mTextField->SetText("", 0);
    return this->DeleteSelectedItem() != 0;
  }

  // Writes the field into the row being edited, empties the field and drops
  // to idle; false when idle or the row is gone.
  bool CommitEdit() {
    if (mEditRow == 0) return false;
    Uint8 text[256];
    ReadField(text);
    mTextField->SetText("", 0);
    const uint32_t row = mEditRow;
    mEditRow = 0;
    return UpdateItem(row, text);
  }

  // text: length-prefixed. False only when the row does not exist.
  bool UpdateItem(uint32_t row, const Uint8* text) {
    T* item = this->GetItem(row);
    if (!item) return false;
    ApplyText(*item, text);
    this->RedrawItem(row);
    return true;
  }

  uint32_t GetEditRow() const { return mEditRow; }

  void SetItemSelect(uint32_t row, bool select) override {
    CommitEdit();
    Base::SetItemSelect(row, select);
    T* item = nullptr;
    mEditRow = this->GetFirstSelectedItem(&item);
    if (mEditRow != 0 && item) {
      char text[256];
      mTextField->SetText(text, ItemToText(*item, text));
    }
  }

 protected:
  // maxText: the most characters read from the field or shown for a row;
  // ellipsis: whether row text cut by the column ends in an ellipsis.
  CFieldListView(CContainerView* container, const SRect& rect, CTextView* field, uint32_t maxText,
                 bool ellipsis)
      : Base(container, rect),
        mTextField(field),
        mMaxText(maxText < 256 ? maxText : 255),
        mEllipsis(ellipsis) {}

  // A new item (from UMemory::NewClear) for the length-prefixed text, or nil
  // when the text is not acceptable.
  virtual T* NewItemFromText(const Uint8* text) = 0;
  // Writes the length-prefixed text into the item; text that does not parse
  // leaves the item as it was.
  virtual void ApplyText(T& item, const Uint8* text) = 0;
  // The item's text, at most the subclass's maxText characters, into out (room
  // for 256); returns its length.
  virtual uint32_t ItemToText(const T& item, char* out) const = 0;

  void DrawItem(uint32_t row, CCanvas& canvas, const SRect& rect, uint32_t mode) override {
    Base::DrawItem(row, canvas, rect, mode);
    const T* item = this->GetItem(row);
    if (!item) return;
    SRect textRect;
    this->PrepareItemText(row, canvas, rect, &textRect);
    char text[256];
    canvas.DrawTextLine(textRect, text, ItemToText(*item, text), mEllipsis);
  }

 private:
  // Reads at most mMaxText characters of the field into a length-prefixed
  // buffer.
  void ReadField(Uint8 (&out)[256]) const {
    out[0] = static_cast<Uint8>(mTextField->GetText(reinterpret_cast<char*>(out + 1), mMaxText));
  }

  // The list takes the copy only once AddItem succeeds; until then it is ours
  // to free.
  static void AppendCopy(CPtrList& list, const void* item) {
    TPtr copy = UMemory::New(item, sizeof(T));
    try {
      list.AddItem(copy);
    } catch (...) {
      UMemory::Dispose(copy);
      throw;
    }
  }

  CTextView* mTextField;
  const uint32_t mMaxText;
  const bool mEllipsis;
  uint32_t mEditRow = 0;
};

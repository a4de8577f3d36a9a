// The password and ban lists: item copies, the field/row editor, row text.
#include "ui/CMyLoginListView.h"

#include "foundation/UMemory.h"
#include "transport/UTransport.h"

namespace {

// Reads at most max characters of the field into a length-prefixed buffer.
void ReadField(CTextView* field, Uint8 (&out)[256], uint32_t max) {
  out[0] = static_cast<Uint8>(field->GetText(reinterpret_cast<char*>(out + 1), max));
}

template <typename T>
void CopyItemsFrom(const CPtrList* source, CPtrList& items, uint32_t* outFirst,
                   uint32_t* outCount) {
  *outFirst = items.GetCount() + 1;
  *outCount = 0;
  for (uint32_t i = 1; source && i <= source->GetCount(); ++i) {
    TPtr copy = UMemory::New(source->GetItem(i), sizeof(T));
    try {
      items.AddItem(copy);
    } catch (...) {
      UMemory::Dispose(copy);
      throw;
    }
    ++*outCount;
  }
}

template <typename T>
void CopyItemsTo(const CPtrList& items, CPtrList* target) {
  if (!target) return;
  while (target->GetCount() != 0) UMemory::Dispose(target->RemoveItemAt(target->GetCount()));
  target->Clear();
  for (uint32_t i = 1; i <= items.GetCount(); ++i) {
    TPtr copy = UMemory::New(items.GetItem(i), sizeof(T));
    try {
      target->AddItem(copy);
    } catch (...) {
      UMemory::Dispose(copy);
      throw;
    }
  }
}

}  // namespace

// ---- passwords ----

CMyLoginListView::CMyLoginListView(CContainerView* container, const SRect& rect, CTextView* field)
    : CGeneralListView(container, rect), mTextField(field) {}

void CMyLoginListView::SetItems(const CPtrList* source) {
  uint32_t first = 0, count = 0;
  CopyItemsFrom<SMyLoginInfo>(source, mItems, &first, &count);
  if (count == 0) return;
  ItemsInserted(first, count);
  SelectOnly(1);
}

void CMyLoginListView::GetItems(CPtrList* target) {
  CopyItemsTo<SMyLoginInfo>(mItems, target);
}

uint32_t CMyLoginListView::AddFromField() {
  Uint8 text[256];
  ReadField(mTextField, text, kMaxText);
  if (text[0] == 0) return 0;
  auto* item = static_cast<SMyLoginInfo*>(UMemory::NewClear(sizeof(SMyLoginInfo)));
  UMemory::Copy(item->mPassword, text, text[0] + 1u);
  mEditRow = 0;
  return AddItem(item, true);
}

bool CMyLoginListView::DeleteSelected() {
  mEditRow = 0;
  mTextField->SetText("", 0);
  return DeleteSelectedItem() != 0;
}

bool CMyLoginListView::CommitEdit() {
  if (mEditRow == 0) return false;
  Uint8 text[256];
  ReadField(mTextField, text, kMaxText);
  mTextField->SetText("", 0);
  const uint32_t row = mEditRow;
  mEditRow = 0;
  return UpdateItem(row, text);
}

bool CMyLoginListView::UpdateItem(uint32_t row, const Uint8* text) {
  SMyLoginInfo* item = GetItem(row);
  if (!item) return false;
  const Uint8 length = text[0] > kMaxText ? kMaxText : text[0];
  if (UMemory::Compare(text + 1, length, item->mPassword + 1, item->mPassword[0]) != 0) {
    item->mPassword[0] = length;
    UMemory::Copy(item->mPassword + 1, text + 1, length);
  }
  RedrawItem(row);
  return true;
}

void CMyLoginListView::SetItemSelect(uint32_t row, bool select) {
  CommitEdit();
  CGeneralListView::SetItemSelect(row, select);
  SMyLoginInfo* item = nullptr;
  mEditRow = GetFirstSelectedItem(&item);
  if (mEditRow != 0 && item) {
    const Uint8 length = item->mPassword[0] > kMaxText ? kMaxText : item->mPassword[0];
    mTextField->SetText(reinterpret_cast<const char*>(item->mPassword + 1), length);
  }
}

void CMyLoginListView::DrawItem(uint32_t row, CCanvas& canvas, const SRect& rect, uint32_t mode) {
  CGeneralListView::DrawItem(row, canvas, rect, mode);
  const SMyLoginInfo* item = GetItem(row);
  if (!item) return;
  SRect textRect;
  PrepareItemText(row, canvas, rect, &textRect);
  const Uint8 length = item->mPassword[0] > kMaxText ? kMaxText : item->mPassword[0];
  canvas.DrawTextLine(textRect, reinterpret_cast<const char*>(item->mPassword + 1), length, true);
}

// ---- banned addresses ----

CMyPermBanListView::CMyPermBanListView(CContainerView* container, const SRect& rect,
                                       CTextView* field)
    : CGeneralListView(container, rect), mTextField(field) {}

void CMyPermBanListView::SetItems(const CPtrList* source) {
  uint32_t first = 0, count = 0;
  CopyItemsFrom<SMyPermBanInfo>(source, mItems, &first, &count);
  if (count == 0) return;
  ItemsInserted(first, count);
  SelectOnly(1);
}

void CMyPermBanListView::GetItems(CPtrList* target) {
  CopyItemsTo<SMyPermBanInfo>(mItems, target);
}

uint32_t CMyPermBanListView::AddFromField() {
  Uint8 text[256];
  ReadField(mTextField, text, kMaxText);
  uint32_t address = 0;
  if (!UTransport::TextToIPAddress(text, &address) || address == 0) return 0;
  auto* item = static_cast<SMyPermBanInfo*>(UMemory::NewClear(sizeof(SMyPermBanInfo)));
  item->mIP = address;
  mEditRow = 0;
  return AddItem(item, true);
}

bool CMyPermBanListView::DeleteSelected() {
  mEditRow = 0;
  mTextField->SetText("", 0);
  return DeleteSelectedItem() != 0;
}

bool CMyPermBanListView::CommitEdit() {
  if (mEditRow == 0) return false;
  Uint8 text[256];
  ReadField(mTextField, text, kMaxText);
  mTextField->SetText("", 0);
  const uint32_t row = mEditRow;
  mEditRow = 0;
  return UpdateItem(row, text);
}

bool CMyPermBanListView::UpdateItem(uint32_t row, const Uint8* text) {
  SMyPermBanInfo* item = GetItem(row);
  if (!item) return false;
  uint32_t address = 0;
  if (UTransport::TextToIPAddress(text, &address) && address != item->mIP) item->mIP = address;
  RedrawItem(row);
  return true;
}

void CMyPermBanListView::SetItemSelect(uint32_t row, bool select) {
  CommitEdit();
  CGeneralListView::SetItemSelect(row, select);
  SMyPermBanInfo* item = nullptr;
  mEditRow = GetFirstSelectedItem(&item);
  if (mEditRow != 0 && item) {
    char text[kMaxText];
    const uint32_t length = UTransport::IPAddressToText(item->mIP, text, kMaxText);
    mTextField->SetText(text, length);
  }
}

void CMyPermBanListView::DrawItem(uint32_t row, CCanvas& canvas, const SRect& rect, uint32_t mode) {
  CGeneralListView::DrawItem(row, canvas, rect, mode);
  const SMyPermBanInfo* item = GetItem(row);
  if (!item) return;
  SRect textRect;
  PrepareItemText(row, canvas, rect, &textRect);
  char text[kMaxText];
  const uint32_t length = UTransport::IPAddressToText(item->mIP, text, kMaxText);
  canvas.DrawTextLine(textRect, text, length, false);
}

// The password and ban lists: how field text becomes an item and back.
#include "ui/CMyLoginListView.h"

#include "foundation/UMemory.h"
#include "transport/UTransport.h"

// ---- passwords ----

CMyLoginListView::CMyLoginListView(CContainerView* container, const SRect& rect, CTextView* field)
    : CFieldListView(container, rect, field, kMaxText, true) {}

SMyLoginInfo* CMyLoginListView::NewItemFromText(const Uint8* text) {
  if (text[0] == 0) return nullptr;
  auto* item = static_cast<SMyLoginInfo*>(UMemory::NewClear(sizeof(SMyLoginInfo)));
  // Text from the field is already capped by the base class. This cut covers callers of
  // UpdateItem. Example: a length byte of 40 stores 31 characters.
  const Uint8 length = text[0] > kMaxText ? kMaxText : text[0];
  item->mPassword[0] = length;
  UMemory::Copy(item->mPassword + 1, text + 1, length);
  return item;
}

void CMyLoginListView::ApplyText(SMyLoginInfo& item, const Uint8* text) {
  const Uint8 length = text[0] > kMaxText ? kMaxText : text[0];
  // The password is rewritten only when the bytes differ, so committing unchanged text leaves the
  // item as it is.
  if (UMemory::Compare(text + 1, length, item.mPassword + 1, item.mPassword[0]) != 0) {
    item.mPassword[0] = length;
    UMemory::Copy(item.mPassword + 1, text + 1, length);
  }
}

uint32_t CMyLoginListView::ItemToText(const SMyLoginInfo& item, char* out) const {
  // Items handed in by the caller may carry a length byte above kMaxText.
  const Uint8 length = item.mPassword[0] > kMaxText ? kMaxText : item.mPassword[0];
  UMemory::Copy(out, item.mPassword + 1, length);
  return length;
}

// ---- banned addresses ----

CMyPermBanListView::CMyPermBanListView(CContainerView* container, const SRect& rect,
                                       CTextView* field)
    : CFieldListView(container, rect, field, kMaxText, false) {}

SMyPermBanInfo* CMyPermBanListView::NewItemFromText(const Uint8* text) {
  uint32_t address = 0;
  // A parse failure and the address 0 are both refused, and NewItemFromText then returns nil so
  // AddFromField adds no row.
  if (!UTransport::TextToIPAddress(text, &address) || address == 0) return nullptr;
  auto* item = static_cast<SMyPermBanInfo*>(UMemory::NewClear(sizeof(SMyPermBanInfo)));
  item->mIP = address;
  return item;
}

void CMyPermBanListView::ApplyText(SMyPermBanInfo& item, const Uint8* text) {
  uint32_t address = 0;
  // A failed parse leaves item.mIP alone; TextToIPAddress sets address to 0 first, but that value
  // is never used.
  if (UTransport::TextToIPAddress(text, &address)) item.mIP = address;
}

uint32_t CMyPermBanListView::ItemToText(const SMyPermBanInfo& item, char* out) const {
  return UTransport::IPAddressToText(item.mIP, out, kMaxText);
}

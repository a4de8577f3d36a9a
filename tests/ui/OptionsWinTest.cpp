// The options window's value exchange: octet and limit fields read back as
// the application gets them, lists copied in and out, and the list actions
// with their scrolling.
#include <gtest/gtest.h>

#include <string>

#include "foundation/CPtrList.h"
#include "foundation/UMemory.h"
#include "toolkit/CContainerView.h"
#include "toolkit/CLabelView.h"
#include "toolkit/CScrollerView.h"
#include "toolkit/CTabbedView.h"
#include "toolkit/CTextView.h"
#include "ui/CMyLoginListView.h"
#include "ui/CMyOptionsWin.h"

namespace {

// The number returned by GetText bounds the string read from the 64-byte buffer.
std::string FieldText(CTextView* field) {
  char buf[64];
  return std::string(buf, field->GetText(buf, sizeof buf));
}

// Memory-order octets, so the first argument becomes the first field of the address.
Uint32 IP(Uint8 a, Uint8 b, Uint8 c, Uint8 d) {
  const Uint8 octets[4] = {a, b, c, d};
  Uint32 host;
  UMemory::Copy(&host, octets, 4);
  return host;
}

void FreeItems(CPtrList& list) {
  while (list.GetCount()) UMemory::Dispose(list.RemoveItemAt(list.GetCount()));
}

// SetData accepts nil lists and leaves both lists empty. The largest Uint32 prints in full, which
// shows the limit is unsigned, and the window opens on tab 1.
TEST(OptionsWindow, SetDataFillsTheFields) {
  CMyOptionsWin win;
  win.SetData(IP(192, 168, 0, 7), 4294967295u, nullptr, nullptr);
  EXPECT_EQ(FieldText(win.mOctetFields[0]), "192");
  EXPECT_EQ(FieldText(win.mOctetFields[1]), "168");
  EXPECT_EQ(FieldText(win.mOctetFields[2]), "0");
  EXPECT_EQ(FieldText(win.mOctetFields[3]), "7");
  EXPECT_EQ(FieldText(win.mMaxPerIPField), "4294967295");
  EXPECT_EQ(win.mPasswordList->GetItemCount(), 0u);
  EXPECT_EQ(win.GetTabs()->GetCurrentTab(), 1u);

  CMyOptionsWin zero;
  zero.SetData(0, 0, nullptr, nullptr);
  for (CTextView* f : zero.mOctetFields) EXPECT_EQ(FieldText(f), "0");
  EXPECT_EQ(FieldText(zero.mMaxPerIPField), "0");
}

// Each octet field is read by its leading digits, so " 7" and "12x" give their numbers. A value
// over 255, a minus sign or no digits give 0. Only the third field changes, so the other three
// octets must come back as set.
TEST(OptionsWindow, OctetTextMapsToOctets) {
  struct Case {
    const char* text;
    Uint8 octet;
  } cases[] = {
      {"255", 255}, {"256", 0}, {"abc", 0},  {"", 0},
      {" 7", 7},    {"007", 7}, {"12x", 12}, {"0000000255", 0},  // cut to 7 characters: "0000000"
      {"-1", 0},
  };
  for (const Case& c : cases) {
    CMyOptionsWin win;
    win.SetData(IP(1, 2, 3, 4), 0, nullptr, nullptr);
    win.mOctetFields[2]->SetText(c.text);
    EXPECT_EQ(win.GetTrackerIP(), IP(1, 2, c.octet, 4)) << '"' << c.text << '"';
  }
}

// The limit is converted with no range check: "-1" wraps to 4294967295, and "12345678" loses its
// last digit to the same 7-character cut as the octets. The address reads 0 because SetData filled
// every octet field with 0, and both outputs overwrite their 99s.
TEST(OptionsWindow, LimitTextIsConvertedUnchecked) {
  struct Case {
    const char* text;
    Uint32 limit;
  } cases[] = {
      {"5", 5}, {"-1", 4294967295u}, {"abc", 0}, {"", 0}, {"12345678", 1234567}, {"  42", 42},
  };
  for (const Case& c : cases) {
    CMyOptionsWin win;
    win.SetData(0, 3, nullptr, nullptr);
    win.mMaxPerIPField->SetText(c.text);
    Uint32 ip = 99, limit = 99;
    win.GetData(&ip, &limit, nullptr, nullptr);
    EXPECT_EQ(limit, c.limit) << '"' << c.text << '"';
    EXPECT_EQ(ip, 0u);
  }
}

// SetData copies both lists, so the caller's blocks can be freed. GetData later refills the
// caller's emptied lists with the edited rows.
TEST(OptionsWindow, ListsGoInAsCopiesAndComeBackEdited) {
  CPtrList passwords, bans;
  auto* pw = static_cast<SMyLoginInfo*>(UMemory::NewClear(sizeof(SMyLoginInfo)));
  pw->mPassword[0] = 3;
  UMemory::Copy(pw->mPassword + 1, "abc", 3);
  passwords.AddItem(pw);
  auto* ban = static_cast<SMyPermBanInfo*>(UMemory::NewClear(sizeof(SMyPermBanInfo)));
  ban->mIP = IP(10, 0, 0, 1);
  bans.AddItem(ban);

  CMyOptionsWin win;
  win.SetData(0, 0, &passwords, &bans);
  // The caller frees its lists right after SetData; the window kept copies.
  FreeItems(passwords);
  FreeItems(bans);
  EXPECT_EQ(FieldText(win.mPasswordField), "abc");
  EXPECT_EQ(FieldText(win.mBanField), "10.0.0.1");

  win.mBanField->SetText("10.0.0.2");
  win.AddBan();
  win.DeletePassword();

  win.GetData(nullptr, nullptr, &passwords, &bans);
  EXPECT_EQ(passwords.GetCount(), 0u);
  ASSERT_EQ(bans.GetCount(), 2u);
  EXPECT_EQ(static_cast<SMyPermBanInfo*>(bans.GetItem(1))->mIP, IP(10, 0, 0, 1));
  EXPECT_EQ(static_cast<SMyPermBanInfo*>(bans.GetItem(2))->mIP, IP(10, 0, 0, 2));
  FreeItems(bans);

  // A nil list is left alone.
  CPtrList untouched;
  untouched.AddItem(UMemory::NewClear(4));
  // Every output pointer to GetData may be nil.
  win.GetData(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(untouched.GetCount(), 1u);
  FreeItems(untouched);
}

// Each Add scrolls the new row into view, which here is always the maximum position. Once all rows
// are deleted, a single row leaves nothing to scroll.
TEST(OptionsWindow, AddScrollsToTopForTheFirstRowAndToTheBottomAfter) {
  CMyOptionsWin win;
  win.SetData(0, 0, nullptr, nullptr);
  for (int i = 0; i < 15; ++i) {
    win.mPasswordField->SetText(("secret" + std::to_string(i)).c_str());
    win.AddPassword();
    EXPECT_EQ(win.mPasswordScroller->GetVerticalPosition(),
              win.mPasswordScroller->GetMaxVerticalPosition());
  }
  EXPECT_GT(win.mPasswordScroller->GetVerticalPosition(), 0);
  // Deleting everything and adding again starts at the top.
  while (win.mPasswordList->GetItemCount()) win.DeletePassword();
  win.mPasswordField->SetText("first");
  win.AddPassword();
  EXPECT_EQ(win.mPasswordScroller->GetVerticalPosition(), 0);
  EXPECT_EQ(win.mPasswordList->GetItemCount(), 1u);
}

// Scans tab 1's children for a label that starts with the given words; rfind at position 0 matches
// only a prefix. Its two paragraphs are separated by two carriage returns.
TEST(OptionsWindow, HelpTextIsTheTwoParagraphs) {
  CMyOptionsWin win;
  // Find the help label among the General page's views by its first words.
  CContainerView* page = win.GetTabs()->GetTabView(1);
  const CLabelView* help = nullptr;
  for (int i = 0; i < page->children(); ++i) {
    auto* label = dynamic_cast<CLabelView*>(page->child(i));
    if (label && label->GetText().rfind("If you have multihoming", 0) == 0) help = label;
  }
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->GetText().size(), 230u);
  EXPECT_NE(help->GetText().find("here.\r\rIf you have only"), std::string::npos);
}

}  // namespace

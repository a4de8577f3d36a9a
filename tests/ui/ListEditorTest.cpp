// The password and ban lists with their edit fields: the text in the field is
// written into a row only when the selection moves away from it; "Add" and
// "Delete" never write it into the selected row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/CPtrList.h"
#include "foundation/UMemory.h"
#include "toolkit/CContainerView.h"
#include "toolkit/CScrollerView.h"
#include "toolkit/CTextView.h"
#include "toolkit/CWindow.h"
#include "ui/CMyLoginListView.h"

namespace {

// Builds a zeroed SMyLoginInfo whose password is length-prefixed: byte 0 holds the character count
// and the characters follow, so "alpha" stores 5 and then a, l, p, h, a. The count is cast to one
// byte, and the tests here stay well under that.
SMyLoginInfo* NewLogin(const std::string& text) {
  auto* item = static_cast<SMyLoginInfo*>(UMemory::NewClear(sizeof(SMyLoginInfo)));
  item->mPassword[0] = static_cast<Uint8>(text.size());
  UMemory::Copy(item->mPassword + 1, text.data(), static_cast<Uint32>(text.size()));
  return item;
}

// Reads a password back using the leading count byte as its length, so bytes after that count
// never appear in the result.
std::string Text(const SMyLoginInfo* item) {
  return std::string(reinterpret_cast<const char*>(item->mPassword + 1), item->mPassword[0]);
}

Uint32 IP(Uint8 a, Uint8 b, Uint8 c, Uint8 d) {
  const Uint8 octets[4] = {a, b, c, d};
  Uint32 host;
  UMemory::Copy(&host, octets, 4);
  return host;
}

// Removes from the end so the 1-based index passed is always the current last item, and disposes
// each block because the list holds raw pointers.
void FreeItems(CPtrList& list) {
  while (list.GetCount()) UMemory::Dispose(list.RemoveItemAt(list.GetCount()));
}

// One page as the options window builds it: scroller, field, list.
template <typename List>
struct Page {
  // Members are built in declaration order, and the list depends on it: it is given the scroller's
  // visible area and the field, so both must already exist when it is constructed.
  CWindow window{SRect{0, 0, 400, 300}, kWindowModal};
  CContainerView* root = new CContainerView(&window, SRect{0, 0, 400, 300});
  CScrollerView* scroller = new CScrollerView(root, SRect{10, 10, 375, 180}, 0x4A);
  CTextView* field = UToolkit::MakeEditField(root, SRect{85, 188, 375, 214}, kEditFieldFramed);
  List* list = new List(root, scroller->GetVisibleAreaInContainer(), field);
  // Installing the list as the scroller's content has to wait until the initializers have created
  // both.
  Page() { scroller->SetContent(list); }

  // GetText returns how many characters it wrote into the 64-byte buffer, and that count is the
  // string's length.
  std::string FieldText() {
    char buf[64];
    return std::string(buf, field->GetText(buf, sizeof buf));
  }
  void Type(const std::string& text) { field->SetText(text.data(), text.size()); }
  // Selecting a row stands in for a mouse click. Moving the selection is what commits the field's
  // text to the row that was selected before.
  void Click(uint32_t row) { list->SelectOnly(row); }
};

struct LoginPage : Page<CMyLoginListView> {
  explicit LoginPage(std::vector<std::string> rows) {
    CPtrList source;
    // SetItems copies every block, which is why the source can be freed right after the call.
    for (const auto& r : rows) source.AddItem(NewLogin(r));
    list->SetItems(&source);
    FreeItems(source);
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    // Rows are numbered from 1 up to and including GetItemCount.
    for (uint32_t i = 1; i <= list->GetItemCount(); ++i) out.push_back(Text(list->GetItem(i)));
    return out;
  }
};

using Rows = std::vector<std::string>;

// Loading selects row 1 and shows its text in the field. Row 1 also becomes the edit row that a
// later selection move writes to.
TEST(PasswordList, SetItemsCopiesAndSelectsTheFirstRow) {
  LoginPage page({"alpha", "beta"});
  EXPECT_EQ(page.Rows(), (Rows{"alpha", "beta"}));
  EXPECT_EQ(page.list->GetFirstSelectedItem(), 1u);
  EXPECT_EQ(page.FieldText(), "alpha");
  EXPECT_EQ(page.list->GetEditRow(), 1u);
}

TEST(PasswordList, EmptySourceLeavesListAndFieldEmpty) {
  LoginPage page({});
  EXPECT_EQ(page.list->GetItemCount(), 0u);
  EXPECT_EQ(page.list->GetFirstSelectedItem(), 0u);
  EXPECT_EQ(page.FieldText(), "");
}

// Each case starts from a fresh page holding A and B, with A selected and in the field. The
// lambdas chain their steps with the comma operator, which runs them left to right.
TEST(PasswordList, EditorScenarios) {
  struct Case {
    const char* name;
    void (*act)(LoginPage&);
    Rows rows;
    uint32_t selected;
    const char* field;
  } cases[] = {
      {"select B, type C, click A: B becomes C",
       [](LoginPage& p) { p.Click(2), p.Type("C"), p.Click(1); },
       {"A", "C"},
       1,
       "A"},
      {"select B, type C, Add: appended, B kept",
       [](LoginPage& p) { p.Click(2), p.Type("C"), p.list->AddFromField(); },
       {"A", "B", "C"},
       3,
       "C"},
      {"select B, type C, Delete: typed text dropped",
       [](LoginPage& p) { p.Click(2), p.Type("C"), p.list->DeleteSelected(); },
       {"A"},
       1,
       "A"},
      {"delete the first row selects the one now in its place",
       [](LoginPage& p) { p.list->DeleteSelected(); },
       {"B"},
       1,
       "B"},
      {"type over the selected row and keep the selection: nothing written",
       [](LoginPage& p) { p.Type("Z"); },
       {"A", "B"},
       1,
       "Z"},
      {"an emptied field committed makes an empty password",
       [](LoginPage& p) { p.Type(""), p.Click(2); },
       {"", "B"},
       2,
       "B"},
      {"Add with an empty field adds nothing",
       [](LoginPage& p) { p.Type(""), p.list->AddFromField(); },
       {"A", "B"},
       1,
       ""},
      {"a 40-character password is cut to 31",
       [](LoginPage& p) { p.Type(std::string(40, 'x')), p.list->AddFromField(); },
       {"A", "B", std::string(31, 'x')},
       3,
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
      {"duplicates are allowed",
       [](LoginPage& p) { p.list->AddFromField(); },
       {"A", "B", "A"},
       3,
       "A"},
  };
  // A new page for every case keeps one case's edits out of the next.
  for (const Case& c : cases) {
    LoginPage page({"A", "B"});
    c.act(page);
    EXPECT_EQ(page.Rows(), c.rows) << c.name;
    EXPECT_EQ(page.list->GetFirstSelectedItem(), c.selected) << c.name;
    EXPECT_EQ(page.FieldText(), c.field) << c.name;
  }
}

// DeleteSelected returns true when it removed a row, and with the last row gone both the selection
// and the field are empty.
TEST(PasswordList, DeletingTheLastRowLeavesNothingSelected) {
  LoginPage page({"only"});
  EXPECT_TRUE(page.list->DeleteSelected());
  EXPECT_EQ(page.list->GetItemCount(), 0u);
  EXPECT_EQ(page.list->GetFirstSelectedItem(), 0u);
  EXPECT_EQ(page.FieldText(), "");
  // Delete with nothing selected only empties the field.
  page.Type("typed");
  // With no selection there is nothing to remove, so it returns false, yet it still clears the
  // typed text.
  EXPECT_FALSE(page.list->DeleteSelected());
  EXPECT_EQ(page.FieldText(), "");
}

// The target's three old blocks are replaced by two new blocks holding A and B.
TEST(PasswordList, GetItemsReplacesTheTargetsItems) {
  LoginPage page({"A", "B"});
  CPtrList target;
  target.AddItem(NewLogin("old1"));
  target.AddItem(NewLogin("old2"));
  target.AddItem(NewLogin("old3"));
  page.list->GetItems(&target);
  ASSERT_EQ(target.GetCount(), 2u);
  EXPECT_EQ(Text(static_cast<SMyLoginInfo*>(target.GetItem(1))), "A");
  EXPECT_EQ(Text(static_cast<SMyLoginInfo*>(target.GetItem(2))), "B");
  // Copies: the window's rows are separate blocks.
  EXPECT_NE(target.GetItem(1), page.list->GetItem(1));
  FreeItems(target);
}

// Each row is 19 pixels and the list adds 2, so 20 rows give 20 * 19 + 2 = 382. While the list is
// empty its height equals the scroller's visible height, and it grows past that as rows are added.
TEST(PasswordList, ListGrowsToItsRowsInsideTheScroller) {
  LoginPage page({});
  const int32_t visible = page.scroller->GetVisibleArea().Height();
  EXPECT_EQ(page.list->h(), visible);
  for (int i = 0; i < 20; ++i) {
    page.Type("p" + std::to_string(i));
    page.list->AddFromField();
  }
  EXPECT_EQ(page.list->GetFullHeight(), 20 * 19 + 2);
  EXPECT_EQ(page.list->h(), 20 * 19 + 2);
  // The new last row was scrolled into view, exactly.
  EXPECT_EQ(page.scroller->GetVerticalPosition() + visible, 20 * 19);
}

// Ban rows store only the raw address in mIP, laid out as IP() builds it.
struct BanPage : Page<CMyPermBanListView> {
  explicit BanPage(std::vector<Uint32> rows) {
    CPtrList source;
    for (Uint32 r : rows) {
      auto* item = static_cast<SMyPermBanInfo*>(UMemory::NewClear(sizeof(SMyPermBanInfo)));
      item->mIP = r;
      source.AddItem(item);
    }
    list->SetItems(&source);
    FreeItems(source);
  }
  std::vector<Uint32> Rows() {
    std::vector<Uint32> out;
    for (uint32_t i = 1; i <= list->GetItemCount(); ++i) out.push_back(list->GetItem(i)->mIP);
    return out;
  }
};

TEST(BanList, AddAcceptsOnlyNonZeroAddresses) {
  struct Case {
    const char* text;
    uint32_t row;
  } cases[] = {
      {"10.0.0.1", 2}, {"0.0.0.0", 0}, {"10.0.0", 0},          {"300.1.1.1", 0},
      {"", 0},         {"a.b.c.d", 0}, {"001.002.003.004", 2},
  };
  for (const Case& c : cases) {
    BanPage page({IP(192, 168, 0, 1)});
    page.Type(c.text);
    EXPECT_EQ(page.list->AddFromField(), c.row) << c.text;
    EXPECT_EQ(page.list->GetItemCount(), c.row ? 2u : 1u) << c.text;
  }
}

TEST(BanList, FieldShowsDottedTextAndCommitsOnlyParsableText) {
  struct Case {
    const char* typed;
    Uint32 first;
  } cases[] = {
      {"300.1.1.1", IP(192, 168, 0, 1)},  // does not parse: row unchanged
      {"0.0.0.0", 0},                     // parses: stored
      {"10.9.8.7", IP(10, 9, 8, 7)},
  };
  for (const Case& c : cases) {
    BanPage page({IP(192, 168, 0, 1), IP(10, 0, 0, 5)});
    EXPECT_EQ(page.FieldText(), "192.168.0.1");
    page.Type(c.typed);
    page.Click(2);
    EXPECT_EQ(page.Rows()[0], c.first) << c.typed;
    EXPECT_EQ(page.FieldText(), "10.0.0.5") << c.typed;
  }
}

}  // namespace

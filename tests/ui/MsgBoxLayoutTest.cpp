// Alert layout arithmetic: message box, buttons and window size from the
// request and the measured text height.
#include <gtest/gtest.h>

#include "foundation/UError.h"
#include "ui/MsgBox.h"

namespace {

// Button labels are length-prefixed like the passwords: the first byte is the character count.
const Uint8 kYes[] = "\x03Yes";
const Uint8 kNo[] = "\x02No";
const Uint8 kMaybe[] = "\x05Maybe";
// The count byte here is zero. As button 2 it counts as no second button, so button 3 is dropped
// too.
const Uint8 kEmpty[] = "\x00";
const char kText[] = "Some text";

// Text and button 1 are always set, buttons 2 and 3 are optional, and scroll sets scrollText.
SMsgBoxInfo Request(Int16 icon, const Uint8* b2, const Uint8* b3, bool scroll) {
  SMsgBoxInfo info{};
  info.iconID = icon;
  info.text = kText;
  info.textSize = sizeof kText - 1;
  info.button1 = kYes;
  info.button2 = b2;
  info.button3 = b3;
  info.scrollText = scroll ? 1 : 0;
  return info;
}

// Worked case: the message is measured + 6 = 32 high, and button placement treats that as the
// 50-pixel minimum. Button 1 top is 10 + 50 + 7 = 67, its bottom 67 + 26 = 93, and the content
// height is 93 + 7 = 100. The 32-pixel icon moves the message to x 60, making the width 345
// against 295 without it.
TEST(MsgBoxLayout, RestartNoticeExample) {
  // Two lines of the default font: measured 26, plus 6 is below 50.
  const SMsgBoxLayout l = MsgBox::ComputeLayout(Request(1000, nullptr, nullptr, false), 26);
  EXPECT_EQ(l.icon, (SRect{10, 10, 42, 42}));
  EXPECT_EQ(l.message, (SRect{60, 10, 335, 42}));
  EXPECT_EQ(l.buttonCount, 1u);
  EXPECT_EQ(l.buttons[0], (SRect{245, 67, 335, 93}));
  EXPECT_EQ(l.contentWidth, 345);
  EXPECT_EQ(l.contentHeight, 100);
  EXPECT_FALSE(l.scrollBox);
  EXPECT_EQ(l.cancelButton, 0u);
}

// Button 1 is 90 by 26 with its right edge at width - 10. Buttons 2 and 3 are 84 by 20, 3 pixels
// lower, each ending 16 pixels left of the one before (245 - 16 = 229). Escape maps to the last
// button when there are two or more, and to none with one. Up to 150 (measured + 6) the message
// stays a label; above that it is a 150-high scrolling box. scrollText boxes are 80 high until the
// text exceeds 80.
TEST(MsgBoxLayout, TableOfRequests) {
  struct Case {
    const char* name;
    SMsgBoxInfo info;
    int32_t measured;
    SRect message;
    uint32_t buttons;
    SRect b1, b2, b3;
    int32_t width, height;
    bool scroll;
    uint32_t cancel;
  } cases[] = {
      {"three buttons right to left",
       Request(1000, kNo, kMaybe, false),
       60,
       {60, 10, 335, 76},
       3,
       {245, 83, 335, 109},
       {145, 86, 229, 106},
       {45, 86, 129, 106},
       345,
       116,
       false,
       3},
      {"two buttons, escape presses the second",
       Request(0, kNo, nullptr, false),
       20,
       {10, 10, 285, 36},
       2,
       {195, 67, 285, 93},
       {95, 70, 179, 90},
       {},
       295,
       100,
       false,
       2},
      {"third without second is ignored",
       Request(1000, kEmpty, kMaybe, false),
       20,
       {60, 10, 335, 36},
       1,
       {245, 67, 335, 93},
       {},
       {},
       345,
       100,
       false,
       0},
      {"no icon, one button: centred under the text",
       Request(0, nullptr, nullptr, false),
       20,
       {10, 10, 285, 36},
       1,
       {102, 67, 192, 93},
       {},
       {},
       295,
       100,
       false,
       0},
      {"exactly 150 stays a label",
       Request(1000, nullptr, nullptr, false),
       144,
       {60, 10, 335, 160},
       1,
       {245, 167, 335, 193},
       {},
       {},
       345,
       200,
       false,
       0},
      {"above 150 becomes a 150-pixel scrolling box",
       Request(1000, nullptr, nullptr, false),
       145,
       {60, 10, 335, 160},
       1,
       {245, 167, 335, 193},
       {},
       {},
       345,
       200,
       true,
       0},
      {"scrollText, short: 80 high",
       Request(1000, nullptr, nullptr, true),
       20,
       {60, 10, 335, 90},
       1,
       {245, 97, 335, 123},
       {},
       {},
       345,
       130,
       true,
       0},
      {"scrollText, 81: 150 high",
       Request(1000, nullptr, nullptr, true),
       75,
       {60, 10, 335, 160},
       1,
       {245, 167, 335, 193},
       {},
       {},
       345,
       200,
       true,
       0},
      {"message exactly 50 high: buttons 10 below it",
       Request(1000, nullptr, nullptr, false),
       44,
       {60, 10, 335, 60},
       1,
       {245, 67, 335, 93},
       {},
       {},
       345,
       100,
       false,
       0},
  };
  // Buttons 2 and 3 are compared only when the case expects them.
  for (const Case& c : cases) {
    const SMsgBoxLayout l = MsgBox::ComputeLayout(c.info, c.measured);
    EXPECT_EQ(l.message, c.message) << c.name;
    EXPECT_EQ(l.buttonCount, c.buttons) << c.name;
    EXPECT_EQ(l.buttons[0], c.b1) << c.name;
    if (c.buttons > 1) {
      EXPECT_EQ(l.buttons[1], c.b2) << c.name;
    }
    if (c.buttons > 2) {
      EXPECT_EQ(l.buttons[2], c.b3) << c.name;
    }
    EXPECT_EQ(l.contentWidth, c.width) << c.name;
    EXPECT_EQ(l.contentHeight, c.height) << c.name;
    EXPECT_EQ(l.scrollBox, c.scroll) << c.name;
    EXPECT_EQ(l.cancelButton, c.cancel) << c.name;
  }
}

// With only a picture the message area is 100 by 100, and the one button is centred under it: (10
// + 110 - 90) / 2 = 15.
TEST(MsgBoxLayout, PictureWithoutText) {
  SMsgBoxInfo info{};
  info.pictureID = 128;
  const SMsgBoxLayout l = MsgBox::ComputeLayout(info, 0);
  EXPECT_EQ(l.message, (SRect{10, 10, 110, 110}));
  EXPECT_FALSE(l.hasText);
  EXPECT_EQ(l.buttons[0], (SRect{15, 117, 105, 143}));
  EXPECT_EQ(l.contentHeight, 150);
}

// No picture together with either a nil text pointer or a zero size must raise an SError, with the
// same fields in both cases.
TEST(MsgBoxLayout, NeitherTextNorPictureRaises) {
  struct Case {
    const char* name;
    const char* text;
    Uint16 size;
  } cases[] = {{"nil text", nullptr, 5}, {"empty text", "abc", 0}};
  for (const Case& c : cases) {
    SMsgBoxInfo info{};
    info.iconID = 1000;
    info.text = c.text;
    info.textSize = c.size;
    try {
      MsgBox::ComputeLayout(info, 20);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const SError& err) {
      EXPECT_EQ(err.type, errorType_Misc) << c.name;
      EXPECT_EQ(err.id, 2) << c.name;
      EXPECT_EQ(err.line, 365u) << c.name;
    }
  }
}

// RunModal refuses a nil window with the same error id.
TEST(MsgBoxRun, NilWindowRaises) {
  try {
    MsgBox::RunModal(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const SError& err) {
    EXPECT_EQ(err.id, 2);
    EXPECT_EQ(err.line, 146u);
  }
}

}  // namespace

/*
 * Tests the list cursor, the menu window, the value field, the placeholders for control bytes, the
 * box answers, message wrapping, the detail line and the waiting on screens smaller than
 * kMinimumSize. Most window tests drive a script back end: the keys are written to a temporary
 * file, openScriptBackend reads them, and the transcript it writes to a second file is searched
 * for "key X -> sel N top M" lines and screen text. begin is called on the back end before a
 * window runs. ResizingBackend changes the screen size between keys to test the small-screen
 * waits.
 */
#include "platform/screen/text_boxes.h"

#include <gtest/gtest.h>

#include "platform/screen/test_support.h"
#include "records/cp850.h"

using namespace platform::screen;
using screen_test::TempFile;

namespace {

// The start values are {count, selection, top, height}. For example, "down past the view" starts
// at selection 10 with top 1 and height 10, so rows 1-10 are shown; moving to 11 pushes top to 2.
// "end" gives top 111 = 120 - 10 + 1, the last full page.
TEST(ListCursor, MovesKeepTheSelectionInViewAndStayInTheList) {
  struct Case {
    const char* what;
    ListCursor start;
    // A plain function pointer is enough because none of the lambdas captures anything.
    void (*op)(ListCursor&);
    int selection, top;
  };
  const Case cases[] = {
      {"down from none selects first shown", {120, 0, 5, 10}, [](ListCursor& c) { c.move(1); }, 5, 5},
      {"down past the view scrolls", {120, 10, 1, 10}, [](ListCursor& c) { c.move(1); }, 11, 2},
      {"up past the view scrolls", {120, 5, 5, 10}, [](ListCursor& c) { c.move(-1); }, 4, 4},
      {"up at the first row stays", {120, 1, 1, 10}, [](ListCursor& c) { c.move(-1); }, 1, 1},
      {"page down", {120, 3, 1, 10}, [](ListCursor& c) { c.page(1); }, 13, 11},
      {"page down at the end", {120, 118, 111, 10}, [](ListCursor& c) { c.page(1); }, 120, 111},
      {"page up", {120, 25, 20, 10}, [](ListCursor& c) { c.page(-1); }, 15, 10},
      {"end", {120, 3, 1, 10}, [](ListCursor& c) { c.end(); }, 120, 111},
      {"home", {120, 90, 85, 10}, [](ListCursor& c) { c.home(); }, 1, 1},
      {"short list keeps top 1", {5, 5, 3, 10}, [](ListCursor& c) { c.normalize(); }, 5, 1},
      {"selection beyond the count", {7, 40, 30, 10}, [](ListCursor& c) { c.normalize(); }, 7, 1},
      {"empty list", {0, 3, 4, 10}, [](ListCursor& c) { c.move(1); }, 0, 1},
      {"pick a row", {120, 1, 1, 10}, [](ListCursor& c) { c.pick(50); }, 50, 41},
      {"pick outside", {120, 1, 1, 10}, [](ListCursor& c) { c.pick(121); }, 1, 1},
  };
  // Each case works on its own copy, so the cases do not depend on each other.
  for (const Case& c : cases) {
    ListCursor cur = c.start;
    c.op(cur);
    EXPECT_EQ(cur.selection, c.selection) << c.what;
    EXPECT_EQ(cur.top, c.top) << c.what;
  }
}

// The rows are converted to code page 850, like record text. The tests still search the transcript
// with the literal text ("Größe"), so the transcript carries text in the test's own encoding.
MenuView longList(int rows) {
  MenuView v;
  v.boxTitle = records::toCp850("Übersicht");
  for (int i = 1; i <= rows; ++i) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "Zeile %03d Größe", i);
    v.rows.push_back(records::toCp850(buf));
  }
  // The list starts with its first row selected rather than with "none".
  v.selection = 1;
  return v;
}

// Every run gets a 24 x 80 screen. The 1 x 1 `shown` is only a placeholder that runMenu overwrites
// with its last picture.
Outcome runScript(const std::string& keys, MenuView& v, std::string& transcript) {
  TempFile script("keys", keys), out("out");
  std::string error;
  auto b = openScriptBackend(script.path(), out.path(), {24, 80}, error);
  EXPECT_TRUE(b) << error;
  b->begin("LISTE");
  Canvas shown(1, 1);
  Outcome o = runMenu(*b, v, shown);
  transcript = out.read();
  return o;
}

TEST(MenuWindow, AHundredAndTwentyRowListIsBrowsedToTheEndAndBack) {
  MenuView v = longList(120);
  std::string t;
  // With 15 rows shown, the first PGDN goes from 1 to 16 with top 16 and the next to 31. END goes
  // to 120 with top 106 = 120 - 15 + 1. UP to 119 keeps top 106. After HOME, PGDN goes to 16 and
  // DOWN DOWN to 18, still with top 16. DCLICK:9 ends the run with selection 9 and event 48.
  Outcome o = runScript("PGDN PGDN SHOT END SHOT UP HOME PGDN DOWN DOWN DCLICK:9", v, t);
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.event, 48);
  EXPECT_EQ(v.selection, 9);
  // 15 rows fit on 24 lines.
  EXPECT_NE(t.find("key PGDN -> sel 0016 top 0016"), std::string::npos) << t;
  EXPECT_NE(t.find("key PGDN -> sel 0031 top 0031"), std::string::npos);
  EXPECT_NE(t.find("key END -> sel 0120 top 0106"), std::string::npos);
  EXPECT_NE(t.find("key UP -> sel 0119 top 0106"), std::string::npos);
  EXPECT_NE(t.find("key HOME -> sel 0001 top 0001"), std::string::npos);
  EXPECT_NE(t.find("key DOWN -> sel 0018 top 0016"), std::string::npos);
  EXPECT_NE(t.find("> Zeile 120 Größe"), std::string::npos) << "the last row is shown selected";
  // This count appears only while row 120 of 120 is selected, that is, after END.
  EXPECT_NE(t.find(" 120/120 "), std::string::npos);
  EXPECT_NE(t.find("Übersicht"), std::string::npos);
}

TEST(MenuWindow, KeysGiveTheirEvents) {
  struct Case {
    const char* keys;
    int event;
  };
  // In the last case, Shift-F3, a typed X and Down do not end the window; only F5 does.
  const Case cases[] = {{"ESC", 0},   {"F1", 1},    {"F7", 7},     {"F10", 10}, {"F11", 91},
                        {"F12", 92},  {"S-F7", 53}, {"S-F8", 54},  {"ENTER", 48},
                        {"S-F3 X DOWN F5", 5}};
  for (const Case& c : cases) {
    MenuView v = longList(3);
    std::string t;
    Outcome o = runScript(c.keys, v, t);
    EXPECT_TRUE(o.ok) << c.keys;
    EXPECT_EQ(o.event, c.event) << c.keys;
  }
  MenuView v = longList(3);
  std::string t;
  // A script with no Enter, Esc or function key runs out of keys; runMenu then returns ok false.
  EXPECT_FALSE(runScript("DOWN", v, t).ok) << "a script that runs out is a failure, not a hang";
}

TEST(MenuWindow, ValueFieldIsEditedWithItsSignInTheFourthCharacter) {
  MenuView v = longList(3);
  v.value = "00000000";
  std::string t;
  // TAB moves into the value field, the eight digits fill it, '-' sets the sign that is kept in
  // the fourth byte, and TAB leaves the field before ENTER selects. A value shorter than eight
  // bytes is shown with '0' in place of the missing digits.
  Outcome o = runScript("TAB 0 0 1 2 - 3 4 5 6 TAB ENTER", v, t);
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(v.value, "001r3456");
  EXPECT_EQ(showValue(v.value), "-0012 3456");
  EXPECT_EQ(showValue("0012345"), "+0012 3450");
  EXPECT_EQ(showValue("0X1#0000"), "+0?1? 0000") << "bytes that are no digits show as ?";
  EXPECT_EQ(showValue("001}0000"), "-0010 0000");
  MenuView w = longList(3);
  w.value = "001r3456";
  // TAB and three RIGHT keys reach the fourth position, where '-' clears the sign again. The
  // change is still in the value after ESC.
  runScript("TAB RIGHT RIGHT RIGHT - ESC ENTER", w, t);
  EXPECT_EQ(w.value, "00123456") << "'-' flips the sign back";
}

TEST(MenuWindow, RecordBytesThatAreNotPrintableShowAsPlaceholders) {
  MenuView v = longList(2);
  // ESC and BEL bytes must become '·'. The printable rest of an escape sequence stays visible, so
  // no sequence can reach the terminal from record text.
  v.rows[0] = std::string("A\x1B[2JB\x07", 7);
  v.headerField = std::string("\x1B]0;x\x07", 6);
  ListCursor cur;
  Canvas c = drawMenu(v, {24, 80}, cur);
  std::string all = c.picture(c.whole());
  EXPECT_EQ(all.find('\x1B'), std::string::npos);
  EXPECT_EQ(all.find('\x07'), std::string::npos);
  EXPECT_NE(all.find("A·[2JB·"), std::string::npos) << all;
}

TEST(Boxes, EachKindAnswersByItsKeys) {
  struct Case {
    BoxKind kind;
    const char* keys;
    char answer;
    int event;
  };
  // A Question box starts on J: ENTER answers J, RIGHT moves to N, and lowercase keys count too.
  // An ErrorRetry box starts on W, and TAB moves to C. ESC answers the negative choice with event
  // 0, and the one-button kinds answer J to any key that closes them.
  const Case cases[] = {
      {BoxKind::Question, "J", 'J', 48},      {BoxKind::Question, "n", 'N', 48},
      {BoxKind::Question, "ENTER", 'J', 48},  {BoxKind::Question, "RIGHT ENTER", 'N', 48},
      {BoxKind::Question, "ESC", 'N', 0},     {BoxKind::ErrorRetry, "W", 'W', 48},
      {BoxKind::ErrorRetry, "A", 'C', 48},    {BoxKind::ErrorRetry, "ENTER", 'W', 48},
      {BoxKind::ErrorRetry, "ESC", 'C', 0},   {BoxKind::ErrorRetry, "TAB ENTER", 'C', 48},
      {BoxKind::ErrorOk, "X ENTER", 'J', 48}, {BoxKind::Information, "ESC", 'J', 0},
      {BoxKind::Warning, "SPACE", 'J', 48},
  };
  for (const Case& c : cases) {
    TempFile script("keys", c.keys), out("out");
    std::string error;
    auto b = openScriptBackend(script.path(), out.path(), {24, 80}, error);
    ASSERT_TRUE(b);
    // The message is padded to its 70 bytes. It is followed by the detail part, whose status byte
    // 0x41 must show as "9/065". The text is shorter than 100 bytes in all.
    std::string text = records::toCp850("Datei zur Zeit gesperrt - bitte warten!");
    text.resize(70, ' ');
    text += "FX00 OPEN9";
    text += '\x41';
    b->begin("BOX");
    // The background is an empty canvas of whatever size the box asks for.
    Outcome o = runBox(*b, c.kind, text, [](Size s) { return Canvas(s.rows, s.cols); });
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.answer, c.answer) << c.keys;
    EXPECT_EQ(o.event, c.event) << c.keys;
    std::string t = out.read();
    EXPECT_NE(t.find("Datei zur Zeit gesperrt - bitte warten!"), std::string::npos) << t;
    EXPECT_NE(t.find("FX00 OPEN 9/065"), std::string::npos) << t;
  }
}

TEST(Script, UnknownWordsAreRejectedWithTheirLine) {
  // The comment after '#' is skipped. The unknown word on the second line fails the whole script,
  // and the error names both the line and the word.
  TempFile script("keys", "DOWN # a comment\nENTER NONSENSE\n");
  std::string error;
  EXPECT_FALSE(openScriptBackend(script.path(), "", {24, 80}, error));
  EXPECT_NE(error.find("Zeile 2"), std::string::npos) << error;
  EXPECT_NE(error.find("NONSENSE"), std::string::npos);
  EXPECT_FALSE(openScriptBackend("/nonexistent/keys", "", {24, 80}, error));
}

}  // namespace

namespace {

// A back end whose size changes with its keys: each Resize key takes the next size of the list.
class ResizingBackend : public Backend {
 public:
  ResizingBackend(std::vector<Size> sizes, std::vector<KeyEvent> keys)
      : sizes_(std::move(sizes)), keys_(std::move(keys)) {}
  // The size moves to the next entry only when a Resize key is read. Each Resize key therefore
  // needs another entry in `sizes_`.
  Size size() const override { return sizes_[at_]; }
  void begin(std::string_view) override {}
  void show(const Canvas& c, Rect) override {
    last = c;
    pictures.push_back(c.picture(c.whole(), ""));
  }
  std::optional<KeyEvent> readKey() override {
    // When the keys run out, nullopt stands for "no more keys", which the windows report as a
    // failure.
    if (next_ >= keys_.size()) return std::nullopt;
    KeyEvent k = keys_[next_++];
    if (k.key == Key::Resize) ++at_;
    return k;
  }
  void note(std::string_view) override {}
  void close() override {}

  Canvas last{1, 1};
  std::vector<std::string> pictures;

 private:
  std::vector<Size> sizes_;
  std::vector<KeyEvent> keys_;
  std::size_t at_ = 0, next_ = 0;
};

TEST(SmallScreen, BoxWaitsWhileTheScreenIsTooSmallAndComesBackOverTheRedrawnMenu) {
  // The pictures are: the box at 80 columns, then "Fenste" for the resize and for the J, "Fenst"
  // twice, and "F" at one cell. Next, the whole line at 79 x 24, at 80 x 11 and for the J.
  // Finally, the box over the menu at 80 x 24, where the last J answers.
  const KeyEvent resize{Key::Resize}, yes{Key::Char, U'J'};
  // 80 x 24, then 6 and 5 columns, one cell, 79 x 24 and 80 x 11, and 80 x 24 again; a J
  // typed while the screen is too small answers nothing.
  ResizingBackend b({{24, 80}, {24, 6}, {24, 5}, {1, 1}, {24, 79}, {11, 80}, {24, 80}},
                    {resize, yes, resize, yes, resize, resize, resize, yes, resize, yes});
  std::vector<int> backgroundWidths;
  MenuView menu = longList(3);
  auto background = [&](Size s) {
    backgroundWidths.push_back(s.cols);
    ListCursor cur;
    return drawMenu(menu, s, cur);
  };
  std::string text = records::toCp850("Wollen Sie das System verlassen?");
  Outcome o = runBox(b, BoxKind::Question, text, background);
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.answer, 'J');
  ASSERT_GE(b.pictures.size(), 3u);
  std::vector<std::string> meanwhile;
  // The first picture (the box before any resize) and the last one are skipped, and only the first
  // row of each picture in between is kept.
  for (std::size_t i = 1; i + 1 < b.pictures.size(); ++i)
    meanwhile.push_back(b.pictures[i].substr(0, b.pictures[i].find('\n')));
  const std::string line = kTooSmallText;
  EXPECT_EQ(meanwhile, (std::vector<std::string>{"Fenste", "Fenste", "Fenst", "Fenst", "F", line, line, line}));
  // Narrower than the line, it is wrapped: all of it stands on the screen.
  EXPECT_EQ(b.pictures[1].substr(0, 40), "Fenste\nr zu\nklein\n-\nmindes\ntens\n80 x\n12\n") << b.pictures[1];
  const std::string& again = b.pictures.back();
  EXPECT_NE(again.find("Wollen Sie das System verlassen?"), std::string::npos) << again;
  EXPECT_NE(again.find("Zeile 001 Größe"), std::string::npos) << "the menu behind the box\n" << again;
  // The background is drawn only for sizes that fit: the first 80 x 24 and the final one.
  EXPECT_EQ(backgroundWidths, (std::vector<int>{80, 80}));
}

TEST(SmallScreen, MenuWaitsWhileTheScreenIsTooSmallAndEndsWhenTheKeysDo) {
  const KeyEvent resize{Key::Resize}, down{Key::Down}, enter{Key::Enter};
  MenuView v = longList(5);
  Canvas shown(1, 1);
  // The first Down arrives while the screen is 6 columns wide and is ignored; only the second, at
  // 80 columns, moves the selection to 2.
  ResizingBackend b({{24, 80}, {24, 6}, {24, 80}}, {resize, down, resize, down, enter});
  Outcome o = runMenu(b, v, shown);
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.event, 48);
  EXPECT_EQ(v.selection, 2) << "the Down typed on the small screen did nothing";
  // The screen shrinks to 5 columns and no key is left, so the wait fails and runMenu returns ok
  // false.
  ResizingBackend gone({{24, 80}, {24, 5}}, {resize});
  EXPECT_FALSE(runMenu(gone, v, shown).ok);
}

TEST(Boxes, MessageWrapsToAtLeastOneColumn) {
  // At width 6, "Datei zur Zeit" breaks at each blank. Any width below 1 counts as 1, which cuts
  // "ab c" into single characters and drops the blank. An all-blank message gives no lines.
  EXPECT_EQ(wrapMessage("Datei zur Zeit", 6), (std::vector<std::string>{"Datei", "zur", "Zeit"}));
  for (int width : {1, 0, -1, -5})
    EXPECT_EQ(wrapMessage("ab c", width), (std::vector<std::string>{"a", "b", "c"})) << width;
  EXPECT_TRUE(wrapMessage("    ", 0).empty());
}

TEST(Boxes, DetailLineSeparatesFileOperationAndStatus) {
  auto text = [](std::string_view tail) {
    std::string t(70, ' ');
    t += tail;
    return t;
  };
  struct Case {
    std::string boxText;
    const char* shown;
  };
  // A status of "9" followed by byte 0x29 shows as "9/041", and 0x44 as "9/068"; other statuses
  // show as they stand. A blank file id and operation leave only the status. A tail with no
  // operation and no status, or no tail at all, gives just the file id or nothing.
  const Case cases[] = {
      {text("FX01 OPEN35"), "FX01 OPEN 35"},
      {text(std::string("FX01 OPEN9") + '\x29'), "FX01 OPEN 9/041"},
      {text(std::string("FT00 OPEN9") + '\x44'), "FT00 OPEN 9/068"},
      {text("FX00 REWR23"), "FX00 REWR 23"},
      {text("         23"), "23"},
      {text("PX99 "), "PX99"},
      {text(""), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(boxDetails(c.boxText), c.shown) << c.shown;
}

}  // namespace

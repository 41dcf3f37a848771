/*
 * Draws the menu window and message boxes onto a Canvas and runs their key loops against a
 * Backend. Each pass of runMenu or runBox first waits until the terminal is large enough, redraws
 * at the current size, shows the picture, reads one key and notes it in the transcript. For the
 * menu, draw also fixes the ListCursor's count and height and records a MenuLayout, which
 * MenuSession::onKey reads to map clicks back to list rows, key-bar keys and the value field. The
 * value field is an 8-character string whose fourth character also carries the sign of the number.
 * A box's answer is the character of the button chosen.
 */
#include "platform/screen/text_boxes.h"

#include <algorithm>

#include "records/file_status.h"
#include "records/screen_blocks.h"
#include "records/text.h"

namespace platform::screen {

namespace ev = records::screen_event;

// --- list cursor --------------------------------------------------------------------------------

void ListCursor::normalize() {
  // Afterwards height >= 1, selection lies in 0..count (0: nothing selected), top in 1..max(1,
  // count - height + 1), and a selected row lies inside the window; e.g. count 10, height 4,
  // selection 9, top 2 gives top 6.
  if (height < 1) height = 1;
  if (count <= 0) {
    count = 0;
    selection = 0;
    top = 1;
    return;
  }
  selection = std::clamp(selection, 0, count);
  top = std::clamp(top, 1, std::max(1, count - height + 1));
  if (selection > 0) {
    if (selection < top) top = selection;
    if (selection >= top + height) top = selection - height + 1;
  }
}

// The first move from no selection selects the top row shown, whatever the delta.
void ListCursor::move(int delta) {
  normalize();
  if (count <= 0) return;
  if (selection == 0)
    selection = top;  // the first move selects the first row shown
  else
    selection = std::clamp(selection + delta, 1, count);
  normalize();
}

void ListCursor::page(int direction) {
  normalize();
  if (count <= 0) return;
  if (selection == 0) selection = top;
  // Selection and window move by one page together; e.g. count 50, height 10, top 1, selection 3:
  // page(1) gives selection 13, top 11.
  selection = std::clamp(selection + direction * height, 1, count);
  top = std::clamp(top + direction * height, 1, std::max(1, count - height + 1));
  normalize();
}

void ListCursor::home() {
  normalize();
  if (count <= 0) return;
  selection = 1;
  normalize();
}

void ListCursor::end() {
  normalize();
  if (count <= 0) return;
  selection = count;
  normalize();
}

// Rows outside 1..count, checked against the current count, are ignored.
void ListCursor::pick(int row) {
  if (row < 1 || row > count) return;
  selection = row;
  normalize();
}

// --- value field --------------------------------------------------------------------------------

namespace {

// The digit and sign of the fourth character, which carries the sign of the first group.
std::pair<char, bool> signedDigit(char c) {
  // Digits are positive; 'p'..'y' and '}' are negative 0..9 and 0, 'J'..'R' negative 1..9; '{' and
  // 'A'..'I' positive 0 and 1..9; e.g. 'r' gives ('2', true).
  if (c >= '0' && c <= '9') return {c, false};
  if (c >= 'p' && c <= 'y') return {static_cast<char>('0' + (c - 'p')), true};
  if (c == '}') return {'0', true};
  if (c >= 'J' && c <= 'R') return {static_cast<char>('1' + (c - 'J')), true};
  if (c == '{') return {'0', false};
  if (c >= 'A' && c <= 'I') return {static_cast<char>('1' + (c - 'A')), false};
  // Any other character reads as '?', negative when its byte is above 0x3F.
  return {'?', static_cast<unsigned char>(c) > 0x3F};
}

// After typing, the fourth character is only ever a plain digit or 'p'..'y'.
char withSign(char digit, bool negative) {
  return negative ? static_cast<char>('p' + (digit - '0')) : digit;
}

bool isDigitChar(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Shorter values are filled with '0' and only the first 8 characters count; e.g. "001r0034" shows
// as "-0012 0034", with '?' for each non-digit.
std::string showValue(const std::string& v) {
  std::string s(8, '0');
  std::copy_n(v.begin(), std::min<std::size_t>(8, v.size()), s.begin());
  auto [d, negative] = signedDigit(s[3]);
  std::string out;
  out += negative ? '-' : '+';
  for (int i = 0; i < 3; ++i) out += isDigitChar(s[i]) ? s[i] : '?';
  out += d;
  out += ' ';
  for (int i = 4; i < 8; ++i) out += isDigitChar(s[i]) ? s[i] : '?';
  return out;
}

namespace {

// Column of value position p (0..7) in the shown form "+0012 0034".
int valueColumn(int p) { return p < 4 ? 1 + p : 2 + p; }

// Needs at least 8 characters (runMenu pads the value) and pos in 0..7; typing into position 3
// keeps the current sign.
void typeIntoValue(std::string& v, int pos, char digit) {
  if (pos == 3) {
    bool negative = signedDigit(v[3]).second;
    v[3] = withSign(digit, negative);
  } else {
    v[static_cast<std::size_t>(pos)] = digit;
  }
}

void setValueSign(std::string& v, bool negative) {
  // An unreadable fourth character becomes 0 with the new sign.
  char d = signedDigit(v[3]).first;
  if (d == '?') d = '0';
  v[3] = withSign(d, negative);
}

// --- menu window layout ---------------------------------------------------------------------------

constexpr int kListWidth = 40;

// Rebuilt by each draw, so onClick maps a click against the picture just shown.
struct MenuLayout {
  Rect list;                               // the rows of the list
  std::vector<std::pair<Rect, int>> keys;  // key bar: region and its event
  int valueRow = 0, valueCol = 0;
};

// Views the string's own characters as bytes, without copying.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Counts code points, not bytes, so "ä" or "▲" counts as one column.
int width(std::string_view utf8) { return static_cast<int>(decodeUtf8(utf8).size()); }

// Title bar, header rows and lock banner.
void drawHeader(Canvas& c, const MenuView& v) {
  // Row 0 is a reversed bar with the title at the left and the trimmed label ending at column C -
  // 2; rows 1 and 2 put date and right at fixed offsets from the right edge.
  const int C = c.cols();
  c.fillRow(0, 0, C, U' ', kReverse);
  c.putField(0, 1, bytes(v.titleLine), kReverse);
  std::string label = records::trim(v.programLabel, " ");
  c.putField(0, std::max(0, C - 1 - static_cast<int>(label.size())), bytes(label), kReverse);

  // Client, type, header text, date; entry text and right.
  int col = c.putText(1, 1, "Mandant ");
  col = c.putField(1, col, bytes(v.clientField));
  col = c.putText(1, col, "  ");
  col = c.putField(1, col, bytes(v.typeField));
  col = c.putText(1, col, "  ");
  c.putField(1, col, bytes(v.headerField), kBold);
  c.putText(1, C - 15, "Datum ");
  c.putField(1, C - 9, bytes(v.dateField));
  c.putField(2, 1, bytes(v.entryText));
  c.putText(2, C - 15, "Recht ");
  c.putField(2, C - 9, bytes(v.rightField));

  // The banner on row 3 is centred and drawn only when it is not all blanks.
  if (!records::trim(v.lockBanner, " ").empty())
    c.putField(3, std::max(0, (C - static_cast<int>(v.lockBanner.size())) / 2), bytes(v.lockBanner),
               kBold | kReverse);
}

// The list in a frame titled with the menu's title, between rows `frameTop` and `frameBottom`.
void drawList(Canvas& c, const MenuView& v, ListCursor& cursor, MenuLayout& lay, int frameTop,
              int frameBottom) {
  // 46 columns: the two frame lines, a selection marker and a space, 40 text columns and one
  // column for the scroll arrows.
  const int frameWidth = kListWidth + 6;
  const int frameLeft = std::max(0, (c.cols() - frameWidth) / 2);
  // Count and height come from the view and the terminal on every draw, so cursor moves work on
  // the current size; with 30 rows the frame spans rows 4 to 26, giving 21 list rows.
  cursor.count = static_cast<int>(v.rows.size());
  cursor.height = std::max(1, frameBottom - frameTop - 1);
  cursor.normalize();
  std::string title = records::trim(v.boxTitle, " ");
  c.frame({frameTop, frameLeft, frameBottom - frameTop + 1, frameWidth});
  if (!title.empty()) {
    int tw = static_cast<int>(title.size()) + 2;
    // The title is centred with a space on each side and cut to 42 bytes so it stays inside the
    // frame.
    int tc = frameLeft + std::max(1, (frameWidth - tw) / 2);
    c.putText(frameTop, tc, " ", kBold);
    c.putField(frameTop, tc + 1, bytes(title.substr(0, static_cast<std::size_t>(frameWidth - 4))), kBold);
    c.putText(frameTop, tc + 1 + std::min(static_cast<int>(title.size()), frameWidth - 4), " ", kBold);
  }
  lay.list = {frameTop + 1, frameLeft + 1, cursor.height, frameWidth - 2};
  for (int i = 0; i < cursor.height; ++i) {
    int rowNo = cursor.top + i;
    if (rowNo > cursor.count) break;
    bool selected = rowNo == cursor.selection;
    std::uint8_t attr = selected ? kReverse : kNormal;
    c.fillRow(lay.list.row + i, lay.list.col, lay.list.cols - 1, U' ', attr);
    if (selected) c.putText(lay.list.row + i, lay.list.col, ">", attr);
    // Each row is padded or cut to 40 bytes, so a longer entry never reaches the arrow column.
    std::string text = v.rows[static_cast<std::size_t>(rowNo - 1)];
    text.resize(kListWidth, ' ');
    c.putField(lay.list.row + i, lay.list.col + 2, bytes(text), attr);
  }
  const int right = frameLeft + frameWidth - 2;
  // The arrows show that rows are hidden above or below the window.
  if (cursor.top > 1) c.putText(frameTop + 1, right, "▲");
  if (cursor.top + cursor.height - 1 < cursor.count) c.putText(frameBottom - 1, right, "▼");
  // The counter sits right-aligned on the bottom frame line, e.g. " 3/57 ".
  std::string where = cursor.count == 0
      ? " keine Einträge "
      : " " + std::to_string(cursor.selection) + "/" + std::to_string(cursor.count) + " ";
  c.putText(frameBottom, frameLeft + frameWidth - 2 - width(where), where);
}

// Status, value and program on `row`.
void drawStatus(Canvas& c, const MenuView& v, MenuLayout& lay, int row, bool editing, int valuePos) {
  int col = c.putText(row, 1, "Status ");
  c.putField(row, col, bytes(v.statusField));
  // The value starts in column 36, after "Wert " at column 31; valueRow and valueCol record that
  // for clicks on the field.
  col = c.putText(row, 31, "Wert ");
  lay.valueRow = row;
  lay.valueCol = col;
  c.putText(row, col, showValue(v.value), editing ? kBold : kNormal);
  // While editing, the one cell of the position being typed into is reversed.
  if (editing) c.setAttr(row, col + valueColumn(valuePos), 1, kReverse);
  c.putField(row, c.cols() - 1 - static_cast<int>(v.programField.size()), bytes(v.programField));
}

// The function-key bar on the last row: the keys that have a caption.
void drawKeyBar(Canvas& c, const MenuView& v, MenuLayout& lay) {
  // Only F1 to F9 with a non-blank caption are drawn, each key reversed and two columns after the
  // previous one; the bar stops at the first that would not fit, e.g. "F3 Ende" needs 7 columns.
  const int barRow = c.rows() - 1;
  int col = 0;
  for (int k = 1; k <= 9; ++k) {
    std::string cap = records::trim(v.captions[static_cast<std::size_t>(k - 1)], " ");
    if (cap.empty()) continue;
    std::string key = "F" + std::to_string(k);
    int need = static_cast<int>(key.size() + 1 + cap.size());
    if (col + need > c.cols()) break;
    c.putText(barRow, col, key, kReverse);
    c.putField(barRow, col + static_cast<int>(key.size()) + 1, bytes(cap));
    lay.keys.push_back({{barRow, col, 1, need}, k});
    col += need + 2;
  }
}

Canvas draw(const MenuView& v, Size size, ListCursor& cursor, MenuLayout& lay, bool editing,
            int valuePos) {
  Canvas c(size.rows, size.cols);
  drawHeader(c, v);
  // The list frame runs from row 4 to four rows above the bottom, at least two rows apart; the
  // status line follows it and the key bar is the last row.
  const int frameTop = 4, frameBottom = std::max(frameTop + 2, c.rows() - 4);
  drawList(c, v, cursor, lay, frameTop, frameBottom);
  drawStatus(c, v, lay, frameBottom + 1, editing, valuePos);
  drawKeyBar(c, v, lay);
  return c;
}

}  // namespace

// Draws the same picture as runMenu, dropping the layout.
Canvas drawMenu(const MenuView& view, Size size, ListCursor& cursor, bool editingValue, int valuePos) {
  MenuLayout lay;
  return draw(view, size, cursor, lay, editingValue, valuePos);
}

bool fitsWindows(Size size) { return size.rows >= kMinimumSize.rows && size.cols >= kMinimumSize.cols; }

Canvas drawTooSmall(Size size) {
  Canvas c(size.rows, size.cols);
  int row = 0;
  for (const std::string& line : wrapMessage(kTooSmallText, size.cols)) c.putText(row++, 0, line);
  return c;
}

// While the terminal is below kMinimumSize, each key is noted and ignored and the size is read
// again; false only when keys run out.
bool waitForRoom(Backend& backend) {
  for (;;) {
    Size size = backend.size();
    if (fitsWindows(size)) return true;
    Canvas c = drawTooSmall(size);
    backend.show(c, c.whole());
    auto key = backend.readKey();
    if (!key) return false;
    backend.note("key " + keyName(*key) + " (Fenster zu klein)");
  }
}

namespace {

// The menu window between two events: the view, its list cursor and the value field being edited.
struct MenuSession {
  // A reference to the caller's view: typing changes its value directly.
  MenuView& v;
  ListCursor cur;
  bool editing = false;
  int pos = 0;  // the position in the value field being edited

  // The event that `key` gives, if any; moves the selection or edits the value otherwise.
  std::optional<int> onKey(const KeyEvent& key, const MenuLayout& lay) {
    // A keypad key that carries a digit types the digit while editing; otherwise it acts as its
    // cursor or editing key.
    if (editing && key.key != Key::Char && key.ch >= '0' && key.ch <= '9') {  // the keypad's digit
      onChar(key.ch);
      return std::nullopt;
    }
    switch (key.key) {
      case Key::Up: if (!editing) cur.move(-1); break;
      case Key::Down: if (!editing) cur.move(1); break;
      case Key::PageUp: if (!editing) cur.page(-1); break;
      case Key::PageDown: if (!editing) cur.page(1); break;
      case Key::Home: if (editing) pos = 0; else cur.home(); break;
      case Key::End: if (editing) pos = 7; else cur.end(); break;
      // The wheel moves the selection by three rows, even while editing.
      case Key::WheelUp: cur.move(-3); break;
      case Key::WheelDown: cur.move(3); break;
      case Key::Left: if (editing) pos = std::max(0, pos - 1); break;
      case Key::Right: if (editing) pos = std::min(7, pos + 1); break;
      case Key::Backspace: if (editing) pos = std::max(0, pos - 1); break;
      // Tab switches editing on or off and always starts again at the first position.
      case Key::Tab:
        editing = !editing;
        pos = 0;
        break;
      // Enter and Escape while editing only leave the field, without ending the loop.
      case Key::Enter:
        if (!editing) return ev::kSelect;
        editing = false;
        break;
      case Key::Escape:
        if (!editing) return ev::kEscape;
        editing = false;
        break;
      case Key::F: return ev::functionKey(key.number);
      // Of the shifted function keys only S-F7 and S-F8 give events.
      case Key::ShiftF:
        if (key.number == 7) return ev::kShiftF7;
        if (key.number == 8) return ev::kShiftF8;
        break;
      case Key::Click: case Key::DoubleClick: return onClick(key, lay);
      case Key::Char: onChar(key.ch); break;
      case Key::Resize: case Key::Insert: case Key::Delete: break;
    }
    return std::nullopt;
  }

  // A click on a list row (scripted: row `key.number`), a key of the bar or the value field.
  std::optional<int> onClick(const KeyEvent& key, const MenuLayout& lay) {
    std::optional<int> event;
    int row = 0;
    // A scripted click names the list row itself; a screen click is mapped through top, e.g. top
    // 11 and the third list line gives row 13.
    if (key.number > 0) {
      row = key.number;
    } else if (lay.list.contains(key.row, key.col)) {
      row = cur.top + (key.row - lay.list.row);
    } else {
      for (auto& [r, k] : lay.keys)
        if (r.contains(key.row, key.col)) event = k;
      // The ten columns of "+0012 0034" start editing at the first position.
      if (key.row == lay.valueRow && key.col >= lay.valueCol && key.col < lay.valueCol + 10) {
        editing = true;
        pos = 0;
      }
    }
    // Clicks on blank lines below the last entry select nothing; a double click on an entry also
    // gives the select event.
    if (row >= 1 && row <= cur.count) {
      cur.pick(row);
      if (key.key == Key::DoubleClick) event = ev::kSelect;
    }
    return event;
  }

  // A character typed into the value field: a digit, or '-' / '+' for the sign.
  void onChar(char32_t c) {
    if (!editing) return;
    char ch = static_cast<char>(c);
    // A digit advances the position, which stays on the last one; '-' flips the sign and '+' makes
    // it positive.
    if (c >= '0' && c <= '9') {
      typeIntoValue(v.value, pos, ch);
      pos = std::min(7, pos + 1);
    } else if (ch == '-') {
      setValueSign(v.value, !signedDigit(v.value[3]).second);
    } else if (ch == '+') {
      setValueSign(v.value, false);
    }
  }

  std::string state() const {
    char buf[64];
    // The transcript's state after a key, with both numbers as four zero-padded digits.
    std::snprintf(buf, sizeof buf, "sel %04d top %04d", cur.selection, cur.top);
    return buf;
  }
};

}  // namespace

Outcome runMenu(Backend& backend, MenuView& v, Canvas& shown) {
  MenuSession m{v, {static_cast<int>(v.rows.size()), v.selection, v.top, 1}};
  // Eight characters are needed, so that typing reaches positions 0 to 7 and the sign character
  // exists.
  v.value.resize(8, '0');
  for (;;) {
    if (!waitForRoom(backend)) return {false};
    MenuLayout lay;
    // The size is read on each pass, so a resize redraws the list and its layout before the next
    // key.
    shown = draw(v, backend.size(), m.cur, lay, m.editing, m.pos);
    backend.show(shown, shown.whole());
    auto key = backend.readKey();
    if (!key) return {false};
    std::optional<int> event = m.onKey(*key, lay);
    // Selection and top go back into the view after every key, even one that ends the menu.
    v.selection = m.cur.selection;
    v.top = m.cur.top;
    if (event) {
      backend.note("key " + keyName(*key));
      return {true, *event};
    }
    // Keys that do not end the menu are noted with the cursor state, and with the value while
    // editing or after Tab.
    backend.note("key " + keyName(*key) + " -> " + m.state() +
                 (m.editing || key->key == Key::Tab ? " value " + showValue(v.value) : ""));
  }
}

// --- boxes ------------------------------------------------------------------------------------------

namespace {

struct BoxStyle {
  const char* title;
  std::vector<std::pair<std::string, char>> buttons;  // label and answer
};

// The last button is also the answer to Escape; answers are 'J', 'N', 'W' and 'C'.
BoxStyle styleOf(BoxKind k) {
  switch (k) {
    case BoxKind::Question: return {"Frage", {{"Ja", 'J'}, {"Nein", 'N'}}};
    case BoxKind::ErrorOk: return {"Fehler", {{"OK", 'J'}}};
    case BoxKind::ErrorRetry: return {"Fehler", {{"Warten", 'W'}, {"Abbrechen", 'C'}}};
    case BoxKind::Information: return {"Information", {{"OK", 'J'}}};
    case BoxKind::Warning: return {"Warnung", {{"OK", 'J'}}};
  }
  return {"", {}};
}

// The two status bytes described through FileStatus, trimmed of blanks.
std::string statusText(std::uint8_t first, std::uint8_t second) {
  return records::trim(records::FileStatus{first, second}.describe(), " ");
}

}  // namespace

// Breaks at the last space within the width, or hard at the width when there is none; e.g. "ab
// cdef" at width 4 gives "ab" and "cdef". A width below 1 counts as 1, and lengths are bytes.
std::vector<std::string> wrapMessage(const std::string& message, int width) {
  const std::size_t w = static_cast<std::size_t>(std::max(1, width));
  std::vector<std::string> lines;
  std::string rest = records::trim(message, " ");
  while (!rest.empty()) {
    if (rest.size() <= w) {
      lines.push_back(rest);
      break;
    }
    std::size_t cut = rest.rfind(' ', w);
    if (cut == std::string::npos || cut == 0) cut = w;
    lines.push_back(records::trim(rest.substr(0, cut), " "));
    rest = records::trim(rest.substr(cut), " ");
  }
  return lines;
}

std::string boxDetails(const std::string& boxTextIn) {
  using B = records::BoxTextLayout;
  std::string t = boxTextIn;
  // Padding to 100 bytes keeps every field offset inside the string.
  t.resize(100, ' ');
  std::string out;
  // File, operation, status text and the spare part, each trimmed, joined with single spaces,
  // leaving out empty ones.
  for (const std::string& part :
       {records::trim(t.substr(B::MessageFile.offset, B::MessageFile.length), " "),
        records::trim(t.substr(B::MessageOperation.offset, B::MessageOperation.length), " "),
        statusText(static_cast<std::uint8_t>(t[B::MessageStatus.offset]),
                   static_cast<std::uint8_t>(t[B::MessageStatus.offset + 1])),
        records::trim(t.substr(B::Spare.offset), " ")}) {
    if (part.empty()) continue;
    if (!out.empty()) out += ' ';
    out += part;
  }
  return out;
}

namespace {

// A box as drawn: its frame and where each button lies, for clicks.
struct DrawnBox {
  Rect frame;
  std::vector<Rect> buttons;
};

// Draws the box of `style` with `boxText` (message, file id, operation, status) centred on `c`;
// the button in focus in reverse and marked.
DrawnBox drawBox(Canvas& c, const BoxStyle& style, const std::string& boxText, std::size_t focus) {
  // The box is 76 columns wide, or two less than the canvas when that is narrower (at least 3);
  // text is wrapped to two columns less on each side.
  const int w = std::max(3, std::min(c.cols() - 2, 76));
  std::vector<std::string> lines = wrapMessage(boxText.substr(0, records::BoxTextLayout::MessageLine.length), w - 4);
  std::string det = boxDetails(boxText);  // cp850 bytes, plus our own ASCII
  if (!det.empty()) lines.push_back(det);
  // Border, blank row, the lines, a blank row, the button row and border: five rows more than the
  // lines.
  const int h = static_cast<int>(lines.size()) + 5;
  DrawnBox box{{std::max(0, (c.rows() - h) / 2), std::max(0, (c.cols() - w) / 2), h, w}, {}};
  const Rect& r = box.frame;
  // The box area is cleared first so the background does not show through.
  c.clear(r);
  c.frame(r, style.title, kBold);
  for (std::size_t i = 0; i < lines.size(); ++i) c.putField(r.row + 2 + static_cast<int>(i), r.col + 2, bytes(lines[i]));
  int total = 0;
  // Each button takes its label plus 4 for "[ ]" and spaces, plus a 2-column gap; the row of
  // buttons is centred.
  for (auto& [label, a] : style.buttons) total += width(label) + 6;
  int col = r.col + std::max(1, (w - total) / 2);
  const int brow = r.row + h - 2;
  for (std::size_t i = 0; i < style.buttons.size(); ++i) {
    const std::string& label = style.buttons[i].first;
    std::string text = (i == focus ? ">" : "[") + std::string(" ") + label + " " + (i == focus ? "<" : "]");
    int end = c.putText(brow, col, text, i == focus ? kReverse : kNormal);
    box.buttons.push_back({brow, col, 1, end - col});
    col = end + 2;
  }
  return box;
}

// What `key` does in a box of `kind`: an answer (and the event it ends with), or a move of the focus.
std::optional<char> answerOf(BoxKind kind, const BoxStyle& style, const DrawnBox& box, const KeyEvent& key,
                             std::size_t& focus, int& event) {
  // Every answer ends with the select event except one given by Escape.
  event = ev::kSelect;
  switch (key.key) {
    case Key::Enter: return style.buttons[focus].second;
    case Key::Escape: event = ev::kEscape; return style.buttons.back().second;
    // Left and Up stop at the first button; Right, Down and Tab wrap round, e.g. two buttons with
    // focus 1 and Tab gives 0.
    case Key::Left: case Key::Up: if (focus > 0) --focus; return std::nullopt;
    case Key::Right: case Key::Down: case Key::Tab: focus = (focus + 1) % style.buttons.size(); return std::nullopt;
    case Key::Click: case Key::DoubleClick:
      // A click on a button answers at once, whatever has the focus.
      for (std::size_t i = 0; i < box.buttons.size(); ++i)
        if (box.buttons[i].contains(key.row, key.col)) return style.buttons[i].second;
      return std::nullopt;
    case Key::Char: {
      // Small ASCII letters count as capitals; 'A' answers a retry box with 'C', and a box with
      // one button also takes a space or 'O'.
      char32_t ch = key.ch >= 'a' && key.ch <= 'z' ? key.ch - 32 : key.ch;
      if (kind == BoxKind::Question && (ch == 'J' || ch == 'N')) return static_cast<char>(ch);
      if (kind == BoxKind::ErrorRetry && ch == 'W') return 'W';
      if (kind == BoxKind::ErrorRetry && ch == 'A') return 'C';
      if (style.buttons.size() == 1 && (ch == ' ' || ch == 'O')) return 'J';
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

}  // namespace

// The background is drawn afresh each pass at the current size and swapped for a blank canvas when
// its size differs; the focus carries over between passes.
Outcome runBox(Backend& backend, BoxKind kind, const std::string& boxTextIn,
               const std::function<Canvas(Size)>& background) {
  std::string boxText = boxTextIn;
  boxText.resize(100, ' ');
  BoxStyle style = styleOf(kind);
  std::size_t focus = 0;
  for (;;) {
    if (!waitForRoom(backend)) return {false};
    Size size = backend.size();
    Canvas c = background(size);
    if (c.rows() != size.rows || c.cols() != size.cols) c = Canvas(size.rows, size.cols);
    DrawnBox box = drawBox(c, style, boxText, focus);
    backend.show(c, box.frame);
    auto key = backend.readKey();
    if (!key) return {false};
    // answerOf sets it before every return, so no path reads it unset.
    int event;  // answerOf sets it
    std::optional<char> answer = answerOf(kind, style, box, *key, focus, event);
    // Every key is noted, whether it answers the box or not.
    backend.note("key " + keyName(*key));
    if (answer) return {true, event, *answer};
  }
}

}  // namespace platform::screen

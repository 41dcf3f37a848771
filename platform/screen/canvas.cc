/*
 * Draws into a Canvas, a row-major grid of cells that each hold a code point and an attribute
 * byte. Every write goes cell by cell through inside(), so anything off the grid is dropped rather
 * than wrapped. Text arrives as UTF-8 through putText or as code-page-850 bytes through putField,
 * and both turn control characters into '·'. rowText and picture turn cells back into UTF-8 with
 * trailing blanks removed.
 */
#include "platform/screen/canvas.h"

#include "records/cp850.h"

namespace platform::screen {

char32_t cp850Char(std::uint8_t b) {
  // Bytes 0x00 to 0x1F and 0x7F are the control characters; every other byte below 0x80 is ASCII
  // and maps to itself.
  if (b < 0x20 || b == 0x7F) return U'\u00B7';
  if (b < 0x80) return b;
  char32_t c = records::kCp850High[b - 0x80];
  return c == 0x00A0 ? U' ' : c;  // the no-break space shows as a blank
}

std::u32string decodeUtf8(std::string_view s) {
  std::u8string_view u(reinterpret_cast<const char8_t*>(s.data()), s.size());
  std::u32string out;
  for (std::size_t pos = 0; pos < u.size();) out += records::decodeUtf8(u, pos);
  return out;
}

std::string encodeUtf8(std::u32string_view s) {
  std::string out;
  for (char32_t cp : s) records::appendUtf8(out, cp);
  return out;
}

Canvas::Canvas(int rows, int cols)
    : rows_(rows < 1 ? 1 : rows), cols_(cols < 1 ? 1 : cols),
      cells_(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_)) {}

int Canvas::putText(int row, int col, std::string_view utf8, std::uint8_t attr) {
  for (char32_t c : decodeUtf8(utf8)) {
    if (c < 0x20 || c == 0x7F) c = U'\u00B7';
    if (inside(row, col)) cells_[index(row, col)] = {c, attr};
    // The column advances even past the edge, so the return value reflects the full text width.
    ++col;
  }
  return col;
}

int Canvas::putField(int row, int col, std::span<const std::uint8_t> cp850, std::uint8_t attr) {
  for (std::uint8_t b : cp850) {
    if (inside(row, col)) cells_[index(row, col)] = {cp850Char(b), attr};
    ++col;
  }
  return col;
}

void Canvas::fillRow(int row, int col, int count, char32_t ch, std::uint8_t attr) {
  for (int i = 0; i < count; ++i)
    if (inside(row, col + i)) cells_[index(row, col + i)] = {ch, attr};
}

void Canvas::setAttr(int row, int col, int count, std::uint8_t attr) {
  for (int i = 0; i < count; ++i)
    if (inside(row, col + i)) cells_[index(row, col + i)].attr = attr;
}

void Canvas::clear(Rect r) {
  for (int i = 0; i < r.rows; ++i) fillRow(r.row + i, r.col, r.cols, U' ');
}

void Canvas::frame(Rect r, std::string_view title, std::uint8_t attr) {
  if (r.rows < 2 || r.cols < 2) return;
  int bottom = r.row + r.rows - 1, right = r.col + r.cols - 1;
  fillRow(r.row, r.col + 1, r.cols - 2, U'─', attr);
  fillRow(bottom, r.col + 1, r.cols - 2, U'─', attr);
  for (int i = r.row + 1; i < bottom; ++i) {
    fillRow(i, r.col, 1, U'│', attr);
    fillRow(i, right, 1, U'│', attr);
  }
  fillRow(r.row, r.col, 1, U'┌', attr);
  fillRow(r.row, right, 1, U'┐', attr);
  fillRow(bottom, r.col, 1, U'└', attr);
  fillRow(bottom, right, 1, U'┘', attr);
  if (!title.empty()) {
    std::u32string t = decodeUtf8(title);
    int width = static_cast<int>(t.size()) + 2;
    // A title that does not fit between the corners with its two blanks is left out: cols 10
    // leaves 8, so a 7-character title (width 9) is dropped.
    if (width > r.cols - 2) return;
    // Centred on the whole width: cols 20 and title width 6 give r.col + 7.
    int col = r.col + (r.cols - width) / 2;
    putText(r.row, col, " " + std::string(title) + " ", attr | kBold);
  }
}

std::string Canvas::rowText(int row) const {
  std::u32string s;
  for (int c = 0; c < cols_; ++c) s += cells_[index(row, c)].ch;
  while (!s.empty() && s.back() == U' ') s.pop_back();
  return encodeUtf8(s);
}

std::string Canvas::picture(Rect r, std::string_view prefix) const {
  std::string out;
  for (int row = r.row; row < r.row + r.rows && row < rows_; ++row) {
    if (row < 0) continue;
    std::u32string s;
    for (int c = r.col; c < r.col + r.cols && c < cols_; ++c)
      if (c >= 0) s += cells_[index(row, c)].ch;
    while (!s.empty() && s.back() == U' ') s.pop_back();
    out += prefix;
    out += encodeUtf8(s);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += '\n';
  }
  return out;
}

}  // namespace platform::screen

// A picture of the screen: a grid of character cells with an attribute each. The windows of the
// screenset are drawn into a Canvas; the terminal back end paints it, the scripted back end writes
// it to the transcript as plain text. So both show exactly the same thing.
//
// Record text (code page 850) is put with putField: every byte becomes its character, a byte that
// is not printable becomes the placeholder '·', so no record byte ever reaches the terminal as a
// control sequence.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::screen {

enum Attr : std::uint8_t { kNormal = 0, kReverse = 1, kBold = 2 };

struct Rect {
  int row = 0, col = 0, rows = 0, cols = 0;
  bool contains(int r, int c) const { return r >= row && r < row + rows && c >= col && c < col + cols; }
};

class Canvas {
 public:
  Canvas(int rows, int cols);
  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // Each returns the column after the last cell written; text beyond the right edge is cut.
  int putText(int row, int col, std::string_view utf8, std::uint8_t attr = kNormal);
  int putField(int row, int col, std::span<const std::uint8_t> cp850, std::uint8_t attr = kNormal);
  void fillRow(int row, int col, int count, char32_t ch, std::uint8_t attr = kNormal);
  void setAttr(int row, int col, int count, std::uint8_t attr);
  void frame(Rect r, std::string_view title = {}, std::uint8_t attr = kNormal);  // single line
  void clear(Rect r);

  char32_t at(int row, int col) const { return cells_[index(row, col)].ch; }
  std::uint8_t attrAt(int row, int col) const { return cells_[index(row, col)].attr; }
  std::string rowText(int row) const;  // UTF-8, trailing blanks cut
  // The lines of `r` as UTF-8 text, trailing blanks cut, each prefixed with `prefix`.
  std::string picture(Rect r, std::string_view prefix = "| ") const;
  Rect whole() const { return {0, 0, rows_, cols_}; }

 private:
  struct Cell {
    char32_t ch = U' ';
    std::uint8_t attr = kNormal;
  };
  std::size_t index(int row, int col) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
           static_cast<std::size_t>(col);
  }
  bool inside(int row, int col) const { return row >= 0 && row < rows_ && col >= 0 && col < cols_; }
  int rows_, cols_;
  std::vector<Cell> cells_;
};

// The visible character of one code-page-850 byte ('·' for a control byte).
char32_t cp850Char(std::uint8_t b);
// Decodes UTF-8 into code points (malformed input gives U+FFFD).
std::u32string decodeUtf8(std::string_view s);
std::string encodeUtf8(std::u32string_view s);

}  // namespace platform::screen

// Print-job files (".kzf"): the job format of our print engine.
//
// A job is a text file in UTF-8 (a byte-order mark in front of it is skipped):
//
//   KZF 1
//   # a comment
//   page 210 297                       width and height of the page in millimetres
//   text 20 30 12 "Helvetica" "Mitgliederliste März"   x y size font text (x, y of the baseline)
//   line 20 35 190 35 0.5              x1 y1 x2 y2 pen width
//   rect 20 40 170 100 0.3             x y width height pen width
//   endpage
//   section "Übersicht" 1 2            a named range of pages, shown as a tab of the preview
//   end
//
// Numbers are decimal, at most two places after the point, 0 to 10000 (sizes 1 to 500). Texts are
// quoted, with \" and \\ as the only escapes (any other is refused, and the message names it).
// Every page ends with "endpage", the file with "end".
// `parseJob` checks everything and refuses a damaged or hostile file with a German message naming
// the line; limits keep a file from asking for unbounded memory, and the text of one page is
// bounded (characters weighed by the area of their size), so that drawing any page stays cheap.
// The whole job is bounded too: its texts, lines and frames are counted before anything is built,
// so that a job beyond the bound is refused at once. `loadJobFile` reads a file in blocks and
// never holds it whole: a job costs the memory of what it holds, about 100 bytes per item and
// its texts (a job at the bounds, 1,000,000 items, some 150 MB).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace print::job {

struct TextItem {
  double x = 0, y = 0, size = 0;
  std::string font;
  std::string text;  // UTF-8
};
struct LineItem {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, pen = 0;
};
struct RectItem {
  double x = 0, y = 0, width = 0, height = 0, pen = 0;
};
using Item = std::variant<TextItem, LineItem, RectItem>;

struct Page {
  double width = 0, height = 0;  // millimetres
  std::vector<Item> items;
};

struct Section {
  std::string title;
  int firstPage = 1, lastPage = 1;  // 1-based, inclusive
};

struct Job {
  std::vector<Page> pages;
  std::vector<Section> sections;
};

struct Limits {
  std::size_t maxBytes = 64u << 20;
  std::size_t maxLineLength = 4096;
  std::size_t maxPages = 10000;
  std::size_t maxItemsPerPage = 20000;
  std::size_t maxItems = 1'000'000;  // texts, lines and frames of the whole job
  std::size_t maxSections = 256;
  // The text of one page: the sum over its texts of characters times the square of the font size
  // (the area their glyphs cover), sizes below kMinWeighedSize counting as that. 40,000,000 allows
  // 100,000 characters up to 20 points, 7,700 at 72 points, or 160 at 500 points.
  double maxTextWeightPerPage = 40'000'000;
  static constexpr double kMinWeighedSize = 20;
};

struct ParseResult {
  // What failed: the file could not be opened or read (the error names the file), or what it
  // holds is not a job the engine takes.
  enum class Failure { None, Access, Content };

  bool ok = false;
  Job job;
  std::string error;  // German, e.g. "Zeile 7: Zahl außerhalb des erlaubten Bereichs"
  Failure failure = Failure::None;
};

ParseResult parseJob(std::string_view content, const Limits& limits = {});
// Reads a regular file; a folder or any other kind of file is refused with its own message.
ParseResult loadJobFile(const std::string& path, const Limits& limits = {});

// Characters of a UTF-8 text (code points).
std::size_t characterCount(std::string_view utf8);

// A file name or path as readable text: valid UTF-8 stays as it is, each byte that is not part of
// valid UTF-8 is read as Latin-1 (a name "M\xFCller" of an older system shows as "Müller"), and
// control characters show as U+FFFD, so that the text is one line of plain characters.
std::string readableName(std::string_view bytes);

// Writes a job back in the form parseJob reads; parseJob(formatJob(j)) gives j again.
std::string formatJob(const Job& job);
// The same text in pieces (the head, each page, the tail), handed to `out` one after the other, so
// that a large job is written out without its whole text in memory; false from `out` stops.
bool formatJob(const Job& job, const std::function<bool(std::string_view)>& out);

}  // namespace print::job

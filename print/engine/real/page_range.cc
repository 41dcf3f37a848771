/*
 * Parses page-range text such as "2-4,7" into 1-based spans and turns those spans into 0-based
 * page indices of a job. parsePageRange accepts numbers or ranges separated by commas, with blanks
 * or tabs around the numbers. pagesOf drops pages past the end and repeated pages, and keeps the
 * order in which pages were first seen.
 */
#include "print/engine/real/page_range.h"

#include <algorithm>

namespace print::engine {

namespace {

void skipBlanks(std::string_view s, std::size_t& i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
}

bool readNumber(std::string_view s, std::size_t& i, int* out) {
  skipBlanks(s, i);
  std::size_t start = i;
  long v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + (s[i] - '0');
    // Checked after each digit, so the value never grows past kMaxPageNumber before the cast.
    if (v > kMaxPageNumber) return false;
    ++i;
  }
  // A missing number or a zero is rejected.
  if (i == start || v < 1) return false;
  *out = static_cast<int>(v);
  skipBlanks(s, i);
  return true;
}

}  // namespace

bool parsePageRange(std::string_view text, std::vector<PageSpan>* spans) {
  std::vector<PageSpan> out;
  if (text.empty() || text.size() > kMaxPageRangeLength) return false;
  std::size_t i = 0;
  for (;;) {
    PageSpan span;
    if (!readNumber(text, i, &span.first)) return false;
    span.last = span.first;
    if (i < text.size() && text[i] == '-') {
      ++i;
      // A reversed range such as "4-2" is rejected.
      if (!readNumber(text, i, &span.last) || span.last < span.first) return false;
    }
    if (out.size() >= kMaxPageSpans) return false;
    out.push_back(span);
    if (i == text.size()) break;
    // A trailing comma fails on the next pass, because readNumber finds no digits.
    if (text[i] != ',') return false;
    ++i;
  }
  if (spans) *spans = std::move(out);
  return true;
}

std::vector<int> pagesOf(const std::vector<PageSpan>& spans, std::size_t pageCount) {
  std::vector<int> pages;
  std::vector<bool> taken(pageCount, false);
  for (const PageSpan& s : spans) {
    // Example: spans 2-4 and 3-5 with 4 pages give 1,2,3. Page 5 lies past the end and is dropped.
    for (int p = s.first; p <= s.last && static_cast<std::size_t>(p) <= pageCount; ++p) {
      if (taken[static_cast<std::size_t>(p - 1)]) continue;
      taken[static_cast<std::size_t>(p - 1)] = true;
      pages.push_back(p - 1);
    }
  }
  return pages;
}

}  // namespace print::engine

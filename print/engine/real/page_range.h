// Page ranges as users type them in the print dialog: "3", "2-4", "1,3,5-7" (blanks allowed
// around numbers, commas and dashes). Pages count from 1. A range is checked by its syntax alone
// (parsePageRange); pagesOf then picks the pages a job has, in the order given, each page once.
//
//   std::vector<PageSpan> spans;
//   if (parsePageRange("1, 3-4", &spans)) pages = pagesOf(spans, job.pages.size());
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace print::engine {

struct PageSpan {
  int first = 1;
  int last = 1;  // inclusive, >= first
};

constexpr std::size_t kMaxPageRangeLength = 255;
constexpr std::size_t kMaxPageSpans = 64;
constexpr int kMaxPageNumber = 65535;

// False for an empty text, an unknown character, a number out of 1..65535, a span whose end lies
// before its start, more than 64 spans, or a text longer than 255 bytes.
bool parsePageRange(std::string_view text, std::vector<PageSpan>* spans);

// The 0-based indexes of the pages that `spans` name within a job of `pageCount` pages.
std::vector<int> pagesOf(const std::vector<PageSpan>& spans, std::size_t pageCount);

}  // namespace print::engine

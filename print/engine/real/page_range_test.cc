// Page ranges: the text a user types for the pages to print.
#include <gtest/gtest.h>

#include "print/engine/real/page_range.h"

namespace print::engine {
namespace {

TEST(PageRange, PicksTheJobsPagesInTheOrderGivenEachOnce) {
  struct Case {
    const char* range;
    std::size_t pages;
    std::vector<int> picked;
  } cases[] = {
      {"1", 4, {0}},
      {"2-4", 4, {1, 2, 3}},
      {"3,1", 4, {2, 0}},
      {"2-3,2,3-4", 4, {1, 2, 3}},
      {"3-9", 4, {2, 3}},
      {"7-9", 4, {}},
      {"1-65535", 3, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    std::vector<PageSpan> spans;
    ASSERT_TRUE(parsePageRange(c.range, &spans)) << c.range;
    EXPECT_EQ(pagesOf(spans, c.pages), c.picked) << c.range;
  }
}

}  // namespace
}  // namespace print::engine

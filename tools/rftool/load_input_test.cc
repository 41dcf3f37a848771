// The input of a load: records held in memory up to their bound and in a work file beyond it, read
// back alike; and the lines they come from, a byte-order mark skipped before any bound.
#include "tools/rftool/load_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/scratch_folder.h"
#include "tools/rftool/input_lines.h"

namespace rfutil {
namespace {

std::vector<std::uint8_t> numbered(std::size_t i) {
  std::string s = std::to_string(i);
  s.resize(8, ' ');
  return {s.begin(), s.end()};
}

// Beyond its bound the records go to the work file; every record reads back the same from memory,
// from the file and from the part not yet written to it, in order and one by one, also once the
// memory is given back. Lines count on over comments and blank lines.
TEST(LoadInput, RecordsBeyondTheBoundWaitInTheWorkFileAndReadBackAlike) {
  const std::size_t n = 30000;
  test_support::ScratchFolder work("load-input");
  LoadInput in(8, std::size_t{200} << 10, work.path().string());
  for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(in.add(numbered(i).data(), static_cast<int>(i < 100 ? i + 1 : i + 5)));
  EXPECT_TRUE(in.spilled());
  EXPECT_LE(in.memoryHeld(), std::size_t{200} << 10);
  auto check = [&](const char* when) {
    std::size_t seen = 0;
    for (LoadInput::Cursor c(in); const std::uint8_t* r = c.next(); ++seen)
      ASSERT_EQ(std::vector<std::uint8_t>(r, r + 8), numbered(c.index())) << when;
    EXPECT_EQ(seen, n) << when;
    std::vector<std::uint8_t> one(8);
    for (std::size_t i : {std::size_t{0}, std::size_t{8191}, std::size_t{8192}, n / 2, n - 1}) {
      ASSERT_TRUE(in.read(i, one.data())) << when;
      EXPECT_EQ(one, numbered(i)) << when << " " << i;
    }
  };
  check("held");
  EXPECT_EQ(in.lineOf(0), 1);
  EXPECT_EQ(in.lineOf(99), 100);
  EXPECT_EQ(in.lineOf(100), 105);
  EXPECT_EQ(in.lineOf(n - 1), static_cast<int>(n + 4));
  ASSERT_TRUE(in.releaseMemory());
  EXPECT_EQ(in.memoryHeld(), 0u);
  check("released");
}

// A work folder that is missing refuses the first record beyond the bound, and says why.
TEST(LoadInput, AMissingWorkFolderIsSaid) {
  LoadInput in(8, 0, "/nonexistent/folder");
  EXPECT_FALSE(in.add(numbered(1).data(), 1));
  EXPECT_EQ(in.failure().first, platform::door::Why::Missing);
}

struct Lines {
  std::vector<std::string> lines;
  InputLines::Result end;
  int number;
};

Lines readLines(const std::string& text, std::size_t bound) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  // A pipe holds 64 KiB: enough for each case here.
  if (::write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) return {};
  ::close(fds[1]);
  Lines out;
  InputLines in(fds[0], bound);
  std::string_view line;
  while ((out.end = in.next(line)) == InputLines::Result::Line) out.lines.emplace_back(line);
  out.number = in.number();
  ::close(fds[0]);
  return out;
}

TEST(InputLines, AByteOrderMarkIsSkippedBeforeAnyBoundAndTheLinesReadAsTheyStand) {
  const std::string mark = "\xEF\xBB\xBF";
  using R = InputLines::Result;
  struct Case {
    std::string text;
    std::vector<std::string> lines;
    R end;
    int number;
  } cases[] = {
      {mark + "text:a\ntext:b\n", {"text:a", "text:b"}, R::End, 2},
      {"text:a\r\n\n# x\ntext:b", {"text:a\r", "", "# x", "text:b"}, R::End, 4},
      {mark, {}, R::End, 0},
      {"\xEF\xBB" "text:a\n", {"\xEF\xBB" "text:a"}, R::End, 1},  // no whole mark: read as it stands
      {"text:a\n" + mark + "text:b\n", {"text:a", mark + "text:b"}, R::End, 2},  // only at the start
      // At the bound a line passes, beyond it it is refused: with a mark as without one.
      {std::string(16, 'x') + "\n", {std::string(16, 'x')}, R::End, 1},
      {mark + std::string(16, 'x') + "\n", {std::string(16, 'x')}, R::End, 1},
      {std::string(17, 'x') + "\n", {}, R::TooLong, 1},
      {mark + std::string(17, 'x') + "\n", {}, R::TooLong, 1},
      {"text:a\n" + std::string(30000, 'x'), {"text:a"}, R::TooLong, 2},
  };
  for (const auto& c : cases) {
    Lines got = readLines(c.text, 16);
    EXPECT_EQ(got.lines, c.lines) << c.text.substr(0, 40);
    EXPECT_EQ(got.end, c.end) << c.text.substr(0, 40);
    EXPECT_EQ(got.number, c.number) << c.text.substr(0, 40);
  }
}

}  // namespace
}  // namespace rfutil

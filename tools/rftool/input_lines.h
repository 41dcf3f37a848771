// The lines of a load's input, read from a descriptor through a buffer. A UTF-8 byte-order mark
// (EF BB BF) at the very start is skipped before anything else, so the first line is read as it
// stands after it; a line longer than the bound is refused as soon as it passes it, and never
// held whole.
//
//   InputLines lines(fd, 4096);
//   std::string_view line;
//   while (lines.next(line) == InputLines::Result::Line) use(line, lines.number());
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rfutil {

class InputLines {
 public:
  enum class Result { Line, End, TooLong, Failed };

  InputLines(int fd, std::size_t bound) : fd_(fd), bound_(bound) {}

  // The next line, without its "\n", valid until the next call. TooLong: the line numbered
  // number() has more than the bound's bytes; Failed: a read failed (errno in error()).
  Result next(std::string_view& line);
  int number() const { return number_; }
  int error() const { return error_; }

 private:
  bool fill();

  int fd_;
  std::size_t bound_;
  std::string buffer_;
  std::size_t start_ = 0;  // of the next line in buffer_
  bool atEnd_ = false, started_ = false;
  int number_ = 0, error_ = 0;
};

}  // namespace rfutil

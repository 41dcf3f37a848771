#include "tools/rftool/input_lines.h"

#include <errno.h>

#include "platform/door/io.h"

namespace rfutil {

namespace {
constexpr std::size_t kReadBytes = std::size_t{1} << 16;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
}  // namespace

// Reads more into the buffer, dropping what was consumed; false at the end or on a failure.
bool InputLines::fill() {
  if (atEnd_) return false;
  buffer_.erase(0, start_);
  start_ = 0;
  std::size_t have = buffer_.size();
  buffer_.resize(have + kReadBytes);
  ssize_t n = platform::door::readSome(fd_, buffer_.data() + have, kReadBytes);
  buffer_.resize(have + (n > 0 ? static_cast<std::size_t>(n) : 0));
  if (n < 0) error_ = errno;
  if (n <= 0) atEnd_ = true;
  return n > 0;
}

InputLines::Result InputLines::next(std::string_view& line) {
  if (!started_) {
    started_ = true;
    while (buffer_.size() < kByteOrderMark.size() && fill()) {
    }
    if (std::string_view(buffer_).starts_with(kByteOrderMark)) start_ = kByteOrderMark.size();
  }
  std::size_t scanned = start_;
  for (;;) {
    std::size_t nl = buffer_.find('\n', scanned);
    std::size_t length = (nl == std::string::npos ? buffer_.size() : nl) - start_;
    if (length > bound_) {
      ++number_;
      return Result::TooLong;
    }
    if (nl != std::string::npos) {
      ++number_;
      line = std::string_view(buffer_).substr(start_, length);
      start_ = nl + 1;
      return Result::Line;
    }
    scanned = buffer_.size() - start_;  // the offset stays valid: fill moves the line to the front
    if (!fill()) {
      if (error_) return Result::Failed;
      if (buffer_.size() == start_) return Result::End;
      ++number_;  // a last line without "\n"
      line = std::string_view(buffer_).substr(start_);
      start_ = buffer_.size();
      return Result::Line;
    }
  }
}

}  // namespace rfutil

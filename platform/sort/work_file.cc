/*
 * Wraps an unnamed work file made through the door, written only by appending at its tracked size
 * and read at any offset. RunWriter gathers records in its buffer before writing them. RunReader
 * reads one run back a buffer at a time, counting down the records left.
 */
#include "platform/sort/work_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/door/io.h"
#include "platform/door/open.h"

namespace platform::sort {

namespace door = platform::door;

std::unique_ptr<WorkFile> WorkFile::create(const std::string& folder) {
  door::clearLastWhy();
  door::Fd fd;
  if (door::makeUnnamedFile(folder, fd) != door::Why::None) {
    // Leaves errno set for the caller's failWorkFile, using EIO when the door kept no error.
    errno = door::lastErrno() ? door::lastErrno() : EIO;
    return nullptr;
  }
  return std::unique_ptr<WorkFile>(new WorkFile(std::move(fd)));
}

bool WorkFile::write(const std::uint8_t* data, std::size_t n) {
  // Disk full, file too large, i/o error: errno says which.
  if (!door::writeAllAt(fd_.get(), data, n, static_cast<off_t>(size_))) return false;
  size_ += n;
  return true;
}

bool WorkFile::readAt(std::uint64_t offset, std::uint8_t* data, std::size_t n) const {
  return door::readAllAt(fd_.get(), data, n, static_cast<off_t>(offset));
}

bool WorkFile::clear() {
  if (::ftruncate(fd_.get(), 0) != 0) return false;
  size_ = 0;
  return true;
}

bool RunWriter::append(const std::uint8_t* data, std::size_t n) {
  if (buffer_.size() + n > buffer_.capacity() && !flush()) return false;
  // A piece larger than the whole buffer, after the flush above, goes straight to the file.
  if (n > buffer_.capacity()) return file_.write(data, n);
  buffer_.insert(buffer_.end(), data, data + n);
  return true;
}

bool RunWriter::flush() {
  bool ok = buffer_.empty() || file_.write(buffer_.data(), buffer_.size());
  buffer_.clear();
  return ok;
}

RunReader::RunReader(const WorkFile& file, std::uint64_t offset, std::uint64_t count,
                     std::size_t length, std::size_t bufferRecords)
    : file_(file), offset_(offset), left_(count), length_(length),
      buffer_(length * std::max<std::size_t>(1, bufferRecords)) {}

bool RunReader::fill() {
  // With 100 records left and room for 42, this reads 42 and leaves 58.
  std::size_t records = std::min<std::uint64_t>(left_, buffer_.size() / length_);
  std::size_t bytes = records * length_;
  pos_ = end_ = buffer_.data();
  // When the run is used up, the buffer is left empty and the call still succeeds.
  if (records == 0) return true;
  if (!file_.readAt(offset_, buffer_.data(), bytes)) return false;
  offset_ += bytes;
  left_ -= records;
  end_ = buffer_.data() + bytes;
  return true;
}

}  // namespace platform::sort

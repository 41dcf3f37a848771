// Private work files of the sort: one file of sorted runs, created beside the named work file.
//
// A work file is created with O_CREAT|O_EXCL|O_NOFOLLOW and mode 0600 under a name that no other
// sort can choose (the named work file's base name, the process id, a counter and a random part),
// so two sorts that share a folder never meet, and a link planted at a would-be name is never
// followed: the name is skipped and another one taken. The file stays open for the sort's whole
// life and is removed when the WorkFile is destroyed.
//
//   auto file = WorkFile::create("/tmp", "SRT1.DAT");
//   if (!file) ...                           // folder missing or not writable
//   RunWriter w(*file, 1 << 20);
//   w.append(record, length); ... w.flush();
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::sort {

class WorkFile {
 public:
  // nullptr when no file can be created in `folder`, with errno saying why. write, readAt and
  // clear leave errno set when they fail.
  static std::unique_ptr<WorkFile> create(const std::string& folder, const std::string& baseName);
  ~WorkFile();
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;

  bool write(const std::uint8_t* data, std::size_t n);  // at the end; false on any failure
  bool readAt(std::uint64_t offset, std::uint8_t* data, std::size_t n) const;
  bool clear();  // empties the file for reuse
  std::uint64_t size() const { return size_; }
  const std::string& path() const { return path_; }

 private:
  WorkFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
  std::uint64_t size_ = 0;
};

// Appends records to a work file through a buffer.
class RunWriter {
 public:
  RunWriter(WorkFile& file, std::size_t bufferBytes) : file_(file) { buffer_.reserve(bufferBytes); }
  bool append(const std::uint8_t* data, std::size_t n);
  bool flush();

 private:
  WorkFile& file_;
  std::vector<std::uint8_t> buffer_;
};

// Reads `count` records of `length` bytes from `offset` of a work file through a buffer.
class RunReader {
 public:
  RunReader(const WorkFile& file, std::uint64_t offset, std::uint64_t count, std::size_t length,
            std::size_t bufferRecords);
  // start() loads the first records, advance() moves to the next record; both false on a read
  // failure. current() is the record at hand, nullptr after the last.
  bool start() { return fill(); }
  bool advance() {
    pos_ += length_;
    return pos_ < end_ || fill();
  }
  const std::uint8_t* current() const { return pos_ < end_ ? pos_ : nullptr; }

 private:
  bool fill();
  const WorkFile& file_;
  std::uint64_t offset_, left_;
  std::size_t length_;
  std::vector<std::uint8_t> buffer_;
  const std::uint8_t* pos_ = nullptr;
  const std::uint8_t* end_ = nullptr;
};

namespace testing {
// The next work-file names use these suffixes, in order, before random ones.
void useWorkFileSuffixes(std::vector<std::string> suffixes);
}  // namespace testing

}  // namespace platform::sort

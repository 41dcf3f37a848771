#include "tools/rftool/load_input.h"

#include <errno.h>

#include <algorithm>
#include <cstring>

#include "platform/door/io.h"
#include "platform/door/open.h"

namespace rfutil {

namespace door = platform::door;

namespace {

constexpr std::size_t kLeastBuffer = std::size_t{64} << 10, kMostBuffer = std::size_t{1} << 20;

// The bytes of a buffer (and of a block of records in memory): an eighth of the bound, within
// 64 KiB and 1 MiB, whole records, at least one.
std::size_t bufferBytes(std::size_t recordLength, std::size_t bound) {
  std::size_t b = std::clamp(bound / 8, kLeastBuffer, kMostBuffer);
  return std::max<std::size_t>(1, b / recordLength) * recordLength;
}

}  // namespace

LoadInput::LoadInput(std::size_t recordLength, std::size_t memoryBound, std::function<std::string()> workFolder)
    : length_(recordLength), blockBytes_(bufferBytes(recordLength, memoryBound)), folderOf_(std::move(workFolder)) {
  // Room for the records besides the two buffers: the work file's and a cursor's.
  std::size_t room = memoryBound > 2 * blockBytes_ ? memoryBound - 2 * blockBytes_ : 0;
  inMemoryMax_ = room / blockBytes_ * (blockBytes_ / length_);
}

bool LoadInput::add(const std::uint8_t* record, int line) {
  if (count_ == 0 || lineOf(count_ - 1) + 1 != line) lines_.emplace_back(count_, line);
  if (inMemory_ < inMemoryMax_) {
    std::size_t perBlock = blockBytes_ / length_, at = inMemory_ % perBlock;
    if (at == 0) blocks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(blockBytes_));
    std::memcpy(blocks_.back().get() + at * length_, record, length_);
    ++inMemory_;
  } else {
    if (!makeFile()) return false;
    if (pending_.size() + length_ > blockBytes_ && !spill()) return false;
    pending_.insert(pending_.end(), record, record + length_);
  }
  ++count_;
  return true;
}

const std::string& LoadInput::workFolder() const {
  if (!folder_) folder_ = folderOf_ ? folderOf_() : std::string(".");
  return *folder_;
}

bool LoadInput::makeFile() {
  if (file_) return true;
  if (door::Why w = door::makeUnnamedFile(workFolder(), file_); w != door::Why::None) {
    why_ = w;
    errno_ = door::lastErrno();
    return false;
  }
  return true;
}

bool LoadInput::releaseMemory() {
  if (released_ || inMemory_ == 0) return true;
  if (!makeFile() || (!pending_.empty() && !spill())) return false;
  memoryAt_ = written_ * length_;
  const std::size_t perBlock = blockBytes_ / length_;
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    std::size_t n = std::min(perBlock, inMemory_ - b * perBlock);
    if (!door::writeAllAt(file_.get(), blocks_[b].get(), n * length_,
                          static_cast<off_t>(memoryAt_ + b * perBlock * length_))) {
      errno_ = errno;
      why_ = door::whyOfErrno(errno_);
      return false;
    }
  }
  blocks_.clear();
  blocks_.shrink_to_fit();
  released_ = true;
  return true;
}

long long LoadInput::fileOffset(std::size_t i) const {
  if (i < inMemory_) return released_ ? static_cast<long long>(memoryAt_ + i * length_) : -1;
  std::size_t f = i - inMemory_;
  return f < written_ ? static_cast<long long>(f * length_) : -1;
}

std::size_t LoadInput::runInFile(std::size_t i) const {
  return i < inMemory_ ? inMemory_ - i : inMemory_ + written_ - i;
}

bool LoadInput::spill() {
  off_t at = static_cast<off_t>(written_ * length_);
  if (!door::writeAllAt(file_.get(), pending_.data(), pending_.size(), at)) {
    errno_ = errno;
    why_ = door::whyOfErrno(errno_);
    return false;
  }
  written_ += pending_.size() / length_;
  pending_.clear();
  return true;
}

bool LoadInput::read(std::size_t i, std::uint8_t* out) const {
  if (i >= count_) return false;
  if (long long at = fileOffset(i); at >= 0) return door::readAllAt(file_.get(), out, length_, static_cast<off_t>(at));
  std::size_t perBlock = blockBytes_ / length_;
  if (i < inMemory_) std::memcpy(out, blocks_[i / perBlock].get() + (i % perBlock) * length_, length_);
  else std::memcpy(out, pending_.data() + (i - inMemory_ - written_) * length_, length_);
  return true;
}

int LoadInput::lineOf(std::size_t i) const {
  auto it = std::upper_bound(lines_.begin(), lines_.end(), i,
                             [](std::size_t v, const std::pair<std::size_t, int>& e) { return v < e.first; });
  if (it == lines_.begin()) return static_cast<int>(i + 1);
  --it;
  return it->second + static_cast<int>(i - it->first);
}

LoadInput::Cursor::Cursor(const LoadInput& in, std::size_t from) : in_(in), next_(from) {}

const std::uint8_t* LoadInput::Cursor::next() {
  if (failed_ || next_ >= in_.count_) return nullptr;
  std::size_t i = next_++;
  const std::size_t perBlock = in_.blockBytes_ / in_.length_;
  long long at = in_.fileOffset(i);
  if (at < 0 && i < in_.inMemory_) return in_.blocks_[i / perBlock].get() + (i % perBlock) * in_.length_;
  if (at < 0) return in_.pending_.data() + (i - in_.inMemory_ - in_.written_) * in_.length_;
  if (i < bufferFirst_ || i >= bufferFirst_ + bufferCount_) {
    bufferFirst_ = i;
    bufferCount_ = std::min(perBlock, in_.runInFile(i));
    buffer_.resize(bufferCount_ * in_.length_);
    if (!door::readAllAt(in_.file_.get(), buffer_.data(), buffer_.size(), static_cast<off_t>(at))) {
      failed_ = true;
      return nullptr;
    }
  }
  return buffer_.data() + (i - bufferFirst_) * in_.length_;
}

}  // namespace rfutil

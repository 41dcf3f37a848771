/*
 * Keeps a load's fixed-length records in index order. The first inMemoryMax_ go into in-memory
 * blocks of perBlock_ records, and later ones go into pending_, which is appended to an unnamed
 * work file one block at a time. held, fileOffset and runInFile map an index onto that layout, and
 * read and Cursor::next use them to fetch a record from memory or from the file. releaseMemory
 * appends the memory blocks after the file's records and notes where they start. lines_ keeps only
 * the breaks in line numbering, which lineOf searches.
 */
#include "tools/rftool/load_input.h"

#include <errno.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace rfutil {

namespace door = platform::door;

namespace {

constexpr std::size_t kLeastBuffer = std::size_t{64} << 10, kMostBuffer = std::size_t{1} << 20;

// The bytes of a buffer (and of a block of records in memory): an eighth of the bound, within
// 64 KiB and 1 MiB, whole records, at least one.
std::size_t bufferBytes(std::size_t recordLength, std::size_t bound) {
  // For 8-byte records and a 200 KiB bound, 25 KiB is raised to 64 KiB, giving 8192 records a
  // block.
  std::size_t b = std::clamp(bound / 8, kLeastBuffer, kMostBuffer);
  // A record longer than the clamped size still gets one record per block, so blockBytes_ can pass
  // 1 MiB.
  return std::max<std::size_t>(1, b / recordLength) * recordLength;
}

}  // namespace

LoadInput::LoadInput(std::size_t recordLength, std::size_t memoryBound, std::string workFolder)
    : length_(recordLength),
      blockBytes_(bufferBytes(recordLength, memoryBound)),
      perBlock_(blockBytes_ / recordLength),
      folder_(std::move(workFolder)) {
  // Room for the records besides the two buffers: the work file's and a cursor's.
  std::size_t room = memoryBound > 2 * blockBytes_ ? memoryBound - 2 * blockBytes_ : 0;
  // Whole blocks only: 200 KiB less two 64 KiB buffers leaves 72 KiB, one block of 8192 records.
  // Below two blocks, the room is zero and every record goes to the file.
  inMemoryMax_ = room / blockBytes_ * perBlock_;
}

bool LoadInput::add(const std::uint8_t* record, int line) {
  if (count_ == 0 || lastLine_ + 1 != line) lines_.emplace_back(count_, line);
  lastLine_ = line;
  if (inMemory_ < inMemoryMax_) {
    std::size_t at = inMemory_ % perBlock_;
    // Left uninitialized: only slots below inMemory_ are ever read.
    if (at == 0) blocks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(blockBytes_));
    std::memcpy(blocks_.back().get() + at * length_, record, length_);
    ++inMemory_;
  } else {
    // The file is made at the first record beyond memory, before anything is written to it.
    if (!makeFile()) return false;
    // pending_ is flushed before it would grow past one block.
    if (pending_.size() + length_ > blockBytes_ && !spill()) return false;
    pending_.insert(pending_.end(), record, record + length_);
  }
  ++count_;
  return true;
}

bool LoadInput::makeFile() {
  if (file_) return true;
  if ((file_ = platform::sort::WorkFile::create(folder_))) return true;
  why_ = door::lastWhy();
  errno_ = door::lastErrno();
  return false;
}

bool LoadInput::append(const std::uint8_t* data, std::size_t n) {
  if (file_->write(data, n)) return true;
  // errno is taken right after the failed write.
  errno_ = errno;
  why_ = door::whyOfErrno(errno_);
  return false;
}

bool LoadInput::spill() {
  if (!append(pending_.data(), pending_.size())) return false;
  written_ += pending_.size() / length_;
  pending_.clear();
  return true;
}

bool LoadInput::releaseMemory() {
  if (released_ || inMemory_ == 0) return true;
  // pending_ goes first, so the memory blocks land after every record the file part holds.
  if (!makeFile() || (!pending_.empty() && !spill())) return false;
  // After what an earlier try may have left.
  memoryAt_ = file_->size();
  for (std::size_t b = 0; b < blocks_.size(); ++b)
    if (!append(blocks_[b].get(), std::min(perBlock_, inMemory_ - b * perBlock_) * length_)) return false;
  blocks_.clear();
  blocks_.shrink_to_fit();
  released_ = true;
  return true;
}

const std::uint8_t* LoadInput::held(std::size_t i) const {
  // Once released, memory indexes resolve to the file at memoryAt_.
  if (i < inMemory_) return released_ ? nullptr : blocks_[i / perBlock_].get() + (i % perBlock_) * length_;
  std::size_t f = i - inMemory_;
  // File-part indexes below written_ are on disk; the rest still wait in pending_.
  return f < written_ ? nullptr : pending_.data() + (f - written_) * length_;
}

std::uint64_t LoadInput::fileOffset(std::size_t i) const {
  return i < inMemory_ ? memoryAt_ + std::uint64_t{i} * length_ : std::uint64_t{i - inMemory_} * length_;
}

std::size_t LoadInput::runInFile(std::size_t i) const {
  // Memory records run on to inMemory_, and file records to written_; pending_ records are not
  // counted, since they are not in the file.
  return i < inMemory_ ? inMemory_ - i : inMemory_ + written_ - i;
}

bool LoadInput::read(std::size_t i, std::uint8_t* out) const {
  if (i >= count_) return false;
  if (const std::uint8_t* r = held(i)) {
    std::memcpy(out, r, length_);
    return true;
  }
  return file_->readAt(fileOffset(i), out, length_);
}

int LoadInput::lineOf(std::size_t i) const {
  // upper_bound finds the first break after i, and the break before it is the one i belongs to.
  // lineOf(100) gives 105 + 0, and lineOf(29999) gives 105 + 29899 = 30004.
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
  if (const std::uint8_t* r = in_.held(i)) return r;
  // Refills only when i lies outside the buffer, taking up to a block of contiguous file records
  // from i, so sequential reads cost one file read per block.
  if (i < bufferFirst_ || i >= bufferFirst_ + bufferCount_) {
    bufferFirst_ = i;
    bufferCount_ = std::min(in_.perBlock_, in_.runInFile(i));
    buffer_.resize(bufferCount_ * in_.length_);
    if (!in_.file_->readAt(in_.fileOffset(i), buffer_.data(), buffer_.size())) {
      // Sticks: every later next returns null.
      failed_ = true;
      return nullptr;
    }
  }
  return buffer_.data() + (i - bufferFirst_) * in_.length_;
}

}  // namespace rfutil

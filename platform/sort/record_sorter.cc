/*
 * RecordSorter's work: add copies records into blocks of blockBytes_ until the budget would be
 * passed, and spill then sorts them through entries_ and appends them as one run to the work file.
 * endInput sorts in memory when nothing was spilled. Otherwise it spills the rest, frees the
 * blocks and merges groups of kMaxFanIn runs into the spare file until one Merger can take all
 * runs, and next then reads from that Merger. Every work-file failure and every call out of order
 * ends in fail, which drops all state.
 */
#include "platform/sort/record_sorter.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <new>
#include <span>

#include "platform/door/system_error.h"
#include "platform/sort/extsm.h"

namespace platform::sort {

namespace {
// Counts down one per block. failAllocation(3) lets two blocks be made, refuses the third with
// std::bad_alloc and leaves 0, after which every block is made again.
std::atomic<int> gFailAllocation{0};  // test hook: blocks to go before one that cannot be had

std::unique_ptr<std::uint8_t[]> newBlock(std::size_t bytes) {
  int n = gFailAllocation.load();
  while (n > 0 && !gFailAllocation.compare_exchange_weak(n, n - 1)) {
  }
  if (n == 1) throw std::bad_alloc();
  return std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
}
}  // namespace

namespace testing {
void failAllocation(int nth) { gFailAllocation.store(nth > 0 ? nth : 0); }
}  // namespace testing

// One held record in the sort: the first eight key bytes as a number, so that most comparisons
// need not touch the record, and its place in the input for equal keys.
struct RecordSorter::Entry {
  std::uint64_t prefix;
  const std::uint8_t* record;
  std::uint64_t sequence;
};

// Merges runs of one work file, smallest key first; on equal keys the earlier run first.
class RecordSorter::Merger {
 public:
  Merger(const RecordSorter& sorter, const WorkFile& file, std::span<const Run> runs,
         std::size_t bufferRecords)
      : sorter_(sorter) {
    readers_.reserve(runs.size());
    for (const Run& r : runs)
      readers_.emplace_back(file, r.offset, r.count, sorter.length_, bufferRecords);
  }

  bool start() {
    for (std::size_t i = 0; i < readers_.size(); ++i) {
      if (!readers_[i].start()) return false;
      if (readers_[i].current()) push(i);
    }
    return true;
  }

  // The next record, valid until the following call; nullptr at the end. `ok` false on a read
  // failure.
  const std::uint8_t* next(bool& ok) {
    // The reader whose record was returned last is advanced only now, so the caller's record stays
    // in an untouched buffer until it asks again. A run that has ended is not pushed back.
    if (last_ < readers_.size()) {
      if (!readers_[last_].advance()) {
        ok = false;
        return nullptr;
      }
      if (readers_[last_].current()) push(last_);
      last_ = kNone;
    }
    if (heap_.empty()) return nullptr;
    std::pop_heap(heap_.begin(), heap_.end(), later());
    last_ = heap_.back();
    heap_.pop_back();
    return readers_[last_].current();
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // Heap order: reader a's record comes after reader b's.
  struct Later {
    const Merger* m;
    bool operator()(std::size_t a, std::size_t b) const {
      int c = m->sorter_.compareKeys(m->readers_[a].current(), m->readers_[b].current());
      // Ties go to the lower reader index, which is the earlier run, because readers are built in
      // run order and runs are kept in spill order. That keeps equal keys in input order.
      return c > 0 || (c == 0 && a > b);
    }
  };
  Later later() const { return Later{this}; }
  void push(std::size_t i) {
    heap_.push_back(i);
    std::push_heap(heap_.begin(), heap_.end(), later());
  }

  const RecordSorter& sorter_;
  std::vector<RunReader> readers_;
  std::vector<std::size_t> heap_;
  std::size_t last_ = kNone;
};

RecordSorter::RecordSorter(std::size_t recordLength, files::KeyDef key, std::size_t memoryBudget,
                           std::string workFolder)
    : length_(recordLength),
      key_(std::move(key)),
      keyLength_(files::keyLength(key_)),
      budget_(memoryBudget),
      folder_(std::move(workFolder)) {
  assert(length_ > 0);
  for ([[maybe_unused]] const auto& c : key_) assert(std::size_t{c.offset} + c.length <= length_);
  // Blocks hold whole records and take at most a quarter of the budget and at most 1 MiB. Budget
  // 64 KiB and length 40 give 409 records in 16360 bytes. Budget 10 and length 100 give 0, which
  // is raised to one record.
  blockBytes_ = std::max(length_, std::min(kMaxIoBuffer, budget_ / 4) / length_ * length_);
}

RecordSorter::~RecordSorter() = default;

int RecordSorter::compareKeys(const std::uint8_t* a, const std::uint8_t* b) const {
  return files::compareKeys(a, b, key_);
}

std::uint64_t RecordSorter::keyPrefix(const std::uint8_t* record) const {
  std::uint64_t prefix = 0;
  int bytes = 0;
  for (const auto& c : key_)
    for (std::uint32_t i = 0; i < c.length && bytes < 8; ++i, ++bytes)
      prefix = (prefix << 8) | record[c.offset + i];
  if (bytes == 0) return 0;
  // The bytes are shifted to the top so that prefixes compare like the keys' first eight bytes: a
  // 3-byte key AA BB CC gives 0xAABBCC0000000000. For keys of at most eight bytes, equal prefixes
  // mean equal keys.
  return bytes < 8 ? prefix << (8 * (8 - bytes)) : prefix;
}

std::size_t RecordSorter::bufferRecords(std::size_t buffers) const {
  // Splits the budget among `buffers` I/O buffers, each capped at 1 MiB and holding at least one
  // record. Budget 4 KiB, 65 buffers and length 24 give 4096 / 65 = 63 bytes, which is 2 records.
  return std::max<std::size_t>(1, std::min(kMaxIoBuffer, budget_ / buffers) / length_);
}

bool RecordSorter::add(const std::uint8_t* record) {
  // After a failure or after endInput, fail marks the sorter failed and leaves failure() empty.
  if (failed_ || inputEnded_) return fail();
  std::size_t perBlock = blockBytes_ / length_;
  auto needed = [&] {
    // Counts the block a new record would open and the Entry that sortHeld will make for each held
    // record, so the spill comes before the budget is passed.
    std::size_t blocks = blocks_.size() + (held_ == blocks_.size() * perBlock ? 1 : 0);
    return blocks * blockBytes_ + (held_ + 1) * sizeof(Entry);
  };
  // The held_ > 0 test lets one record in however small the budget is: with 10 bytes, every add
  // after the first spills the single record held.
  if (held_ > 0 && needed() > budget_ && !spill()) return false;
  if (held_ == blocks_.size() * perBlock)
    blocks_.push_back(newBlock(blockBytes_));
  std::memcpy(blocks_[held_ / perBlock].get() + held_ % perBlock * length_, record, length_);
  ++held_;
  return true;
}

void RecordSorter::sortHeld() {
  std::size_t perBlock = blockBytes_ / length_;
  entries_.clear();
  entries_.reserve(held_);
  for (std::size_t i = 0; i < held_; ++i) {
    const std::uint8_t* r = blocks_[i / perBlock].get() + i % perBlock * length_;
    entries_.push_back({keyPrefix(r), r, i});
  }
  bool longKey = keyLength_ > 8;
  std::sort(entries_.begin(), entries_.end(), [&](const Entry& a, const Entry& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (longKey)
      if (int c = compareKeys(a.record, b.record)) return c < 0;
    // sequence is the position within this batch, which makes std::sort keep input order on equal
    // keys.
    return a.sequence < b.sequence;
  });
}

bool RecordSorter::spill() {
  if (!runsFile_ && !(runsFile_ = WorkFile::create(folder_))) return failWorkFile("angelegt");
  sortHeld();
  // Runs are appended one after another, each starting at the file's size before its write. A run
  // is recorded only once it has been written and flushed.
  Run run{runsFile_->size(), held_};
  RunWriter writer(*runsFile_, bufferRecords(8) * length_);
  for (const Entry& e : entries_)
    if (!writer.append(e.record, length_)) return failWorkFile("geschrieben");
  if (!writer.flush()) return failWorkFile("geschrieben");
  runs_.push_back(run);
  ++runsSpilled_;
  held_ = 0;
  entries_.clear();
  return true;
}

bool RecordSorter::mergePass() {
  if (!spareFile_ && !(spareFile_ = WorkFile::create(folder_))) return failWorkFile("angelegt");
  std::vector<Run> merged;
  std::size_t per = bufferRecords(kMaxFanIn + 1);
  // Groups are taken in order, so earlier runs stay first: 130 runs merge as groups of 64, 64 and
  // 2 into three runs.
  for (std::size_t first = 0; first < runs_.size(); first += kMaxFanIn) {
    std::span<const Run> group(runs_.data() + first, std::min(kMaxFanIn, runs_.size() - first));
    Merger m(*this, *runsFile_, group, per);
    RunWriter writer(*spareFile_, per * length_);
    Run out{spareFile_->size(), 0};
    if (!m.start()) return failWorkFile("gelesen");
    bool ok = true;
    while (const std::uint8_t* r = m.next(ok)) {
      if (!writer.append(r, length_)) return failWorkFile("geschrieben");
      ++out.count;
    }
    if (!ok) return failWorkFile("gelesen");
    if (!writer.flush()) return failWorkFile("geschrieben");
    merged.push_back(out);
  }
  runs_ = std::move(merged);
  std::swap(runsFile_, spareFile_);
  return spareFile_->clear() || failWorkFile("geschrieben");
}

bool RecordSorter::endInput() {
  if (failed_ || inputEnded_) return fail();
  inputEnded_ = true;
  if (runs_.empty()) {
    sortHeld();
    return true;
  }
  if (held_ > 0 && !spill()) return false;
  // Frees the record blocks before the merge buffers are taken, keeping memory near the budget.
  releaseMemory();
  while (runs_.size() > kMaxFanIn)
    if (!mergePass()) return false;
  merger_ = std::make_unique<Merger>(*this, *runsFile_, runs_, bufferRecords(runs_.size()));
  return merger_->start() || failWorkFile("gelesen");
}

const std::uint8_t* RecordSorter::next() {
  if (failed_) return nullptr;
  if (!inputEnded_) {
    fail();
    return nullptr;
  }
  if (merger_) {
    bool ok = true;
    const std::uint8_t* r = merger_->next(ok);
    if (!ok) failWorkFile("gelesen");
    return r;
  }
  return nextEntry_ < entries_.size() ? entries_[nextEntry_++].record : nullptr;
}

bool RecordSorter::fail() {
  failed_ = true;
  merger_.reset();
  runsFile_.reset();
  spareFile_.reset();
  runs_.clear();
  releaseMemory();
  return false;
}

// "Arbeitsordner /w: nicht vorhanden", "Arbeitsdatei in /w nicht geschrieben: Datenträger voll".
bool RecordSorter::failWorkFile(const char* what) {
  int err = errno;
  if (failure_.empty()) {
    // Only the first failure text is kept. ENOENT and ENOTDIR blame the folder itself; any other
    // error blames the work file.
    if (err == ENOENT || err == ENOTDIR)
      failure_ = "Arbeitsordner " + folder_ + ": " + door::systemErrorText(err);
    else
      failure_ = "Arbeitsdatei in " + folder_ + " nicht " + what + ": " + door::systemErrorText(err);
  }
  return fail();
}

void RecordSorter::releaseMemory() {
  // Swapping with empty vectors gives back their capacity, which clear would keep.
  std::vector<std::unique_ptr<std::uint8_t[]>>().swap(blocks_);
  std::vector<Entry>().swap(entries_);
  held_ = 0;
}

}  // namespace platform::sort

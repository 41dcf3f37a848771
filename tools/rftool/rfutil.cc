#include "tools/rftool/rfutil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <new>

#include "platform/door/open.h"
#include "platform/door/why.h"
#include "platform/files/file_names.h"
#include "platform/files/memory_settings.h"
#include "platform/runtime/interrupts.h"
#include "platform/sort/extsm.h"
#include "platform/sort/record_sorter.h"
#include "records/cp850.h"
#include "records/text.h"

namespace rfutil {

namespace fh = platform::files;
namespace door = platform::door;

FileStatus createFile(const std::string& name, std::uint16_t recordLength, const KeyDefs& keys, std::string* reason) {
  auto block = fh::buildKeyDefinitionBlock(keys);
  Bytes area(recordLength, ' ');
  auto fcb = fh::indexedFile(name, area, block.data());
  fcb.FCBLockMode = fh::LOCK_EXCLUSIVE;
  fh::EXTFH(fh::FH_OPEN_OUTPUT, fcb);
  if (fcb.FCBStatus == records::kStatusOk) fh::EXTFH(fh::FH_CLOSE, fcb);
  if (fcb.FCBStatus != records::kStatusOk && reason) *reason = statusReason(fcb.FCBStatus, name);
  return fcb.FCBStatus;
}

CreateOutcome createNewFile(const std::string& name, std::uint16_t recordLength, const KeyDefs& keys) {
  CreateOutcome out;
  const std::string path = fh::resolveFileName(name);
  door::Fd folder;
  struct stat st {};
  if ((out.why = door::openFolder(door::folderOf(path), folder)) != door::Why::None) return out;
  door::Why w = door::lookAtAt(folder.get(), door::baseOf(path), st);
  if (w == door::Why::None) out.existed = true;
  else if (w != door::Why::Missing) out.why = w;
  if (w != door::Why::Missing) return out;
  out.status = createFile(name, recordLength, keys, &out.reason);
  return out;
}

FileStatus loadRecords(const std::string& name, const std::vector<Bytes>& records, std::size_t* written) {
  if (written) *written = 0;
  fh::StoredAttributes attrs;
  if (auto st = fh::readStoredAttributes(name, attrs); st != records::kStatusOk) return st;
  auto block = fh::buildKeyDefinitionBlock(attrs.keys);
  Bytes area(attrs.recordLength, ' ');
  auto fcb = fh::indexedFile(name, area, block.data());
  fcb.FCBLockMode = fh::LOCK_SHARED;
  fh::EXTFH(fh::FH_OPEN_I_O, fcb);
  if (fcb.FCBStatus != records::kStatusOk) return fcb.FCBStatus;
  FileStatus result = records::kStatusOk;
  for (const auto& r : records) {
    std::fill(area.begin(), area.end(), ' ');
    std::copy_n(r.begin(), std::min(r.size(), area.size()), area.begin());
    fh::EXTFH(fh::FH_WRITE, fcb);
    if (fcb.FCBStatus != records::kStatusOk) {
      result = fcb.FCBStatus;
      break;
    }
    if (written) ++*written;
  }
  fh::EXTFH(fh::FH_CLOSE, fcb);
  if (result == records::kStatusOk) result = fcb.FCBStatus;
  return result;
}

namespace {

// Keeps the file held by this process while it lives (see platform::files::holdFile).
class Hold {
 public:
  explicit Hold(const std::string& name) : name_(name), status_(fh::holdFile(name)), reason_(statusReason(status_, name)) {}
  ~Hold() {
    if (status_ == records::kStatusOk) fh::releaseFile(name_);
  }
  FileStatus status() const { return status_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string name_;
  FileStatus status_;
  std::string reason_;
};

constexpr std::size_t kProgressStep = 4096;

// A file with records is built anew with them when it holds at most this many times the records
// given: a record of an output build costs some 15 microseconds, one written on its own (and
// synced) some milliseconds.
constexpr std::size_t kRebuildFactor = 100;

// Whether a file built anew in place of `name` keeps its owner and its group: only root and the
// owner can give it its owner, and only root and a member of its group its group. Anyone else
// writes into the file as it stands, so that a load never makes a file his nor takes its group.
bool keepsOwnerAndGroup(const std::string& name) {
  struct stat st {};
  if (door::lookAt(fh::resolveFileName(name), st) != door::Why::None) return false;
  return (::geteuid() == 0 || st.st_uid == ::geteuid()) && door::mayGiveGroup(st.st_gid);
}

// The failure of a handler call on `name`: its status, and its reason asked at once.
void noteFailure(LoadOutcome& out, FileStatus st, const std::string& name) {
  out.status = st;
  out.reason = statusReason(st, name);
  if (door::lastErrno() == ENOMEM) out.noMemory = true;
}

// Asks for an interrupt, and keeps the first one.
struct Watch {
  const std::function<int()>& interrupted;
  LoadOutcome& out;
  bool stop() {
    if (interrupted && out.signal == 0) out.signal = interrupted();
    return out.signal != 0;
  }
};

void inputFailed(const LoadInput& in, LoadOutcome& out) {
  auto [why, err] = in.failure();
  out.status = records::kStatusIoError;
  out.reason = "Arbeitsdatei in " + in.workFolder() + ": " +
               (why == door::Why::None ? door::reasonText(door::Why::Failed, err ? err : EIO) : door::reasonText(why, err));
}

// An entry of the sort of a key's hashes: the hash, then the record's number, each 8 bytes
// big-endian.
constexpr std::size_t kHashEntry = 16;
void putNumber(std::uint8_t* at, std::uint64_t v) {
  for (int i = 7; i >= 0; --i, v >>= 8) at[i] = static_cast<std::uint8_t>(v);
}
std::uint64_t getNumber(const std::uint8_t* at) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | at[i];
  return v;
}

bool sortFailed(const platform::sort::RecordSorter& s, LoadOutcome& out) {
  out.status = records::kStatusIoError;
  out.reason = s.failure();
  return false;
}

// Every record's hash of `key` with the record's number, sorted by `sorter`. False after a
// failure or an interrupt (in `out`).
bool sortKeyHashes(const LoadInput& in, const KeyDef& key, platform::sort::RecordSorter& sorter, Watch& watch,
                   LoadOutcome& out) {
  std::uint8_t entry[kHashEntry];
  LoadInput::Cursor c(in);
  for (const std::uint8_t* r; (r = c.next());) {
    if (c.index() % kProgressStep == 0 && watch.stop()) return false;
    putNumber(entry, fh::keyHash({r, in.recordLength()}, key));
    putNumber(entry + 8, c.index());
    if (!sorter.add(entry)) return sortFailed(sorter, out);
  }
  if (c.failed()) {
    inputFailed(in, out);
    return false;
  }
  if (!sorter.endInput()) return sortFailed(sorter, out);
  return true;
}

// The records `run` (of equal hashes of key `k`, in input order): the first later one whose key an
// earlier one has, unless `out` holds an earlier record already. False when a record cannot be read.
bool settleRun(const LoadInput& in, const std::vector<std::size_t>& run, const KeyDefs& keys, std::size_t k,
               Bytes& a, Bytes& b, LoadOutcome& out) {
  for (std::size_t x = 1; x < run.size() && (!out.record || run[x] < *out.record); ++x) {
    if (!in.read(run[x], a.data())) return false;
    for (std::size_t y = 0; y < x; ++y) {
      if (!in.read(run[y], b.data())) return false;
      if (fh::compareKeys(a.data(), b.data(), keys[k]) != 0) continue;
      out.record = run[x];
      out.sameKeyAs = run[y];
      out.keyNumber = static_cast<int>(k);
      return true;
    }
  }
  return true;
}

// The sorted hashes of key `k`, in runs of equal ones (records of equal hashes come in input
// order), each run settled. False after a failure (in `out`).
bool settleRuns(const LoadInput& in, platform::sort::RecordSorter& sorter, const KeyDefs& keys, std::size_t k,
                Bytes& a, Bytes& b, LoadOutcome& out) {
  std::vector<std::size_t> run;
  std::uint64_t runHash = 0;
  bool readable = true;
  for (const std::uint8_t* e; readable && (e = sorter.next());) {
    if (run.empty() || getNumber(e) != runHash) {
      readable = run.size() < 2 || settleRun(in, run, keys, k, a, b, out);
      run.clear();
      runHash = getNumber(e);
    }
    run.push_back(getNumber(e + 8));
  }
  if (sorter.failed()) return sortFailed(sorter, out);
  if (!readable || (run.size() > 1 && !settleRun(in, run, keys, k, a, b, out))) {
    inputFailed(in, out);
    return false;
  }
  return true;
}

// The first record (in input order) whose key, any key, an earlier one has. Each key's hashes are
// sorted with their records' numbers (within `budget`, the sort's work files beyond it), and the
// records of equal hashes compared. False when the check could not be finished (a failure or an
// interrupt, in `out`).
bool findSharedKey(const LoadInput& in, const KeyDefs& keys, std::size_t budget, Watch& watch, LoadOutcome& out) {
  Bytes a(in.recordLength()), b(in.recordLength());
  for (std::size_t k = 0; k < keys.size() && in.size() > 1; ++k) {
    platform::sort::RecordSorter sorter(kHashEntry, {{0, 8}}, budget, in.workFolder());
    if (!sortKeyHashes(in, keys[k], sorter, watch, out) || !settleRuns(in, sorter, keys, k, a, b, out)) return false;
  }
  return true;
}

// Closes an input open; one that the close could not end is dropped (it has nothing to lose).
void closeInput(fh::FileControlBlock& fcb) {
  fh::EXTFH(fh::FH_CLOSE, fcb);
  if (fcb.FCBOpenMode != fh::OPEN_CLOSED) fcb.abandon();
}

// What the file, open for input, has of a record: nothing of its keys, the record itself (its
// prime key with the same bytes), or a key of it (`key`: which). A read that fails otherwise
// leaves its status in FCBStatus. `primeOnly`: only the prime key is looked up.
enum class InFile { No, Same, Key };
InFile lookUp(fh::FileControlBlock& fcb, Bytes& area, const std::uint8_t* record, const KeyDefs& keys,
              bool primeOnly, int& key) {
  InFile found = InFile::No;
  for (std::size_t k = 0; k < (primeOnly ? 1 : keys.size()) && found == InFile::No &&
                          fcb.FCBStatus == records::kStatusOk;
       ++k) {
    std::copy_n(record, area.size(), area.begin());
    fcb.FCBKeyId = static_cast<std::uint16_t>(k);
    fh::EXTFH(fh::FH_READ_KEY, fcb);
    if (fcb.FCBStatus == records::kStatusOk) {
      key = static_cast<int>(k);
      found = k == 0 && std::equal(area.begin(), area.end(), record) ? InFile::Same : InFile::Key;
    } else if (records::isNoRecord(fcb.FCBStatus)) {
      fcb.FCBStatus = records::kStatusOk;
    }
  }
  fcb.FCBKeyId = 0;
  return found;
}

// Every record looked up in the file: one that stands there already is marked in `present`, one
// whose key the file has refuses the load. False when the load cannot go on (in `out`).
bool lookUpAll(const std::string& name, fh::FileControlBlock& fcb, Bytes& area, const LoadInput& in,
               const KeyDefs& keys, bool primeOnly, std::vector<bool>& present, const LoadProgress& progress,
               Watch& watch, LoadOutcome& out) {
  out.stage = LoadOutcome::Stage::Check;
  fcb.FCBLockMode = fh::LOCK_SHARED;
  fh::EXTFH(fh::FH_OPEN_INPUT, fcb);
  if (fcb.FCBStatus != records::kStatusOk) {
    noteFailure(out, fcb.FCBStatus, name);
    return false;
  }
  present.assign(in.size(), false);
  LoadInput::Cursor c(in);
  for (const std::uint8_t* r; !out.record && (r = c.next());) {
    if (watch.stop()) break;
    int k = -1;
    InFile f = lookUp(fcb, area, r, keys, primeOnly, k);
    if (f == InFile::Same) {
      present[c.index()] = true;
      ++out.present;
    } else if (f == InFile::Key) {
      out.record = c.index();
      out.status = records::kStatusDuplicate;
      out.keyInFile = true;
      out.keyNumber = k;
    } else if (fcb.FCBStatus != records::kStatusOk) {
      out.record = c.index();
      noteFailure(out, fcb.FCBStatus, name);
    }
    if (progress && (c.index() + 1) % kProgressStep == 0) progress(c.index() + 1, in.size(), false);
  }
  closeInput(fcb);
  if (c.failed()) inputFailed(in, out);
  return !out.record && !out.signal && out.status == records::kStatusOk;
}

// The number of records that the file holds, read through its data view; false after a failure
// or an interrupt (in `out`).
bool countRecords(const std::string& name, Bytes& area, std::size_t& count, Watch& watch, LoadOutcome& out) {
  count = 0;
  auto view = fh::dataView(name, area);
  view.FCBLockMode = fh::LOCK_SHARED;
  fh::EXTFH(fh::FH_OPEN_INPUT, view);
  if (view.FCBStatus != records::kStatusOk) {
    noteFailure(out, view.FCBStatus, name);
    return false;
  }
  for (fh::EXTFH(fh::FH_READ_NEXT, view); view.FCBStatus == records::kStatusOk; fh::EXTFH(fh::FH_READ_NEXT, view))
    if (++count % kProgressStep == 0 && watch.stop()) break;
  if (!records::isAtEnd(view.FCBStatus) && !out.signal) noteFailure(out, view.FCBStatus, name);
  closeInput(view);
  return out.ok();
}

// The record given that `area` holds (the later of two that share a key, as a failed close leaves
// it), or none.
std::optional<std::size_t> recordIn(const LoadInput& in, const Bytes& area) {
  LoadInput::Cursor c(in);
  std::optional<std::size_t> found;
  for (const std::uint8_t* r; (r = c.next());)
    if (std::equal(area.begin(), area.end(), r)) found = c.index();
  return found;
}

// The first record given before `j` that shares a key with it, and which key.
void earlierWithKey(const LoadInput& in, std::size_t j, const KeyDefs& keys, LoadOutcome& out) {
  Bytes later(in.recordLength());
  if (!in.read(j, later.data())) return;
  LoadInput::Cursor c(in);
  for (const std::uint8_t* r; (r = c.next()) && c.index() < j;)
    for (std::size_t k = 0; k < keys.size(); ++k)
      if (fh::compareKeys(r, later.data(), keys[k]) == 0) {
        out.sameKeyAs = c.index();
        out.keyNumber = static_cast<int>(k);
        return;
      }
}

// The records that an output build wrote, told to `progress` every kProgressStep.
struct BuildProgress {
  const LoadProgress& progress;
  std::size_t total;
  std::size_t done = 0;
  void tick() {
    if (progress && ++done % kProgressStep == 0) progress(done, total, false);
  }
};

// The file's records, read through its data view in their stored order, written into its output
// build `fcb`. False after a failure or an interrupt (in `out`).
bool copyOldRecords(const std::string& name, fh::FileControlBlock& fcb, Bytes& area, BuildProgress& written,
                    Watch& watch, LoadOutcome& out) {
  // The file is held by this process, so its data view opens beside the output build.
  Bytes oldArea(area.size());
  auto view = fh::dataView(name, oldArea);
  view.FCBLockMode = fh::LOCK_SHARED;
  fh::EXTFH(fh::FH_OPEN_INPUT, view);
  bool ok = view.FCBStatus == records::kStatusOk;
  if (!ok) noteFailure(out, view.FCBStatus, name);
  for (fh::EXTFH(fh::FH_READ_NEXT, view); ok && view.FCBStatus == records::kStatusOk && !watch.stop();
       fh::EXTFH(fh::FH_READ_NEXT, view)) {
    std::copy(oldArea.begin(), oldArea.end(), area.begin());
    fh::EXTFH(fh::FH_WRITE, fcb);
    if (fcb.FCBStatus != records::kStatusOk) {
      noteFailure(out, fcb.FCBStatus, name);
      ok = false;
    }
    written.tick();
  }
  if (ok && !out.signal && !records::isAtEnd(view.FCBStatus)) noteFailure(out, view.FCBStatus, name);
  closeInput(view);
  return out.ok();
}

// The records given that the file does not hold yet, written into its output build `fcb`.
void writeNewRecords(const std::string& name, fh::FileControlBlock& fcb, Bytes& area, const LoadInput& in,
                     const std::vector<bool>& present, BuildProgress& written, Watch& watch, LoadOutcome& out) {
  LoadInput::Cursor c(in);
  for (const std::uint8_t* r; (r = c.next());) {
    if (watch.stop()) break;
    if (!present.empty() && present[c.index()]) continue;
    std::copy_n(r, area.size(), area.begin());
    fh::EXTFH(fh::FH_WRITE, fcb);
    if (fcb.FCBStatus != records::kStatusOk) {
      noteFailure(out, fcb.FCBStatus, name);
      if (!out.noMemory) out.record = c.index();
      break;
    }
    written.tick();
  }
  if (c.failed()) inputFailed(in, out);
}

// The close of the output build, which replaces the file; true when it did. A close that failed
// drops the build; a duplicate that the indexes made at the close found is the later record, the
// one that the record area holds.
bool closeBuild(const std::string& name, fh::FileControlBlock& fcb, Bytes& area, LoadInput& in,
                const BuildProgress& written, LoadOutcome& out) {
  if (written.progress) written.progress(written.total, written.total, true);
  // The indexes that the close makes want the memory that the records given held.
  if (in.memoryHeld() >= platform::sort::kLeastShare) in.releaseMemory();
  out.stage = LoadOutcome::Stage::Close;
  fh::EXTFH(fh::FH_CLOSE, fcb);
  if (fcb.FCBStatus == records::kStatusOk) {
    out.written = in.size();
    return true;
  }
  noteFailure(out, fcb.FCBStatus, name);
  fcb.abandon();
  if (out.status == records::kStatusDuplicate) out.record = recordIn(in, area);
  return false;
}

// A duplicate of the records given: with an earlier one of them, else with one of the file's
// `old` records (the file opened for input through `fcb` to find which key).
void explainDuplicate(fh::FileControlBlock& fcb, Bytes& area, std::size_t old, const KeyDefs& keys,
                      const LoadInput& in, LoadOutcome& out) {
  if (out.status != records::kStatusDuplicate || !out.record) return;
  earlierWithKey(in, *out.record, keys, out);
  if (out.sameKeyAs || old == 0) return;
  out.keyInFile = true;
  Bytes record(in.recordLength());
  int k = -1;
  fcb.FCBLockMode = fh::LOCK_SHARED;
  fh::EXTFH(fh::FH_OPEN_INPUT, fcb);
  if (in.read(*out.record, record.data()) && lookUp(fcb, area, record.data(), keys, false, k) != InFile::No)
    out.keyNumber = k;
  closeInput(fcb);
}

// One output build of the file: its `old` records first, read through its data view in their
// stored order, then the records given that it does not hold yet. Only its close replaces the
// file; any failure or an interrupt leaves it as it was.
void buildAnew(const std::string& name, fh::FileControlBlock& fcb, Bytes& area, std::size_t old,
               const KeyDefs& keys, LoadInput& in, const std::vector<bool>& present,
               const LoadProgress& progress, Watch& watch, LoadOutcome& out) {
  out.rebuilt = true;
  out.stage = LoadOutcome::Stage::Open;
  fcb.FCBLockMode = fh::LOCK_EXCLUSIVE;
  fh::EXTFH(fh::FH_OPEN_OUTPUT, fcb);
  if (fcb.FCBStatus != records::kStatusOk) {
    noteFailure(out, fcb.FCBStatus, name);
    fcb.abandon();
    return;
  }
  out.stage = LoadOutcome::Stage::Write;
  BuildProgress written{progress, old + in.size()};
  if (old > 0 && !copyOldRecords(name, fcb, area, written, watch, out)) {
    fcb.abandon();
    return;
  }
  writeNewRecords(name, fcb, area, in, present, written, watch, out);
  if (!out.ok())
    fcb.abandon();
  else if (closeBuild(name, fcb, area, in, written, out))
    return;
  explainDuplicate(fcb, area, old, keys, in, out);
}

// The records given, written into the file as it stands, in batches, each committed as one; the
// file is held, so nobody else waits. The records that it holds already are not written again.
void addToRecords(const std::string& name, fh::FileControlBlock& fcb, Bytes& area, const LoadInput& in,
                  const std::vector<bool>& present, const LoadProgress& progress, const Batches& batches,
                  Watch& watch, LoadOutcome& out) {
  out.stage = LoadOutcome::Stage::Open;
  fcb.FCBLockMode = fh::LOCK_EXCLUSIVE;
  fh::EXTFH(fh::FH_OPEN_I_O, fcb);
  if (fcb.FCBStatus != records::kStatusOk) return noteFailure(out, fcb.FCBStatus, name);
  if (FileStatus st = fh::beginBatch(fcb); st != records::kStatusOk) {
    noteFailure(out, st, name);
    fh::EXTFH(fh::FH_CLOSE, fcb);
    return;
  }
  out.stage = LoadOutcome::Stage::Write;
  auto batchStart = std::chrono::steady_clock::now();
  auto commit = [&](std::size_t end) {
    if (FileStatus st = fh::commitBatch(fcb); st != records::kStatusOk) {
      noteFailure(out, st, name);
      out.stage = LoadOutcome::Stage::Commit;
      out.record = out.written;  // the batch's first record
      return false;
    }
    out.written = end;
    if (progress) progress(end, in.size(), false);
    batchStart = std::chrono::steady_clock::now();
    return true;
  };
  bool committed = true;
  std::size_t i = 0;
  LoadInput::Cursor c(in);
  for (const std::uint8_t* r; committed && (r = c.next()); ++i) {
    if (watch.stop()) break;  // the batch written so far is committed below
    if (present[i]) continue;
    std::copy_n(r, area.size(), area.begin());
    fh::EXTFH(fh::FH_WRITE, fcb);
    if (fcb.FCBStatus != records::kStatusOk) {
      noteFailure(out, fcb.FCBStatus, name);
      if (!out.noMemory) out.record = i;  // its batch is undone: out.written counts the batches before it
      break;
    }
    if (i + 1 - out.written >= batches.records || std::chrono::steady_clock::now() - batchStart >= batches.time)
      committed = commit(i + 1);
  }
  if (c.failed()) inputFailed(in, out);
  if (out.status == records::kStatusOk && !out.noMemory && committed) commit(i);
  fh::EXTFH(fh::FH_CLOSE, fcb);
  if (out.status == records::kStatusOk && fcb.FCBStatus != records::kStatusOk) {
    out.stage = LoadOutcome::Stage::Close;
    noteFailure(out, fcb.FCBStatus, name);
  }
}

LoadOutcome load(const std::string& name, LoadInput& in, const LoadProgress& progress,
                 const Batches& batches, const std::function<int()>& interrupted) {
  LoadOutcome out;
  Watch watch{interrupted, out};
  Hold hold(name);
  if ((out.status = hold.status()) != records::kStatusOk) {
    out.reason = hold.reason();
    return out;
  }
  out.stage = LoadOutcome::Stage::Open;
  fh::StoredAttributes attrs;
  if (FileStatus st = fh::readStoredAttributes(name, attrs); st != records::kStatusOk) {
    noteFailure(out, st, name);
    return out;
  }
  if (in.size() > 0 && in.recordLength() != attrs.recordLength) {
    out.status = records::kStatusAttributesDiffer;
    out.record = 0;
    return out;
  }
  out.stage = LoadOutcome::Stage::Check;
  const std::size_t budget = platform::sort::memoryBudget(), held = in.memoryHeld();
  if (!findSharedKey(in, attrs.keys,
                     budget > held ? std::max(budget - held, platform::sort::kMinBudget) : platform::sort::kMinBudget,
                     watch, out))
    return out;
  if (out.record) {
    out.status = records::kStatusDuplicate;
    return out;
  }
  auto block = fh::buildKeyDefinitionBlock(attrs.keys);
  Bytes area(attrs.recordLength, ' ');
  auto fcb = fh::indexedFile(name, area, block.data());
  std::size_t old = 0;
  out.stage = LoadOutcome::Stage::Open;
  if (!countRecords(name, area, old, watch, out)) return out;
  out.recordsBefore = old;
  bool rebuild = old <= in.size() * kRebuildFactor && keepsOwnerAndGroup(name);
  // The records that the file holds already: every key looked up where the records are written
  // into it, the prime key where it is built anew (its other keys the build checks).
  std::vector<bool> present;
  if ((!rebuild || old > 0) &&
      !lookUpAll(name, fcb, area, in, attrs.keys, rebuild, present, progress, watch, out))
    return out;
  if (in.size() > 0 && out.present == in.size()) {  // all there already: nothing to write
    out.written = in.size();
    return out;
  }
  if (rebuild) buildAnew(name, fcb, area, old, attrs.keys, in, present, progress, watch, out);
  else addToRecords(name, fcb, area, in, present, progress, batches, watch, out);
  return out;
}

}  // namespace

LoadMemory shareLoadMemory(std::size_t room) {
  std::size_t share = platform::sort::memoryShare(room, 1);
  return {room, std::min(platform::sort::memoryBudget(), share), std::min(fh::outputBudget(), share)};
}

bool LoadMemory::enough() const { return room >= kLeastRoom; }

LoadMemory takeLoadMemory() {
  LoadMemory m = shareLoadMemory(platform::sort::memoryRoom());
  platform::sort::setMemoryCap(m.input);
  fh::setOutputBudget(m.output);
  return m;
}

LoadOutcome loadFile(const std::string& name, LoadInput& input, const LoadProgress& progress,
                     const Batches& batches, const std::function<int()>& interrupted) {
  try {
    return load(name, input, progress, batches, interrupted);
  } catch (const std::bad_alloc&) {
    // What was committed stays: a batch open when memory ran out is undone with its block.
    LoadOutcome out;
    out.noMemory = true;
    return out;
  }
}

LoadOutcome loadFile(const std::string& name, const std::vector<Bytes>& records, const LoadProgress& progress,
                     const Batches& batches, const std::function<int()>& interrupted) {
  std::size_t length = records.empty() ? 1 : records.front().size();
  LoadInput in(length, std::numeric_limits<std::size_t>::max() / 2, ".");
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].size() != length) {
      LoadOutcome out;
      out.stage = LoadOutcome::Stage::Open;
      out.status = records::kStatusAttributesDiffer;
      out.record = i;
      return out;
    }
    in.add(records[i].data(), static_cast<int>(i + 1));
  }
  return loadFile(name, in, progress, batches, interrupted);
}

std::string loadFailure(const LoadOutcome& out, const LoadInput& input, const std::string& source,
                        const std::string& file) {
  using Stage = LoadOutcome::Stage;
  auto lineOf = [&](std::size_t i) { return std::to_string(input.lineOf(i)); };
  auto status = [&] { return statusWithReason(out.status, out.reason); };
  bool one = out.written == 1;
  std::string loaded = (one ? "der Satz" : "die " + std::to_string(out.written) + " Sätze");
  std::string are = one ? " ist" : " sind";
  std::string nothing = out.rebuilt && out.recordsBefore == 0 ? file + " bleibt leer" : file + " bleibt unverändert";
  std::string upTo = out.written > 0 ? loaded + " bis Zeile " + lineOf(out.written - 1) + are +
                                           " geladen, ab Zeile " + lineOf(out.written) + " nichts"
                                     : "nichts geladen, " + nothing;
  if (out.signal) {
    std::string kept = out.written == 0 ? file + " bleibt unverändert" : upTo;
    return platform::runtime::interruptedText(out.signal) + "; " + kept;
  }
  if (out.noMemory) return "nicht genug Speicher - " + upTo;
  std::string where = out.record ? source + ", Zeile " + lineOf(*out.record) + ": " : "";
  std::string key = out.keyNumber < 0    ? std::string("Schlüssel")
                    : out.keyNumber == 0 ? std::string("Primärschlüssel")
                                         : std::to_string(out.keyNumber) + ". Alternativschlüssel";
  std::string what;
  if (out.sameKeyAs)
    what = "der " + key + " steht schon in Zeile " + lineOf(*out.sameKeyAs);
  else if (out.keyInFile)
    what = "der " + key + " steht schon in " + file;
  else if (out.status == records::kStatusAttributesDiffer && out.record)
    what = "der Satz hat nicht die Satzlänge von " + file;
  else if (out.stage == Stage::Hold || out.stage == Stage::Open)
    what = file + " kann nicht geöffnet werden (" + status() + ")";
  else if (out.stage == Stage::Check)
    what = file + " kann nicht gelesen werden (" + status() + ")";
  else if (out.status == records::kStatusDuplicate && out.record)
    what = "ein Schlüssel des Satzes steht schon in " + file;
  else if (out.stage == Stage::Commit)
    what = "die Sätze ab dieser Zeile können nicht gespeichert werden (" + status() + ")";
  else if (out.stage == Stage::Close)
    what = file + " kann nicht abgeschlossen werden (" + status() + ")";
  else if (out.record)
    what = "der Satz kann nicht geschrieben werden (" + status() + ")";
  else
    what = file + " kann nicht geschrieben werden (" + status() + ")";
  std::string result;
  if (out.written > 0 && out.record && *out.record == out.written)
    result = loaded + " davor" + are + " geladen, ab dieser Zeile nichts";
  else if (out.written > 0 && out.record)  // the records of the refused one's batch before it are undone
    result = upTo;
  else if (out.written > 0)
    result = loaded + are + " geladen";
  else if (out.rebuilt)
    result = "nichts geladen, " + nothing;
  else
    result = "nichts geladen";
  return where + what + " - " + result;
}

void forEachRecord(const std::string& name, Order order, const std::function<void(const Bytes&)>& use,
                   FileStatus* status, std::string* reason) {
  auto failed = [&](FileStatus st) {
    if (status) *status = st;
    if (reason) *reason = statusReason(st, name);
  };
  fh::StoredAttributes attrs;
  if (FileStatus st = fh::readStoredAttributes(name, attrs); st != records::kStatusOk) return failed(st);
  Bytes area(attrs.recordLength, ' ');
  auto block = fh::buildKeyDefinitionBlock(attrs.keys);
  auto fcb = order == Order::Stored ? fh::dataView(name, area) : fh::indexedFile(name, area, block.data());
  fcb.FCBLockMode = fh::LOCK_SHARED;
  fh::EXTFH(fh::FH_OPEN_INPUT, fcb);
  if (fcb.FCBStatus != records::kStatusOk) return failed(fcb.FCBStatus);
  for (fh::EXTFH(fh::FH_READ_NEXT, fcb); fcb.FCBStatus == records::kStatusOk; fh::EXTFH(fh::FH_READ_NEXT, fcb))
    use(area);
  if (records::isAtEnd(fcb.FCBStatus)) {
    if (status) *status = records::kStatusOk;
  } else {
    failed(fcb.FCBStatus);
  }
  closeInput(fcb);
}

std::vector<Bytes> readAll(const std::string& name, Order order, FileStatus* status) {
  std::vector<Bytes> out;
  forEachRecord(name, order, [&](const Bytes& r) { out.push_back(r); }, status);
  return out;
}

namespace {

// A record line's "hex:" part: two hex digits a byte, blanks and tabs between them passed over;
// the record is filled up with NULs.
std::optional<Bytes> recordFromHex(std::string_view hex, std::size_t recordLength, std::string& error) {
  std::size_t bad = 0;
  std::optional<Bytes> rec = records::hexBytes(hex, " \t", &bad);
  if (!rec && bad < hex.size()) {
    auto u = static_cast<unsigned char>(hex[bad]);
    error = "keine Hexadezimalziffer: " +
            (u > 0x20 && u < 0x7F ? "'" + std::string(1, hex[bad]) + "'" : "X'" + records::hexText({&u, 1}) + "'");
    return std::nullopt;
  }
  if (!rec) {
    error = "ungerade Anzahl Hexadezimalziffern";
    return std::nullopt;
  }
  if (rec->size() > recordLength) {
    error = "Satz mit " + std::to_string(rec->size()) + " Bytes, länger als die Satzlänge " +
            std::to_string(recordLength);
    return std::nullopt;
  }
  rec->resize(recordLength, 0);
  return rec;
}

// A record line's "text:" part: UTF-8 whose every character code page 850 has; the record is
// filled up with blanks.
std::optional<Bytes> recordFromText(std::string_view line, std::size_t recordLength, std::string& error) {
  if (auto at = records::utf8ErrorAt(line)) {
    error = "kein gültiges UTF-8 (Byte " + std::to_string(*at + 1) + " des Textes)";
    return std::nullopt;
  }
  Bytes rec;
  std::u8string_view text(reinterpret_cast<const char8_t*>(line.data()), line.size());
  for (std::size_t pos = 0, n = 1; pos < text.size(); ++n) {
    std::size_t from = pos;
    char32_t c = records::decodeUtf8(text, pos);
    int b = records::cp850Byte(c);
    if (b < 0) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
      error = "das " + std::to_string(n) + ". Zeichen des Textes, \"" + std::string(line.substr(from, pos - from)) +
              "\" (" + code + "), gibt es in Codepage 850 nicht";
      return std::nullopt;
    }
    rec.push_back(static_cast<std::uint8_t>(b));
  }
  if (rec.size() > recordLength) {
    error = "Text mit " + std::to_string(rec.size()) + " Zeichen, länger als die Satzlänge " +
            std::to_string(recordLength);
    return std::nullopt;
  }
  rec.resize(recordLength, ' ');
  return rec;
}

}  // namespace

std::optional<Bytes> parseRecordLine(std::string_view line, std::size_t recordLength, std::string& error) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("hex:")) return recordFromHex(line.substr(4), recordLength, error);
  if (line.starts_with("text:")) return recordFromText(line.substr(5), recordLength, error);
  error = "eine Satzzeile beginnt mit \"hex:\" oder \"text:\"";
  return std::nullopt;
}

std::string formatRecord(const Bytes& record, bool hex) {
  if (hex) return records::hexText(record);
  Bytes shown(record);
  for (auto& b : shown)
    if (b < 0x20 || b == 0x7F) b = '.';
  return records::fromCp850(shown);
}

}  // namespace rfutil

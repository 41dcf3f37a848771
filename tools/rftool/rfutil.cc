#include "tools/rftool/rfutil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>

#include "platform/door/why.h"
#include "platform/files/file_names.h"
#include "records/cp850.h"
#include "records/text.h"

namespace rfutil {

namespace fh = platform::files;

FileStatus createFile(const std::string& name, std::uint16_t recordLength, const KeyDefs& keys) {
  auto block = fh::buildKeyDefinitionBlock(keys);
  Bytes area(recordLength, ' ');
  auto fcb = fh::indexedFile(name, area, block.data());
  fcb.FCBLockMode = fh::LOCK_EXCLUSIVE;
  fh::EXTFH(fh::FH_OPEN_OUTPUT, fcb);
  if (fcb.FCBStatus != records::kStatusOk) return fcb.FCBStatus;
  fh::EXTFH(fh::FH_CLOSE, fcb);
  return fcb.FCBStatus;
}

CreateOutcome createNewFile(const std::string& name, std::uint16_t recordLength, const KeyDefs& keys) {
  CreateOutcome out;
  const std::string path = fh::resolveFileName(name);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) out.existed = true;
    else out.error = errno;
    return out;
  }
  struct stat claimed {};
  bool known = ::fstat(fd, &claimed) == 0;
  ::close(fd);
  out.status = createFile(name, recordLength, keys);
  if (out.status != records::kStatusOk) {
    // Only the empty file claimed above goes again; whatever stands there otherwise stays.
    struct stat now {};
    if (known && ::lstat(path.c_str(), &now) == 0 && now.st_dev == claimed.st_dev &&
        now.st_ino == claimed.st_ino && now.st_size == 0)
      ::unlink(path.c_str());
  }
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
  explicit Hold(const std::string& name) : name_(name), status_(fh::holdFile(name)) {}
  ~Hold() {
    if (status_ == records::kStatusOk) fh::releaseFile(name_);
  }
  FileStatus status() const { return status_; }

 private:
  std::string name_;
  FileStatus status_;
};

constexpr std::size_t kProgressStep = 4096;

// A file with records is built anew with them when it holds at most this many times the records
// given: a record of an output build costs some 15 microseconds, one written on its own (and
// synced) some milliseconds.
constexpr std::size_t kRebuildFactor = 100;

// Whether a file built anew in place of `name` keeps its owner: only root and the owner can give
// it. Anyone else writes into the file as it stands, so that loading never makes a file his.
bool keepsOwner(const std::string& name) {
  struct stat st {};
  return ::geteuid() == 0 ||
         (::lstat(fh::resolveFileName(name).c_str(), &st) == 0 && st.st_uid == ::geteuid());
}

// The first record of `records` (in their order) whose key, any key, an earlier one has.
void findSharedKey(const std::vector<Bytes>& records, const KeyDefs& keys, LoadOutcome& out) {
  for (std::size_t k = 0; k < keys.size(); ++k) {
    std::vector<std::pair<std::size_t, std::uint32_t>> byHash(records.size());
    std::vector<Bytes> key(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      key[i] = fh::extractKey(records[i], keys[k]);
      std::string_view bytes(reinterpret_cast<const char*>(key[i].data()), key[i].size());
      byHash[i] = {std::hash<std::string_view>{}(bytes), static_cast<std::uint32_t>(i)};
    }
    std::sort(byHash.begin(), byHash.end());
    for (std::size_t a = 0; a < byHash.size();) {
      std::size_t b = a + 1;
      while (b < byHash.size() && byHash[b].first == byHash[a].first) ++b;
      for (std::size_t x = a; x < b; ++x)
        for (std::size_t y = x + 1; y < b; ++y) {
          std::size_t i = byHash[x].second, j = byHash[y].second;  // i < j: sorted by index within a hash
          if (key[i] == key[j] && (!out.record || j < *out.record)) {
            out.record = j;
            out.sameKeyAs = i;
            out.keyNumber = static_cast<int>(k);
          }
        }
      a = b;
    }
  }
}

// Closes an input open; one that the close could not end is dropped (it has nothing to lose).
void closeInput(fh::FileControlBlock& fcb) {
  fh::EXTFH(fh::FH_CLOSE, fcb);
  if (fcb.FCBOpenMode != fh::OPEN_CLOSED) fcb.abandon();
}

// The number of the first key of `record` that the file, open for input, has already, or -1; a
// read that fails otherwise leaves its status in FCBStatus.
int findKey(fh::FileControlBlock& fcb, Bytes& area, const Bytes& record, const KeyDefs& keys) {
  int found = -1;
  for (std::size_t k = 0; k < keys.size() && found < 0 && fcb.FCBStatus == records::kStatusOk; ++k) {
    std::copy(record.begin(), record.end(), area.begin());
    fcb.FCBKeyId = static_cast<std::uint16_t>(k);
    fh::EXTFH(fh::FH_READ_KEY, fcb);
    if (fcb.FCBStatus == records::kStatusOk) found = static_cast<int>(k);
    else if (records::isNoRecord(fcb.FCBStatus)) fcb.FCBStatus = records::kStatusOk;
  }
  fcb.FCBKeyId = 0;
  return found;
}

// The number of records that the file holds, read through its data view; "00" or the status of
// the failure.
FileStatus countRecords(const std::string& name, Bytes& area, std::size_t& count) {
  count = 0;
  auto view = fh::dataView(name, area);
  view.FCBLockMode = fh::LOCK_SHARED;
  fh::EXTFH(fh::FH_OPEN_INPUT, view);
  if (view.FCBStatus != records::kStatusOk) return view.FCBStatus;
  for (fh::EXTFH(fh::FH_READ_NEXT, view); view.FCBStatus == records::kStatusOk; fh::EXTFH(fh::FH_READ_NEXT, view))
    ++count;
  FileStatus st = records::isAtEnd(view.FCBStatus) ? records::kStatusOk : view.FCBStatus;
  closeInput(view);
  return st;
}

// The key of `record` that the file has already, or -1.
int keyInFile(fh::FileControlBlock& fcb, Bytes& area, const Bytes& record, const KeyDefs& keys) {
  fcb.FCBLockMode = fh::LOCK_SHARED;
  fh::EXTFH(fh::FH_OPEN_INPUT, fcb);
  int found = findKey(fcb, area, record, keys);
  closeInput(fcb);
  return found;
}

// One output build of the file: its `old` records first, read through its data view in their
// stored order, then `records`. Only its close replaces the file; any failure leaves it as it was.
void buildAnew(const std::string& name, fh::FileControlBlock& fcb, Bytes& area, std::size_t old,
               const KeyDefs& keys, const std::vector<Bytes>& records, const LoadProgress& progress,
               LoadOutcome& out) {
  out.rebuilt = true;
  out.stage = LoadOutcome::Stage::Open;
  fcb.FCBLockMode = fh::LOCK_EXCLUSIVE;
  fh::EXTFH(fh::FH_OPEN_OUTPUT, fcb);
  if ((out.status = fcb.FCBStatus) != records::kStatusOk) {
    fcb.abandon();
    return;
  }
  out.stage = LoadOutcome::Stage::Write;
  const std::size_t total = old + records.size();
  std::size_t done = 0;
  auto tick = [&] {
    if (progress && ++done % kProgressStep == 0) progress(done, total, false);
  };
  if (old > 0) {
    // The file is held by this process, so its data view opens beside the output build.
    Bytes oldArea(area.size());
    auto view = fh::dataView(name, oldArea);
    view.FCBLockMode = fh::LOCK_SHARED;
    fh::EXTFH(fh::FH_OPEN_INPUT, view);
    FileStatus st = view.FCBStatus;
    for (fh::EXTFH(fh::FH_READ_NEXT, view); st == records::kStatusOk && view.FCBStatus == records::kStatusOk;
         fh::EXTFH(fh::FH_READ_NEXT, view)) {
      std::copy(oldArea.begin(), oldArea.end(), area.begin());
      fh::EXTFH(fh::FH_WRITE, fcb);
      st = fcb.FCBStatus;
      tick();
    }
    if (st == records::kStatusOk && !records::isAtEnd(view.FCBStatus)) st = view.FCBStatus;
    closeInput(view);
    if ((out.status = st) != records::kStatusOk) {
      fcb.abandon();
      return;
    }
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::copy(records[i].begin(), records[i].end(), area.begin());
    fh::EXTFH(fh::FH_WRITE, fcb);
    if ((out.status = fcb.FCBStatus) != records::kStatusOk) {
      fcb.abandon();
      out.record = i;
      break;
    }
    tick();
  }
  if (!out.record) {
    if (progress) progress(total, total, true);
    out.stage = LoadOutcome::Stage::Close;
    fh::EXTFH(fh::FH_CLOSE, fcb);
    if ((out.status = fcb.FCBStatus) == records::kStatusOk) {
      out.written = records.size();
      return;
    }
    fcb.abandon();
    // A duplicate found by the indexes made at the close: the record area holds the later one.
    if (out.status == records::kStatusDuplicate)
      for (std::size_t i = records.size(); i-- > 0;)
        if (std::equal(records[i].begin(), records[i].end(), area.begin())) {
          out.record = i;
          break;
        }
  }
  // The records given share no key among themselves (checked before): a duplicate is one of the file's.
  if (out.status == records::kStatusDuplicate && out.record && old > 0) {
    out.keyInFile = true;
    out.keyNumber = keyInFile(fcb, area, records[*out.record], keys);
  }
}

void addToRecords(fh::FileControlBlock& fcb, Bytes& area, const KeyDefs& keys, const std::vector<Bytes>& records,
                  const LoadProgress& progress, const Batches& batches, LoadOutcome& out) {
  // Every key of every record looked up first, so that a key the file has refuses the whole load.
  out.stage = LoadOutcome::Stage::Check;
  fcb.FCBLockMode = fh::LOCK_SHARED;
  fh::EXTFH(fh::FH_OPEN_INPUT, fcb);
  if ((out.status = fcb.FCBStatus) != records::kStatusOk) return;
  for (std::size_t i = 0; i < records.size() && !out.record; ++i) {
    int k = findKey(fcb, area, records[i], keys);
    if (k >= 0) {
      out.record = i;
      out.status = records::kStatusDuplicate;
      out.keyInFile = true;
      out.keyNumber = k;
    } else if (fcb.FCBStatus != records::kStatusOk) {
      out.record = i;
      out.status = fcb.FCBStatus;
    }
    if (progress && (i + 1) % kProgressStep == 0) progress(i + 1, records.size(), false);
  }
  closeInput(fcb);
  if (out.record) return;

  // Then written in batches, each committed as one; the file is held, so nobody else waits.
  out.stage = LoadOutcome::Stage::Open;
  fcb.FCBLockMode = fh::LOCK_EXCLUSIVE;
  fh::EXTFH(fh::FH_OPEN_I_O, fcb);
  if ((out.status = fcb.FCBStatus) != records::kStatusOk) return;
  if ((out.status = fh::beginBatch(fcb)) != records::kStatusOk) {
    fh::EXTFH(fh::FH_CLOSE, fcb);
    return;
  }
  out.stage = LoadOutcome::Stage::Write;
  auto batchStart = std::chrono::steady_clock::now();
  auto commit = [&](std::size_t end) {
    if ((out.status = fh::commitBatch(fcb)) != records::kStatusOk) {
      out.stage = LoadOutcome::Stage::Commit;
      out.record = out.written;  // the batch's first record
      return false;
    }
    out.written = end;
    if (progress) progress(end, records.size(), false);
    batchStart = std::chrono::steady_clock::now();
    return true;
  };
  bool committed = true;
  for (std::size_t i = 0; i < records.size() && committed; ++i) {
    std::copy(records[i].begin(), records[i].end(), area.begin());
    fh::EXTFH(fh::FH_WRITE, fcb);
    if ((out.status = fcb.FCBStatus) != records::kStatusOk) {
      out.record = i;  // its batch is undone: out.written counts the batches before it
      break;
    }
    if (i + 1 - out.written >= batches.records || std::chrono::steady_clock::now() - batchStart >= batches.time)
      committed = commit(i + 1);
  }
  if (out.status == records::kStatusOk && committed) commit(records.size());
  fh::EXTFH(fh::FH_CLOSE, fcb);
  if (out.status == records::kStatusOk && fcb.FCBStatus != records::kStatusOk) {
    out.stage = LoadOutcome::Stage::Close;
    out.status = fcb.FCBStatus;
  }
}

}  // namespace

LoadOutcome loadFile(const std::string& name, const std::vector<Bytes>& records, const LoadProgress& progress,
                     const Batches& batches) {
  LoadOutcome out;
  Hold hold(name);
  if ((out.status = hold.status()) != records::kStatusOk) return out;
  out.stage = LoadOutcome::Stage::Open;
  fh::StoredAttributes attrs;
  if ((out.status = fh::readStoredAttributes(name, attrs)) != records::kStatusOk) return out;
  for (std::size_t i = 0; i < records.size(); ++i)
    if (records[i].size() != attrs.recordLength) {
      out.status = records::kStatusAttributesDiffer;
      out.record = i;
      return out;
    }
  out.stage = LoadOutcome::Stage::Check;
  findSharedKey(records, attrs.keys, out);
  if (out.record) {
    out.status = records::kStatusDuplicate;
    return out;
  }
  auto block = fh::buildKeyDefinitionBlock(attrs.keys);
  Bytes area(attrs.recordLength, ' ');
  auto fcb = fh::indexedFile(name, area, block.data());
  std::size_t old = 0;
  out.stage = LoadOutcome::Stage::Open;
  if ((out.status = countRecords(name, area, old)) != records::kStatusOk) return out;
  out.recordsBefore = old;
  if (old <= records.size() * kRebuildFactor && keepsOwner(name))
    buildAnew(name, fcb, area, old, attrs.keys, records, progress, out);
  else addToRecords(fcb, area, attrs.keys, records, progress, batches, out);
  return out;
}

std::string loadFailure(const LoadOutcome& out, const std::vector<int>& lines, const std::string& source,
                        const std::string& file) {
  using Stage = LoadOutcome::Stage;
  auto lineOf = [&](std::size_t i) { return std::to_string(i < lines.size() ? lines[i] : static_cast<int>(i + 1)); };
  auto status = [](FileStatus st) { return "Status " + st.describe(); };
  std::string where = out.record ? source + ", Zeile " + lineOf(*out.record) + ": " : "";
  std::string key = out.keyNumber < 0    ? std::string("Schlüssel")
                    : out.keyNumber == 0 ? std::string("Primärschlüssel")
                                         : std::to_string(out.keyNumber) + ". Alternativschlüssel";
  std::string what;
  if (out.sameKeyAs)
    what = "der " + key + " steht schon in Zeile " + lineOf(*out.sameKeyAs);
  else if (out.keyInFile)
    what = "der " + key + " steht schon in " + file;
  else if (out.stage == Stage::Hold || out.stage == Stage::Open)
    what = file + " kann nicht geöffnet werden (" + status(out.status) + ")";
  else if (out.stage == Stage::Check)
    what = file + " kann nicht gelesen werden (" + status(out.status) + ")";
  else if (out.status == records::kStatusDuplicate && out.record)
    what = "ein Schlüssel des Satzes steht schon in " + file;
  else if (out.stage == Stage::Commit)
    what = "die Sätze ab dieser Zeile können nicht gespeichert werden (" + status(out.status) + ")";
  else if (out.stage == Stage::Close)
    what = file + " kann nicht abgeschlossen werden (" + status(out.status) + ")";
  else
    what = "der Satz kann nicht geschrieben werden (" + status(out.status) + ")";
  std::string result;
  bool one = out.written == 1;
  std::string loaded = (one ? "der Satz" : "die " + std::to_string(out.written) + " Sätze");
  std::string are = one ? " ist" : " sind";
  if (out.written > 0 && out.record && *out.record == out.written)
    result = loaded + " davor" + are + " geladen, ab dieser Zeile nichts";
  else if (out.written > 0 && out.record)  // the records of the refused one's batch before it are undone
    result = loaded + " bis Zeile " + lineOf(out.written - 1) + are + " geladen, ab Zeile " + lineOf(out.written) +
             " nichts";
  else if (out.written > 0)
    result = loaded + are + " geladen";
  else if (out.rebuilt && out.recordsBefore == 0)
    result = "nichts geladen, " + file + " bleibt leer";
  else if (out.rebuilt)
    result = "nichts geladen, " + file + " bleibt unverändert";
  else
    result = "nichts geladen";
  return where + what + " - " + result;
}

std::vector<Bytes> readAll(const std::string& name, Order order, FileStatus* status) {
  std::vector<Bytes> out;
  fh::StoredAttributes attrs;
  FileStatus st = fh::readStoredAttributes(name, attrs);
  if (status) *status = st;
  if (st != records::kStatusOk) return out;
  Bytes area(attrs.recordLength, ' ');
  auto block = fh::buildKeyDefinitionBlock(attrs.keys);
  auto fcb = order == Order::Stored ? fh::dataView(name, area) : fh::indexedFile(name, area, block.data());
  fcb.FCBLockMode = fh::LOCK_SHARED;
  fh::EXTFH(fh::FH_OPEN_INPUT, fcb);
  if (fcb.FCBStatus != records::kStatusOk) {
    if (status) *status = fcb.FCBStatus;
    return out;
  }
  while (true) {
    fh::EXTFH(fh::FH_READ_NEXT, fcb);
    if (fcb.FCBStatus != records::kStatusOk) break;
    out.push_back(area);
  }
  if (status) *status = records::isAtEnd(fcb.FCBStatus) ? records::kStatusOk : fcb.FCBStatus;
  fh::EXTFH(fh::FH_CLOSE, fcb);
  return out;
}

std::optional<Bytes> parseRecordLine(std::string_view line, std::size_t recordLength, std::string& error) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  Bytes rec;
  if (line.starts_with("hex:")) {
    line.remove_prefix(4);
    int half = -1;
    for (char c : line) {
      if (c == ' ' || c == '\t') continue;
      int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
              : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
              : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                          : -1;
      if (v < 0) {
        auto u = static_cast<unsigned char>(c);
        error = "keine Hexadezimalziffer: " +
                (u > 0x20 && u < 0x7F ? "'" + std::string(1, c) + "'" : "X'" + records::hexText({&u, 1}) + "'");
        return std::nullopt;
      }
      if (half < 0) {
        half = v;
      } else {
        rec.push_back(static_cast<std::uint8_t>(half * 16 + v));
        half = -1;
      }
    }
    if (half >= 0) {
      error = "ungerade Anzahl Hexadezimalziffern";
      return std::nullopt;
    }
    if (rec.size() > recordLength) {
      error = "Satz mit " + std::to_string(rec.size()) + " Bytes, länger als die Satzlänge " +
              std::to_string(recordLength);
      return std::nullopt;
    }
    rec.resize(recordLength, 0);
    return rec;
  }
  if (line.starts_with("text:")) {
    line.remove_prefix(5);
    if (auto at = records::utf8ErrorAt(line)) {
      error = "kein gültiges UTF-8 (Byte " + std::to_string(*at + 1) + " des Textes)";
      return std::nullopt;
    }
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

std::string statusText(FileStatus status) {
  std::string reason = fh::statusReason();
  if (reason.empty() && status == records::kStatusFileLocked)
    reason = platform::door::reasonText(platform::door::Why::Locked);
  return "Status " + status.describe() + (reason.empty() ? "" : ": " + reason);
}

}  // namespace rfutil

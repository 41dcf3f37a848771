// Record-file utilities: create an indexed file from a record length and key notation, load
// records in the order given (so stored order can differ from key order), and read a file back in
// stored or key order. The record-file tool `rftool` is a thin front on these; tests of every
// module build their fixtures with them.
//
//   auto keys = platform::files::parseKeys({"0:6"}).value();
//   rfutil::createFile("FX01.DAT", 58, keys);
//   rfutil::loadRecords("FX01.DAT", {rec1, rec2});        // fixtures; the tool loads with loadFile
//   auto inKeyOrder = rfutil::readAll("FX01.DAT", rfutil::Order::Key);
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/door/why.h"
#include "platform/files/extfh.h"
#include "platform/sort/extsm.h"
#include "platform/files/keydef.h"
#include "records/file_status.h"
#include "tools/rftool/load_input.h"

namespace rfutil {

using Bytes = std::vector<std::uint8_t>;
using platform::files::FileStatus;
using platform::files::KeyDef;
using platform::files::KeyDefs;

enum class Order { Stored, Key };

// Creates `name` anew and empty (replacing a file of that name). Returns the status of the open
// or close that failed, "00" on success, and its reason in `reason` (statusReason).
FileStatus createFile(const std::string& name, std::uint16_t recordLength, const KeyDefs& keys,
                      std::string* reason = nullptr);

// Creates `name` empty only where nothing stands at the name: the handler's output build then
// takes only a free name, so a file that appears meanwhile is never replaced either (its close
// answers "30"). `existed`: something stood there, nothing was changed. `why`: the folder that
// is missing or no folder, or what else kept the name from being looked at.
struct CreateOutcome {
  bool existed = false;
  platform::door::Why why = platform::door::Why::None;
  FileStatus status;   // of the open or close that failed, "00" on success
  std::string reason;  // of that status (statusText)
  bool ok() const { return !existed && why == platform::door::Why::None && status == records::kStatusOk; }
};
CreateOutcome createNewFile(const std::string& name, std::uint16_t recordLength, const KeyDefs& keys);

// Writes `records` into the existing indexed file `name` in the order given (open I-O, write,
// close). Stops at the first write that fails; `written` (when given) counts the records written.
FileStatus loadRecords(const std::string& name, const std::vector<Bytes>& records, std::size_t* written = nullptr);

// Memory for a load, shared as a rebuild shares it: of the room that the process may still take
// (platform::sort::memoryRoom) the record-file handler keeps the cache of the file it reads and a
// reserve; the records of the input (with the check of their keys) and the output build get half
// of the rest each, each at most its setting (TARMIK_SORT_BUDGET, TARMIK_OUTPUT_BUDGET) and at
// least 1 MiB. Below kLeastRoom a load does not begin.
struct LoadMemory {
  std::size_t room, input, output;
  bool enough() const;
};
inline constexpr std::size_t kLeastRoom =
    platform::sort::kReadCache + platform::sort::kMemoryReserve + 2 * platform::sort::kLeastShare;
LoadMemory shareLoadMemory(std::size_t room);
// The shares for this process now; it also caps the output bound and the sort's memory with them.
LoadMemory takeLoadMemory();

// The load of the record-file tool: `input` (records of the file's record length, see
// load_input.h) into the existing indexed file `name`, which this process holds for the whole
// load, so nobody else opens it meanwhile. First the records are checked against each other: two
// that share a key (any key) refuse the load before anything is written. A record that stands in
// the file already, byte for byte, is no error and is not written again (so a load that was
// interrupted or killed is finished by loading the same input again); one whose prime key the
// file has with other contents refuses the load. Then, as is cheaper:
// - the file is built anew by one output build: the records it holds first, in their stored
//   order, then the records given in theirs; only its close replaces the file, so any failure (a
//   key that the file has, a full disk, an interrupt) leaves the file as it was and nothing is
//   loaded. So for an empty file, and for one that holds at most a hundred times the records
//   given, when the file is this user's (or he is root) and he may give it its group;
// - else every key of every record is looked up in the file first, and one found there refuses
//   the load before anything is written; then the records are written (input-output) in batches
//   of the handler (see beginBatch): `batches.records` records, or fewer where writing them took
//   `batches.time`. The records of a batch are durable together once its commit answered "00". A
//   write or commit that fails all the same (a full disk) ends the load: every earlier batch stays
//   loaded, none of the failed batch nor after it. An interrupt commits the batch written so far
//   and ends the load there.
// `interrupted` is asked before each record: a signal number ends the load (LoadOutcome::signal).
// Before the close of an output build the records given leave memory for the input's work file
// (LoadInput::releaseMemory), so that the indexes made at the close have the memory that a
// rebuild's close has.
struct Batches {
  std::size_t records = 1000;
  std::chrono::milliseconds time{1000};
};
struct LoadOutcome {
  enum class Stage { Hold, Open, Check, Write, Commit, Close };
  FileStatus status;                 // "00", or the status of the operation that failed
  std::string reason;                // why that operation failed, when the handler or the door said so
  Stage stage = Stage::Hold;         // where it failed
  std::size_t written = 0;           // records given that are in the file afterwards (the first ones)
  std::size_t present = 0;           // of those, the ones that stood in the file already
  bool rebuilt = false;              // the file was built anew (an output build)
  std::size_t recordsBefore = 0;      // the records that the file held
  std::optional<std::size_t> record;  // the record refused, or the first of the batch whose commit failed (index into the records)
  std::optional<std::size_t> sameKeyAs;  // a record given that has the refused record's key
  bool keyInFile = false;             // the refused record's key stands in the file already
  int keyNumber = -1;                 // the key shared (0 the prime key), -1 when not known
  int signal = 0;                     // the interrupt that ended the load
  bool noMemory = false;              // memory could not be had
  bool ok() const { return status == records::kStatusOk && signal == 0 && !noMemory; }
};
// Told how far the load has come: `done` of `total` records checked or written, or (`closing`)
// the output build making its indexes and replacing the file.
using LoadProgress = std::function<void(std::size_t done, std::size_t total, bool closing)>;
LoadOutcome loadFile(const std::string& name, LoadInput& input, const LoadProgress& progress = {},
                     const Batches& batches = {}, const std::function<int()>& interrupted = {});
// The same for records held in memory, their input lines numbered from 1.
LoadOutcome loadFile(const std::string& name, const std::vector<Bytes>& records, const LoadProgress& progress = {},
                     const Batches& batches = {}, const std::function<int()>& interrupted = {});

// The tool's line (German, without "rftool: ") for a load that failed or was interrupted: where
// (the input line of the record refused), what happened, and what of the load is in the file.
// `source` names the input.
std::string loadFailure(const LoadOutcome& out, const LoadInput& input, const std::string& source,
                        const std::string& file);

// Every record of `name`: in stored order (through a data view) or in prime-key order.
std::vector<Bytes> readAll(const std::string& name, Order order, FileStatus* status = nullptr);
// The same one record at a time; `status` gets "00" or the status of the failure, `reason` its reason.
void forEachRecord(const std::string& name, Order order, const std::function<void(const Bytes&)>& use,
                   FileStatus* status = nullptr, std::string* reason = nullptr);

// One line of the load format: "hex:" then hex digits (blanks allowed between them), or "text:"
// then text in UTF-8, converted to code page 850 and blank-padded. The result must not exceed the
// record length; shorter records are padded with blanks (text) or X'00' (hex). A text that is not
// well-formed UTF-8, or holds a character that code page 850 has not, is refused, never altered.
// `error` says why a line is refused (German, for the tool's messages).
std::optional<Bytes> parseRecordLine(std::string_view line, std::size_t recordLength, std::string& error);

// A record for the dump: hex digits, or its text in UTF-8 (bytes below X'20' shown as '.').
std::string formatRecord(const Bytes& record, bool hex);

// Why a handler call on `name` failed with `status`, asked right after it, and the status for a
// line with that reason: "Status 37: ist ein Verweis", "Status 23".
using platform::files::statusReason;
using platform::files::statusText;
using platform::files::statusWithReason;

}  // namespace rfutil

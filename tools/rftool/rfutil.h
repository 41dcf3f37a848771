// Record-file utilities: create an indexed file from a record length and key notation, load
// records in the order given (so stored order can differ from key order), and read a file back in
// stored or key order. The record-file tool `rftool` is a thin front on these; tests of every
// module build their fixtures with them.
//
//   auto keys = platform::files::parseKeys({"0:6"}).value();
//   rfutil::createFile("FX01.DAT", 58, keys);
//   rfutil::loadRecords("FX01.DAT", {rec1, rec2});
//   auto inKeyOrder = rfutil::readAll("FX01.DAT", rfutil::Order::Key);
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/extfh.h"
#include "platform/files/keydef.h"
#include "records/file_status.h"

namespace rfutil {

using Bytes = std::vector<std::uint8_t>;
using platform::files::FileStatus;
using platform::files::KeyDefs;

enum class Order { Stored, Key };

// Creates `name` anew and empty (replacing a file of that name). Returns the status of the open
// or close that failed, "00" on success.
FileStatus createFile(const std::string& name, std::uint16_t recordLength, const KeyDefs& keys);

// Creates `name` empty only where nothing stands at the name: the name is first claimed by a new
// empty file made exclusively, which the new indexed file then replaces, so a file that appears
// meanwhile is never replaced either. `existed`: something stood there, nothing was changed.
// `error`: the system's error number when the name could not be claimed (the folder missing ...).
struct CreateOutcome {
  bool existed = false;
  int error = 0;
  FileStatus status;  // of the open or close that failed, "00" on success
  bool ok() const { return !existed && error == 0 && status == records::kStatusOk; }
};
CreateOutcome createNewFile(const std::string& name, std::uint16_t recordLength, const KeyDefs& keys);

// Writes `records` into the existing indexed file `name` in the order given (open I-O, write,
// close). Stops at the first write that fails; `written` (when given) counts the records written.
FileStatus loadRecords(const std::string& name, const std::vector<Bytes>& records, std::size_t* written = nullptr);

// The load of the record-file tool: `records` (each of the file's record length) into the existing
// indexed file `name`, which this process holds for the whole load, so nobody else opens it
// meanwhile. First the records are checked against each other: two that share a key (any key)
// refuse the load before anything is written. Then, as is cheaper:
// - the file is built anew by one output build: the records it holds first, in their stored
//   order, then `records` in theirs; only its close replaces the file, so any failure (a key that
//   the file has, a full disk) leaves the file as it was and nothing is loaded. So for an empty
//   file, and for one that holds at most a hundred times the records given;
// - for a larger file, every key of every record is looked up in it first, and one found there
//   refuses the load before anything is written; then the records are written (input-output) in
//   batches of the handler (see beginBatch): `batches.records` records, or fewer where writing
//   them took `batches.time`. The records of a batch are durable together once its commit
//   answered "00". A write or commit that fails all the same (a full disk) ends the load: every
//   earlier batch stays loaded, none of the failed batch nor after it.
struct Batches {
  std::size_t records = 1000;
  std::chrono::milliseconds time{1000};
};
struct LoadOutcome {
  enum class Stage { Hold, Open, Check, Write, Commit, Close };
  FileStatus status;                 // "00", or the status of the operation that failed
  Stage stage = Stage::Hold;         // where it failed
  std::size_t written = 0;           // records of `records` in the file afterwards (the first ones)
  bool rebuilt = false;              // the file was built anew (an output build)
  std::size_t recordsBefore = 0;      // the records that the file held
  std::optional<std::size_t> record;  // the record refused, or the first of the batch whose commit failed (index into `records`)
  std::optional<std::size_t> sameKeyAs;  // a record of `records` that has the refused record's key
  bool keyInFile = false;             // the refused record's key stands in the file already
  int keyNumber = -1;                 // the key shared (0 the prime key), -1 when not known
  bool ok() const { return status == records::kStatusOk; }
};
// Told how far the load has come: `done` of `total` records checked or written, or (`closing`)
// the output build making its indexes and replacing the file.
using LoadProgress = std::function<void(std::size_t done, std::size_t total, bool closing)>;
LoadOutcome loadFile(const std::string& name, const std::vector<Bytes>& records, const LoadProgress& progress = {},
                     const Batches& batches = {});

// The tool's line (German, without "rftool: ") for a load that failed: where (the input line of
// the record refused), what happened, and what of the load is in the file. `lines` holds the input
// line of each record, `source` names the input.
std::string loadFailure(const LoadOutcome& out, const std::vector<int>& lines, const std::string& source,
                        const std::string& file);

// Every record of `name`: in stored order (through a data view) or in prime-key order.
std::vector<Bytes> readAll(const std::string& name, Order order, FileStatus* status = nullptr);

// One line of the load format: "hex:" then hex digits (blanks allowed between them), or "text:"
// then text in UTF-8, converted to code page 850 and blank-padded. The result must not exceed the
// record length; shorter records are padded with blanks (text) or X'00' (hex). A text that is not
// well-formed UTF-8, or holds a character that code page 850 has not, is refused, never altered.
// `error` says why a line is refused (German, for the tool's messages).
std::optional<Bytes> parseRecordLine(std::string_view line, std::size_t recordLength, std::string& error);

// A record for the dump: hex digits, or its text in UTF-8 (bytes below X'20' shown as '.').
std::string formatRecord(const Bytes& record, bool hex);

// A status for a line, with the reason of the handler call that failed last on this thread (so
// asked right after it): "Status 37: ist ein Verweis", "Status 9/065: ist von einem anderen
// Prozess gesperrt", "Status 23".
std::string statusText(FileStatus status);

}  // namespace rfutil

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

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/extfh.h"
#include "platform/files/keydef.h"

namespace rfutil {

using Bytes = std::vector<std::uint8_t>;
using platform::files::FileStatus;
using platform::files::KeyDefs;

enum class Order { Stored, Key };

// Creates `name` anew and empty (replacing a file of that name). Returns the status of the open
// or close that failed, "00" on success.
FileStatus createFile(const std::string& name, std::uint16_t recordLength, const KeyDefs& keys);

// Writes `records` into the existing indexed file `name` in the order given (open I-O, write,
// close). Stops at the first write that fails; `written` (when given) counts the records written.
FileStatus loadRecords(const std::string& name, const std::vector<Bytes>& records, std::size_t* written = nullptr);

// Every record of `name`: in stored order (through a data view) or in prime-key order.
std::vector<Bytes> readAll(const std::string& name, Order order, FileStatus* status = nullptr);

// One line of the load format: "hex:" then hex digits (blanks allowed between them), or "text:"
// then text in UTF-8, converted to code page 850 and blank-padded. The result must not exceed the
// record length; shorter records are padded with blanks (text) or X'00' (hex).
std::optional<Bytes> parseRecordLine(std::string_view line, std::size_t recordLength, std::string& error);

// A record for the dump: hex digits, or its text in UTF-8 (bytes below X'20' shown as '.').
std::string formatRecord(const Bytes& record, bool hex);

}  // namespace rfutil

#include "tools/rftool/rfutil.h"

#include <algorithm>
#include <cctype>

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
        error = std::string("not a hex digit: '") + c + "'";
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
      error = "odd number of hex digits";
      return std::nullopt;
    }
    if (rec.size() > recordLength) {
      error = "record of " + std::to_string(rec.size()) + " bytes, longer than " + std::to_string(recordLength);
      return std::nullopt;
    }
    rec.resize(recordLength, 0);
    return rec;
  }
  if (line.starts_with("text:")) {
    line.remove_prefix(5);
    std::string cp = records::toCp850(line);
    if (cp.size() > recordLength) {
      error = "text of " + std::to_string(cp.size()) + " characters, longer than " + std::to_string(recordLength);
      return std::nullopt;
    }
    rec.assign(cp.begin(), cp.end());
    rec.resize(recordLength, ' ');
    return rec;
  }
  error = "a record line begins with \"hex:\" or \"text:\"";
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

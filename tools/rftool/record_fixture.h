// Record files for test fixtures, made through the record-file tool's library (rfutil): an indexed
// file with its key notation and its records in the stored order wanted. A fixture that cannot be
// made fails the test. rfutil::readAll reads a file back in stored or key order.
//
//   rfutil::testing::makeRecordFile("FX01.DAT", 58, {"0:6"}, {entry1, entry2});
//   auto inKeyOrder = rfutil::readAll("FX01.DAT", rfutil::Order::Key);
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/rftool/rfutil.h"

namespace rfutil::testing {

using Record = std::vector<std::uint8_t>;

// Creates `name` anew with the keys in notation ("0:6", "6:10d", ...), holding `rows` in this
// stored order.
inline void makeRecordFile(const std::string& name, std::size_t recordLength,
                           const std::vector<std::string>& keys, const std::vector<Record>& rows = {}) {
  auto defs = platform::files::parseKeys(keys);
  ASSERT_TRUE(defs.has_value()) << name;
  ASSERT_EQ(rfutil::createFile(name, static_cast<std::uint16_t>(recordLength), *defs), records::kStatusOk) << name;
  if (rows.empty()) return;
  ASSERT_EQ(rfutil::loadRecords(name, rows), records::kStatusOk) << name;
}

}  // namespace rfutil::testing

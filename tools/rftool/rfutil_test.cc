#include "tools/rftool/rfutil.h"
#include "tools/testing/scratch_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

namespace rfutil {
namespace {

class RfutilTest : public ::testing::Test {
 protected:
  tools::testing::ScratchFolder folder{"rfutil"};
  std::string dir = folder.path().string();
};

Bytes rec(const std::string& s, std::size_t len = 8) {
  Bytes b(s.begin(), s.end());
  b.resize(len, ' ');
  return b;
}

TEST_F(RfutilTest, LoadsInTheOrderGivenAndReadsBackStoredOrKeyOrder) {
  std::string name = dir + "/F.DAT";
  auto keys = platform::files::parseKeys({"0:2", "4:2"}).value();
  ASSERT_EQ(createFile(name, 8, keys), records::kStatusOk);
  std::size_t written = 0;
  ASSERT_EQ(loadRecords(name, {rec("30  zz"), rec("10  yy"), rec("20  xx")}, &written), records::kStatusOk);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(readAll(name, Order::Stored), (std::vector<Bytes>{rec("30  zz"), rec("10  yy"), rec("20  xx")}));
  EXPECT_EQ(readAll(name, Order::Key), (std::vector<Bytes>{rec("10  yy"), rec("20  xx"), rec("30  zz")}));

  // A duplicate stops the load after the records before it.
  EXPECT_EQ(loadRecords(name, {rec("40  ww"), rec("50  xx"), rec("60  vv")}, &written), records::kStatusDuplicate);
  EXPECT_EQ(written, 1u);
  EXPECT_EQ(readAll(name, Order::Key).size(), 4u);

  platform::files::StoredAttributes attrs;
  ASSERT_EQ(platform::files::readStoredAttributes(name, attrs), records::kStatusOk);
  EXPECT_EQ(attrs.recordLength, 8);
  EXPECT_EQ(attrs.keys, keys);

  FileStatus st;
  EXPECT_TRUE(readAll(dir + "/NONE.DAT", Order::Key, &st).empty());
  EXPECT_EQ(st, records::kStatusFileMissing);
}

TEST(RecordLines, HexAndTextForms) {
  std::string err;
  EXPECT_EQ(parseRecordLine("hex:000C 019C", 6, err), (Bytes{0x00, 0x0C, 0x01, 0x9C, 0, 0}));
  EXPECT_EQ(parseRecordLine("text:Grüße", 7, err), (Bytes{'G', 'r', 0x81, 0xE1, 'e', ' ', ' '}));
  EXPECT_EQ(parseRecordLine("text:abc\r\n", 3, err), (Bytes{'a', 'b', 'c'}));
  for (const char* bad : {"hex:0G", "hex:123", "hex:00000000000000", "text:too long", "0C019C"}) {
    err.clear();
    EXPECT_FALSE(parseRecordLine(bad, 6, err)) << bad;
    EXPECT_FALSE(err.empty()) << bad;
  }
  EXPECT_EQ(formatRecord({0x00, 0x9C, 'A'}, true), "009C41");
  EXPECT_EQ(formatRecord({0x01, 0x81, 'A'}, false), ".üA");
}

}  // namespace
}  // namespace rfutil

/*
 * Drives EXTFH and the functions around it through the File helper from test_support.h, which
 * holds a control block and its record area over a file in a TempDir that each test gets new. Most
 * tests first build a file with create, closed and with its records written in a known order, and
 * then open it again in the mode the case needs. Injected failures (testing::failNth) and the
 * output budget are process-wide, so TearDown and a scoped Restore reset them before the next
 * test. The last two suites check file-name resolution and the output budget with environment
 * variables, and SavedVariable restores those variables afterwards.
 */
#include "platform/files/extfh.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/files/fault_hooks.h"
#include "platform/files/file_names.h"
#include "platform/files/memory_settings.h"
#include "platform/files/test_support.h"

namespace platform::files {
namespace {

using namespace test;
using records::kStatusOk;

// A menu file: 58-byte records, prime key 0:6 (three packed numbers).
struct MenuFile : File {
  // Every menu record is 58 bytes long, with one unique prime key of six bytes at offset 0.
  explicit MenuFile(const std::string& name) : File(name, 58, {"0:6"}) {}
  // The record starts with three two-byte packed numbers: a zero, the menu and the item. The
  // optional text follows at offset 6.
  static Bytes entry(int menu, int item, const std::string& txt = "") {
    return cat({packed3(0), packed3(menu), packed3(item), text(txt)});
  }
  // Gives only the six-byte prime key, to compare with key6 of a record that was read.
  static Bytes key(int menu, int item) { return cat({packed3(0), packed3(menu), packed3(item)}); }
};

class ExtfhTest : public ::testing::Test {
 protected:
  // The failNth hooks stay armed across tests, so each test clears them here; otherwise a leftover
  // hook would fail an operation in a later test.
  void TearDown() override { testing::clearFailures(); }
  // Creates `f`'s file with `records` written in the order given, and leaves it closed.
  void create(File& f, const std::vector<Bytes>& records) {
    // Output followed by a close makes an empty store. The records are then written in an I-O
    // open, so the stored order is the order of `records`, which the data-view test relies on.
    ASSERT_EQ(f.op(FH_OPEN_OUTPUT), kStatusOk);
    ASSERT_EQ(f.op(FH_CLOSE), kStatusOk);
    ASSERT_EQ(f.op(FH_OPEN_I_O), kStatusOk);
    for (const auto& r : records) ASSERT_EQ(f.put(r), kStatusOk);
    ASSERT_EQ(f.op(FH_CLOSE), kStatusOk);
  }
  // For a MenuFile these are the prime key bytes of the record that was read last.
  Bytes key6(const File& f) const { return Bytes(f.area.begin(), f.area.begin() + 6); }
  TempDir dir;
};

TEST_F(ExtfhTest, KeysCompareAsUnsignedBytesAndStartsFindTheFirstEntryOfAMenu) {
  MenuFile f(dir.file("FX01.DAT"));
  // The records are written out of key order, so only key order can explain the order in which
  // they come back.
  create(f, {MenuFile::entry(100, 0), MenuFile::entry(19, 10), MenuFile::entry(0, 0), MenuFile::entry(19, 2),
             MenuFile::entry(19, 1), MenuFile::entry(20, 1)});
  ASSERT_EQ(f.op(FH_OPEN_INPUT), kStatusOk);

  // Whole file in key order: 0/19/10 before 0/100/0.
  std::vector<Bytes> order;
  while (f.op(FH_READ_NEXT) == kStatusOk) order.push_back(key6(f));
  EXPECT_EQ(f.fcb.FCBStatus, records::kStatusEnd);
  // The literal keys are compared byte for byte with key6 of each record read, and they are listed
  // in unsigned byte order.
  EXPECT_EQ(order, (std::vector<Bytes>{MenuFile::key(0, 0),
                                       {0, 0x0C, 0x01, 0x9C, 0x00, 0x1C}, {0, 0x0C, 0x01, 0x9C, 0x00, 0x2C},
                                       {0, 0x0C, 0x01, 0x9C, 0x01, 0x0C}, {0, 0x0C, 0x02, 0x0C, 0x00, 0x1C},
                                       {0, 0x0C, 0x10, 0x0C, 0x00, 0x0C}}));
  // Once the end has been reached there is no position left, so a further read-next answers "no
  // position" instead of "end" again.
  EXPECT_EQ(f.op(FH_READ_NEXT), records::kStatusNoPosition);

  // Start not less on (0, 19, 0) with key length 6: the first entry of menu 19, then the rest.
  Bytes start = MenuFile::entry(19, 0);
  // No entry (19, 0) exists, so "not less" lands on the first entry that is greater, (19, 1).
  // Read-next then goes on from there.
  ASSERT_EQ(f.withKey(start, FH_START_NOT_LESS, 6), kStatusOk);
  ASSERT_EQ(f.op(FH_READ_NEXT), kStatusOk);
  EXPECT_EQ(key6(f), MenuFile::key(19, 1));
  ASSERT_EQ(f.op(FH_READ_NEXT), kStatusOk);
  EXPECT_EQ(key6(f), MenuFile::key(19, 2));

  // Start equal on a prefix: key length 4 finds menu 20; menu 21 has no entry.
  ASSERT_EQ(f.withKey(MenuFile::entry(20, 99), FH_START_EQUAL, 4), kStatusOk);
  ASSERT_EQ(f.op(FH_READ_NEXT), kStatusOk);
  EXPECT_EQ(key6(f), MenuFile::key(20, 1));
  EXPECT_EQ(f.withKey(MenuFile::entry(21, 0), FH_START_EQUAL, 4), records::kStatusNotFound);
  // A start that fails leaves no position to read from.
  EXPECT_EQ(f.op(FH_READ_NEXT), records::kStatusNoPosition);
  // An equal start on the full key needs that exact key, and (19, 3) was never written.
  EXPECT_EQ(f.withKey(MenuFile::entry(19, 3), FH_START_EQUAL, 6), records::kStatusNotFound);
  // Start greater on a prefix skips every key with that prefix.
  ASSERT_EQ(f.withKey(MenuFile::entry(19, 0), FH_START_GREATER, 4), kStatusOk);
  ASSERT_EQ(f.op(FH_READ_NEXT), kStatusOk);
  EXPECT_EQ(key6(f), MenuFile::key(20, 1));
  // (100, 0) is the highest key in the file, so nothing is greater than it.
  EXPECT_EQ(f.withKey(MenuFile::entry(100, 0), FH_START_GREATER, 6), records::kStatusNotFound);
}

TEST_F(ExtfhTest, StartGreaterOnClientAndTenZeroBytesFindsTheClientsFirstUser) {
  // The prime key 0:12 is a two-byte packed client number followed by ten bytes of the user name.
  File f(dir.file("FX00.DAT"), 210, {"0:12"});
  auto user = [](int client, const std::string& key) { return cat({packed3(client), text(key)}); };
  create(f, {user(2, "ZZZ"), user(1, "\x01USER"), user(1, "AAA"), user(0, "\xFF\xFF"), user(1, "\x80X")});
  ASSERT_EQ(f.op(FH_OPEN_I_O), kStatusOk);
  // Every name of client 1 is greater than ten zero bytes, even "\x01USER", so the start lands on
  // that client's first user. The records of client 0 all lie before it.
  ASSERT_EQ(f.withKey(cat({packed3(1), Bytes(10, 0)}), FH_START_GREATER, 12), kStatusOk);
  std::vector<std::string> seen;
  // The loop stops at the first record whose client bytes differ, here the record of client 2, or
  // at the end of the file.
  while (f.op(FH_READ_NEXT) == kStatusOk && f.area[0] == packed3(1)[0] && f.area[1] == packed3(1)[1])
    seen.emplace_back(f.area.begin() + 2, f.area.begin() + 7);
  // The names come back padded with spaces. Their order 0x01 < 'A' < 0x80 shows that keys compare
  // as unsigned bytes.
  EXPECT_EQ(seen, (std::vector<std::string>{"\x01USER", "AAA  ", "\x80X   "}));
}

TEST_F(ExtfhTest, ReadKeyWriteRewriteDeleteAndTheirStatuses) {
  MenuFile f(dir.file("FX01.DAT"));
  create(f, {MenuFile::entry(1, 1, "one"), MenuFile::entry(1, 2, "two")});
  ASSERT_EQ(f.op(FH_OPEN_I_O), kStatusOk);
  // A second open of a block that is already open is refused, and the block stays open I-O.
  EXPECT_EQ(f.op(FH_OPEN_I_O), records::kStatusAlreadyOpen);

  ASSERT_EQ(f.withKey(MenuFile::entry(1, 2), FH_READ_KEY), kStatusOk);
  EXPECT_EQ(f.area[6], 't');
  EXPECT_EQ(f.fcb.FCBRecordLength, 58);
  // Read-next continues after the key read.
  EXPECT_EQ(f.op(FH_READ_NEXT), records::kStatusEnd);
  EXPECT_EQ(f.withKey(MenuFile::entry(1, 3), FH_READ_KEY), records::kStatusNotFound);

  // Writing a record whose prime key is already stored answers "22".
  EXPECT_EQ(f.put(MenuFile::entry(1, 1, "again")), records::kStatusDuplicate);
  EXPECT_EQ(f.put(MenuFile::entry(1, 3, "three")), kStatusOk);
  EXPECT_EQ(f.put(MenuFile::entry(1, 1, "ONE"), FH_REWRITE), kStatusOk);
  // A rewrite needs a stored record with the same prime key, and (9, 9) has none.
  EXPECT_EQ(f.put(MenuFile::entry(9, 9, "none"), FH_REWRITE), records::kStatusNotFound);
  EXPECT_EQ(f.put(MenuFile::entry(1, 2), FH_DELETE), kStatusOk);
  EXPECT_EQ(f.put(MenuFile::entry(1, 2), FH_DELETE), records::kStatusNotFound);
  ASSERT_EQ(f.withKey(MenuFile::entry(1, 1), FH_READ_KEY), kStatusOk);
  EXPECT_EQ(std::string(f.area.begin() + 6, f.area.begin() + 9), "ONE");
  ASSERT_EQ(f.op(FH_CLOSE), kStatusOk);
  EXPECT_EQ(f.fcb.FCBOpenMode, OPEN_CLOSED);
  EXPECT_EQ(f.op(FH_CLOSE), kStatusOk);  // closing a closed file does nothing

  // Operations that the open mode does not allow.
  EXPECT_EQ(f.op(FH_READ_NEXT), records::kStatusNotAllowedRead);
  EXPECT_EQ(f.op(FH_WRITE), records::kStatusNotAllowedWrite);
  EXPECT_EQ(f.op(FH_REWRITE), records::kStatusNotAllowedRewrite);
  ASSERT_EQ(f.op(FH_OPEN_INPUT), kStatusOk);
  EXPECT_EQ(f.fcb.FCBOpenMode, OPEN_INPUT);
  EXPECT_EQ(f.op(FH_WRITE), records::kStatusNotAllowedWrite);
  // A delete in an input open answers the same status as a rewrite.
  EXPECT_EQ(f.op(FH_DELETE), records::kStatusNotAllowedRewrite);
  ASSERT_EQ(f.op(FH_CLOSE), kStatusOk);
  ASSERT_EQ(f.op(FH_OPEN_OUTPUT), kStatusOk);
  // An output open allows only writes.
  EXPECT_EQ(f.op(FH_READ_KEY), records::kStatusNotAllowedRead);
  EXPECT_EQ(f.op(FH_REWRITE), records::kStatusNotAllowedRewrite);
}

TEST_F(ExtfhTest, AlternateKeysAreUniqueAndSelectedByKeyId) {
  // 20-byte records: prime 0:4, alternates 4:6+0:4 and 10:3+13:2 (the last one may collide).
  File f(dir.file("ALT.DAT"), 20, {"0:4", "4:6+0:4", "10:3+13:2"});
  auto rec = [](const std::string& s) { return text(s); };
  // Key 1 of "0003bbbbbbXXY00" is "bbbbbb" followed by "0003", and key 2 is "XXY" followed by
  // "00".
  create(f, {rec("0003bbbbbbXXY00"), rec("0001cccccc00A11"), rec("0002aaaaaaZZZ22")});
  ASSERT_EQ(f.op(FH_OPEN_I_O), kStatusOk);

  // Read-next follows the key of the last start.
  Bytes probe = rec("0000aaaaaa");
  // On key 1 with length 6, the order is aaaaaa (0002), bbbbbb (0003), cccccc (0001), which gives
  // "0002 0003 0001".
  ASSERT_EQ(f.withKey(probe, FH_START_NOT_LESS, 6, 1), kStatusOk);
  f.fcb.FCBKeyId = 0;  // changing the key id after the start does not change the order
  std::string order;
  while (f.op(FH_READ_NEXT) == kStatusOk) order += std::string(f.area.begin(), f.area.begin() + 4) + " ";
  EXPECT_EQ(order, "0002 0003 0001 ");

  // Read by an alternate key.
  f.fill(rec("xxxx      ZZZ22     "));
  f.fcb.FCBKeyId = 2;
  ASSERT_EQ(f.op(FH_READ_KEY), kStatusOk);
  EXPECT_EQ(std::string(f.area.begin(), f.area.begin() + 4), "0002");
  EXPECT_EQ(f.op(FH_READ_NEXT), records::kStatusEnd);  // continues on key 2 after ZZZ22
  f.fcb.FCBKeyId = 0;

  // A write or rewrite that would duplicate an alternate key is refused with "22", file unchanged.
  EXPECT_EQ(f.put(rec("0004ddddddZZZ22")), records::kStatusDuplicate);
  EXPECT_EQ(f.put(rec("0001ccccccZZZ22"), FH_REWRITE), records::kStatusDuplicate);
  EXPECT_EQ(f.put(rec("0001ccccccQQQ22"), FH_REWRITE), kStatusOk);
  // This proves that the refused write stored nothing.
  EXPECT_EQ(f.withKey(rec("0004"), FH_READ_KEY), records::kStatusNotFound);
  f.fcb.FCBKeyId = 4;
  // Only key ids 0 to 2 are defined for this file.
  EXPECT_NE(f.op(FH_READ_KEY), kStatusOk);  // no such key
}

TEST_F(ExtfhTest, DataViewReadsStoredOrderAndSequentialFilesAreFlat) {
  MenuFile f(dir.file("FX01.DAT"));
  create(f, {MenuFile::entry(3, 0, "c"), MenuFile::entry(1, 0, "a"), MenuFile::entry(2, 0, "b")});
  Bytes area(58);
  // The view reads the file's records in stored order, which is the order create wrote them: 3, 1,
  // 2.
  auto view = dataView(f.name_, area);
  view.FCBLockMode = LOCK_EXCLUSIVE;
  EXTFH(FH_OPEN_INPUT, view);
  ASSERT_EQ(view.FCBStatus, kStatusOk);
  std::string order;
  for (EXTFH(FH_READ_NEXT, view); view.FCBStatus == kStatusOk; EXTFH(FH_READ_NEXT, view))
    order += static_cast<char>(area[6]);
  EXPECT_EQ(order, "cab");
  EXPECT_EQ(view.FCBStatus, records::kStatusEnd);
  EXTFH(FH_CLOSE, view);
  EXTFH(FH_OPEN_OUTPUT, view);
  EXPECT_EQ(view.FCBStatus, records::kStatusNoPermission);  // a data view is only read

  std::string seqName = dir.file("SAVE.DAT");
  Bytes rec(5);
  // A sequential file has fixed five-byte records stored back to back, with no keys.
  auto seq = sequentialFile(seqName, rec);
  EXTFH(FH_OPEN_INPUT, seq);
  // An input open does not create a missing file; it answers "35".
  EXPECT_EQ(seq.FCBStatus, records::kStatusFileMissing);
  EXTFH(FH_OPEN_OUTPUT, seq);
  ASSERT_EQ(seq.FCBStatus, kStatusOk);
  for (char c : std::string("xyz")) {
    rec.assign(5, static_cast<std::uint8_t>(c));
    EXTFH(FH_WRITE, seq);
    ASSERT_EQ(seq.FCBStatus, kStatusOk);
  }
  EXPECT_FALSE(std::filesystem::exists(seqName));  // only at the close
  EXTFH(FH_CLOSE, seq);
  ASSERT_EQ(seq.FCBStatus, kStatusOk);
  // The three records are stored one after another with nothing between them, fifteen bytes in
  // all.
  EXPECT_EQ(readBytes(seqName), text("xxxxxyyyyyzzzzz"));
  EXTFH(FH_OPEN_INPUT, seq);
  ASSERT_EQ(seq.FCBStatus, kStatusOk);
  order.clear();
  for (EXTFH(FH_READ_NEXT, seq); seq.FCBStatus == kStatusOk; EXTFH(FH_READ_NEXT, seq)) order += static_cast<char>(rec[0]);
  EXPECT_EQ(order, "xyz");
  EXPECT_EQ(seq.FCBStatus, records::kStatusEnd);
  EXTFH(FH_CLOSE, seq);
}

TEST_F(ExtfhTest, OutputReplacesTheFileOnlyAtASuccessfulClose) {
  MenuFile f(dir.file("FX01.DAT"));
  create(f, {MenuFile::entry(1, 1, "old")});
  Bytes before = readBytes(f.name_);

  ASSERT_EQ(f.op(FH_OPEN_OUTPUT), kStatusOk);
  ASSERT_EQ(f.put(MenuFile::entry(2, 2, "new")), kStatusOk);
  EXPECT_EQ(f.put(MenuFile::entry(2, 2, "dup")), records::kStatusDuplicate);
  EXPECT_EQ(readBytes(f.name_), before);
  // Resetting the handle drops the block without an FH_CLOSE. Clearing the open mode lets the next
  // open go ahead.
  f.fcb.handle.reset();  // abandoned without a close: the old file stays
  f.fcb.FCBOpenMode = OPEN_CLOSED;
  EXPECT_EQ(readBytes(f.name_), before);
  // The build folder beside the file is gone as well, not only the old file left unchanged.
  EXPECT_FALSE(std::filesystem::exists(f.name_ + ".new"));

  ASSERT_EQ(f.op(FH_OPEN_OUTPUT), kStatusOk);
  ASSERT_EQ(f.put(MenuFile::entry(2, 2, "new")), kStatusOk);
  ASSERT_EQ(f.op(FH_CLOSE), kStatusOk);
  ASSERT_EQ(f.op(FH_OPEN_INPUT), kStatusOk);
  ASSERT_EQ(f.op(FH_READ_NEXT), kStatusOk);
  EXPECT_EQ(f.area[6], 'n');
  EXPECT_EQ(f.op(FH_READ_NEXT), records::kStatusEnd);
}

TEST_F(ExtfhTest, OutputRefusesDuplicateKeysAtTheWrite) {
  // Key 1 is the three bytes at offset 10, and key 2 is the three bytes at 13 followed by the
  // prime key.
  File f(dir.file("ALT.DAT"), 16, {"0:4", "10:3", "13:3+0:4"});
  ASSERT_EQ(f.op(FH_OPEN_OUTPUT), kStatusOk);
  EXPECT_EQ(f.put(text("0001      AAAxyz")), kStatusOk);
  EXPECT_EQ(f.put(text("0002      AAAxyz")), records::kStatusDuplicate);  // the first alternate key
  EXPECT_EQ(f.put(text("0002      BBBxyz")), kStatusOk);
  EXPECT_EQ(f.put(text("0001      CCCxyz")), records::kStatusDuplicate);  // the prime key
  // For i = 3, k is "1003" and the record is "1003      003xyz", so all three keys are unique.
  // Records 0001 and 0002 plus i = 3 to 999 make 999 records.
  for (int i = 3; i < 1000; ++i) {  // enough rows to make the fingerprint sets grow
    std::string k = std::to_string(1000 + i);
    ASSERT_EQ(f.put(text(k + "      " + k.substr(1) + "xyz")), kStatusOk) << i;
  }
  ASSERT_EQ(f.op(FH_CLOSE), kStatusOk);

  ASSERT_EQ(f.op(FH_OPEN_I_O), kStatusOk);
  f.fill(text("xxxx      BBB"));
  f.fcb.FCBKeyId = 1;
  ASSERT_EQ(f.op(FH_READ_KEY), kStatusOk);
  EXPECT_EQ(std::string(f.area.begin(), f.area.begin() + 4), "0002");
  f.fcb.FCBKeyId = 0;
  // In the I-O open the alternate key is checked through its stored index. "AAA" belongs to 0001.
  EXPECT_EQ(f.put(text("0003      AAAxyz")), records::kStatusDuplicate);  // the index exists now
  int count = 0;
  ASSERT_EQ(f.withKey(text("0000"), FH_START_NOT_LESS), kStatusOk);
  while (f.op(FH_READ_NEXT) == kStatusOk) ++count;
  EXPECT_EQ(count, 999);
}

TEST_F(ExtfhTest, LargeOutputKeepsEveryKeyUniqueWhetherItsIndexIsMadeAtOnceOrAtTheClose) {
  // Key 1 follows the prime key (its index is made early), key 2 is scattered (made at the close).
  File f(dir.file("BIG.DAT"), 18, {"0:6", "6:6", "12:6"});
  auto rec = [](int prime, int second, int third) {
    char b[40];  // three ints of any value fit
    std::snprintf(b, sizeof b, "%06d%06d%06d", prime, second, third);
    return text(b);
  };
  ASSERT_EQ(f.op(FH_OPEN_OUTPUT), kStatusOk);
  constexpr int kRows = 6000;
  for (int i = 0; i < kRows; ++i) ASSERT_EQ(f.put(rec(i, i, (i * 7919) % 100003)), kStatusOk) << i;
  // 17 is the key 1 of row 17.
  EXPECT_EQ(f.put(rec(kRows, 17, 99999)), records::kStatusDuplicate);
  // The key 2 of row 17 is repeated, this time on the scattered index.
  EXPECT_EQ(f.put(rec(kRows, 99999, (17 * 7919) % 100003)), records::kStatusDuplicate);
  // The prime key 5 already exists.
  EXPECT_EQ(f.put(rec(5, 99999, 99998)), records::kStatusDuplicate);
  ASSERT_EQ(f.put(rec(kRows, kRows, 99999)), kStatusOk);
  ASSERT_EQ(f.op(FH_CLOSE), kStatusOk);

  ASSERT_EQ(f.op(FH_OPEN_I_O), kStatusOk);
  for (std::uint16_t id : {1, 2}) {
    // Both reads look up row 4321: through key 1 with 4321, and through key 2 with its scattered
    // value. The prime key 0 in the area plays no part.
    f.fill(rec(0, 4321, (4321 * 7919) % 100003));
    f.fcb.FCBKeyId = id;
    ASSERT_EQ(f.op(FH_READ_KEY), kStatusOk) << id;
    EXPECT_EQ(std::string(f.area.begin(), f.area.begin() + 6), "004321");
  }
  f.fcb.FCBKeyId = 0;
  // These two writes repeat key 1 and then key 2 of row 3, this time against the indexes of the
  // stored file.
  EXPECT_EQ(f.put(rec(kRows + 1, 3, 99997)), records::kStatusDuplicate);
  EXPECT_EQ(f.put(rec(kRows + 1, 99997, (3 * 7919) % 100003)), records::kStatusDuplicate);
  ASSERT_EQ(f.withKey(text("000000"), FH_START_NOT_LESS), kStatusOk);
  int count = 0;
  while (f.op(FH_READ_NEXT) == kStatusOk) ++count;
  // The count is the 6000 rows of the loop plus the one record written after the refused ones.
  EXPECT_EQ(count, kRows + 1);
}

TEST_F(ExtfhTest, BeyondTheOutputBoundADuplicateFailsTheCloseAndKeepsTheOldFile) {
  File f(dir.file("BND.DAT"), 12, {"0:6", "6:6"});
  auto rec = [](int prime, int second) {
    char b[32];  // room for any two ints
    // Key 1 is (second * 7919) % 100003, so the rows written in order give key 1 values in no
    // particular order.
    std::snprintf(b, sizeof b, "%06d%06d", prime, (second * 7919) % 100003);  // key 1 scattered
    return text(b);
  };
  create(f, {rec(999999, 1)});
  Bytes before = readBytes(f.name_);
  setOutputBudget(8 << 10);  // 4 KiB of fingerprints: the alternate keys of 384 records
  // The destructor restores the default budget even when an ASSERT leaves the test early.
  struct Restore {
    ~Restore() { setOutputBudget(0); }
  } restore;

  ASSERT_EQ(f.op(FH_OPEN_OUTPUT), kStatusOk);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(f.put(rec(i, i)), kStatusOk) << i;
  // Record 1000 repeats the key 1 of row 10, which lies inside the bound, so the write itself
  // refuses it.
  EXPECT_EQ(f.put(rec(1000, 10)), records::kStatusDuplicate);  // within the bound: at the write
  // Record 1001 repeats the key 1 of row 900, which lies beyond the bound, so the write accepts it
  // and the check happens at the close.
  ASSERT_EQ(f.put(rec(1001, 900)), kStatusOk);                 // beyond it: left to the close
  ASSERT_EQ(f.put(rec(1002, 1002)), kStatusOk);
  f.fill(text("xxxxxxxxxxxx"));
  EXPECT_EQ(f.op(FH_CLOSE), records::kStatusDuplicate);
  // When the close fails with "22", the record area holds the record that repeated an earlier key.
  EXPECT_EQ(f.area, rec(1001, 900));  // the record whose key an earlier one had
  EXPECT_EQ(readBytes(f.name_), before);
  EXPECT_FALSE(std::filesystem::exists(f.name_ + ".new"));

  // Without the duplicate the same build replaces the file, every key unique and readable.
  ASSERT_EQ(f.op(FH_OPEN_OUTPUT), kStatusOk);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(f.put(rec(i, i)), kStatusOk) << i;
  ASSERT_EQ(f.op(FH_CLOSE), kStatusOk);
  ASSERT_EQ(f.op(FH_OPEN_INPUT), kStatusOk);
  // Read by key 1 with the scattered value of 900; the row with prime key 900 owns that value.
  f.fill(rec(0, 900));
  f.fcb.FCBKeyId = 1;
  ASSERT_EQ(f.op(FH_READ_KEY), kStatusOk);
  EXPECT_EQ(f.area, rec(900, 900));
}

TEST_F(ExtfhTest, AttributesAreCheckedAtOpen) {
  MenuFile f(dir.file("FX01.DAT"));
  create(f, {MenuFile::entry(1, 1)});
  // A shorter record length, another prime key, or an extra key each fail the open with "39"
  // against what is stored.
  File shorter(f.name_, 57, {"0:6"});
  EXPECT_EQ(shorter.op(FH_OPEN_INPUT), records::kStatusAttributesDiffer);
  File otherKey(f.name_, 58, {"0:4"});
  EXPECT_EQ(otherKey.op(FH_OPEN_I_O), records::kStatusAttributesDiffer);
  File moreKeys(f.name_, 58, {"0:6", "6:4+0:6"});
  EXPECT_EQ(moreKeys.op(FH_OPEN_INPUT), records::kStatusAttributesDiffer);
  File missing(dir.file("FX99.DAT"), 58, {"0:6"});
  EXPECT_EQ(missing.op(FH_OPEN_INPUT), records::kStatusFileMissing);
  EXPECT_EQ(missing.op(FH_OPEN_I_O), records::kStatusFileMissing);
  // Neither an input open nor an I-O open of a missing file creates it.
  EXPECT_FALSE(std::filesystem::exists(missing.name_));

  StoredAttributes attrs;
  ASSERT_EQ(readStoredAttributes(f.name_, attrs), kStatusOk);
  EXPECT_EQ(attrs.recordLength, 58);
  EXPECT_EQ(attrs.keys, parseKeys({"0:6"}).value());
}

TEST_F(ExtfhTest, ReadNextSeesWhatAnotherControlBlockWroteMeanwhile) {
  MenuFile reader(dir.file("FX01.DAT"));
  std::vector<Bytes> recs;
  for (int i = 0; i < 40; i += 2) recs.push_back(MenuFile::entry(1, i));
  create(reader, recs);
  MenuFile writer(reader.name_);
  ASSERT_EQ(reader.op(FH_OPEN_INPUT), kStatusOk);
  ASSERT_EQ(writer.op(FH_OPEN_I_O), kStatusOk);
  std::vector<int> seen;
  // Builds the item number from the digits in bytes 4 and 5: the two nibbles of byte 4 and the
  // high nibble of byte 5.
  auto item = [&] { return (reader.area[4] >> 4) * 100 + (reader.area[4] & 15) * 10 + (reader.area[5] >> 4); };
  // The first six reads return items 0 to 10, and the reader may already hold more records read
  // ahead.
  for (int n = 0; n < 6; ++n) {
    ASSERT_EQ(reader.op(FH_READ_NEXT), kStatusOk);
    seen.push_back(item());
  }
  // The reader has read ahead; the writer adds 11, deletes 12 and rewrites 14.
  ASSERT_EQ(writer.put(MenuFile::entry(1, 11)), kStatusOk);
  ASSERT_EQ(writer.put(MenuFile::entry(1, 12), FH_DELETE), kStatusOk);
  ASSERT_EQ(writer.put(MenuFile::entry(1, 14, "changed"), FH_REWRITE), kStatusOk);
  // The records read ahead are dropped after the writer's commits. So item 11 appears, item 12 is
  // gone, and item 14 has its new text.
  for (int n = 0; n < 3; ++n) {
    ASSERT_EQ(reader.op(FH_READ_NEXT), kStatusOk);
    seen.push_back(item());
    if (item() == 14) {
      EXPECT_EQ(std::string(reader.area.begin() + 6, reader.area.begin() + 13), "changed");
    }
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 2, 4, 6, 8, 10, 11, 14, 16}));
}

TEST_F(ExtfhTest, TheTestHookFailsTheNthOperationOfAKind) {
  MenuFile f(dir.file("FX01.DAT"));
  create(f, {MenuFile::entry(1, 1), MenuFile::entry(1, 2), MenuFile::entry(1, 3)});
  // Each hook fails only the nth call of its operation, with the status given. Calls before and
  // after it run normally.
  testing::failNth(FH_READ_NEXT, 2, records::kStatusIoError);
  testing::failNth(FH_OPEN_I_O, 1, records::kStatusFileLocked);
  EXPECT_EQ(f.op(FH_OPEN_I_O), records::kStatusFileLocked);
  // A failed open leaves the block without a handle.
  EXPECT_FALSE(f.fcb.handle);
  ASSERT_EQ(f.op(FH_OPEN_INPUT), kStatusOk);
  EXPECT_EQ(f.op(FH_READ_NEXT), kStatusOk);
  EXPECT_EQ(f.op(FH_READ_NEXT), records::kStatusIoError);
  // The read after the failure returns the second record, so the failed read moved the position by
  // none.
  EXPECT_EQ(f.op(FH_READ_NEXT), kStatusOk);
  EXPECT_EQ(f.area[5], 0x2C);  // the failed read did nothing
  // The hook is set with kind 0 here, and the next close answers the injected status. A repeated
  // close then answers "00".
  testing::failNth(0, 1, records::kStatusFileLocked);
  EXPECT_EQ(f.op(FH_CLOSE), records::kStatusFileLocked);
  EXPECT_EQ(f.op(FH_CLOSE), kStatusOk);
}

// Restores an environment variable when the test ends.
struct SavedVariable {
  // The name must outlive the object; every caller passes a string literal.
  explicit SavedVariable(const char* n) : name(n) {
    if (const char* v = std::getenv(n)) value = v;
  }
  ~SavedVariable() {
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  const char* name;
  std::optional<std::string> value;
};

TEST(ResolveFileName, MapsDollarNamesThroughTheEnvironment) {
  // The three variables that the resolution consults are captured, so that they can be restored
  // when the test ends.
  SavedVariable saved[] = {SavedVariable("TEMP$"), SavedVariable("dd_TEMP$"), SavedVariable("TMPDIR")};
  EXPECT_EQ(resolveFileName("FX01.DAT"), "FX01.DAT");
  // Trailing spaces are dropped from the name.
  EXPECT_EQ(resolveFileName("FX01.DAT  "), "FX01.DAT");
  ::setenv("TEMP$", "/var/work", 1);
  ::unsetenv("dd_TEMP$");
  EXPECT_EQ(resolveFileName("$TEMP$\\SRT1.DAT"), "/var/work/SRT1.DAT");
  ::setenv("dd_TEMP$", "/dd", 1);
  // When both are set, dd_TEMP$ wins over TEMP$.
  EXPECT_EQ(resolveFileName("$TEMP$\\SRT1.DAT"), "/dd/SRT1.DAT");
  ::unsetenv("dd_TEMP$");
  ::unsetenv("TEMP$");
  ::setenv("TMPDIR", "/scratch", 1);
  // With both unset, TMPDIR is used, and /tmp is used when TMPDIR is unset too.
  EXPECT_EQ(resolveFileName("$TEMP$\\SRT2.DAT"), "/scratch/SRT2.DAT");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(resolveFileName("$TEMP$\\SRT2.DAT"), "/tmp/SRT2.DAT");
  // Set but empty counts as unset: never the root folder.
  ::setenv("dd_TEMP$", "", 1);
  ::setenv("TEMP$", "", 1);
  EXPECT_EQ(resolveFileName("$TEMP$\\SRT2.DAT"), "/tmp/SRT2.DAT");
  // The line says which of the two is unset and which is empty, once for each state (a name of its
  // own, so that no earlier line of this process was told already).
  ::unsetenv("TMPDIR");
  ::unsetenv("dd_LINES$");
  std::string lines;
  // The four calls alternate between empty and unset, so each state occurs twice.
  for (const char* value : std::initializer_list<const char*>{"", nullptr, "", nullptr}) {
    if (value)
      ::setenv("LINES$", value, 1);
    else
      ::unsetenv("LINES$");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(resolveFileName("$LINES$\\SRT3.DAT"), "/tmp/SRT3.DAT");
    lines += ::testing::internal::GetCapturedStderr();
  }
  ::unsetenv("LINES$");
  // Four calls print only two lines: each state is reported only once per process.
  EXPECT_EQ(lines,
            "Dateinamen mit $LINES$: dd_LINES$ ist nicht gesetzt, LINES$ ist leer; verwendet wird /tmp\n"
            "Dateinamen mit $LINES$: weder dd_LINES$ noch LINES$ ist gesetzt; verwendet wird /tmp\n");
  ::setenv("TEMP$", "/var/work", 1);
  EXPECT_EQ(resolveFileName("$TEMP$\\SRT2.DAT"), "/var/work/SRT2.DAT");
  // A name without a $ prefix keeps its relative path, with each backslash turned into a slash.
  EXPECT_EQ(resolveFileName("DIR\\SUB\\F.DAT"), "DIR/SUB/F.DAT");
}

TEST(OutputBudget, FromSettingEnvironmentOrDefault) {
  SavedVariable saved("TARMIK_OUTPUT_BUDGET");
  // The default is 64 MiB.
  constexpr std::size_t kDefault = std::size_t{64} << 20;
  ::unsetenv("TARMIK_OUTPUT_BUDGET");
  EXPECT_EQ(outputBudget(), kDefault);
  struct {
    const char* value;
    std::size_t bytes;
  } good[] = {{"100000", 100000}, {"256K", 256 << 10}, {"256k", 256 << 10}, {"48M", 48 << 20},
              {"2G", std::size_t{2} << 30}, {"", kDefault}};
  for (const auto& g : good) {
    ::setenv("TARMIK_OUTPUT_BUDGET", g.value, 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(outputBudget(), g.bytes) << g.value;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << g.value;
  }
  // Refused with a line, once for each value; the default holds.
  for (const char* bad : {"12x", "0", "-5", "1.5G", "64MB", "M", "99999999999999999999G"}) {
    ::setenv("TARMIK_OUTPUT_BUDGET", bad, 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(outputBudget(), kDefault) << bad;
    // The second call prints nothing more, so each bad value is reported only once.
    EXPECT_EQ(outputBudget(), kDefault) << bad;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "TARMIK_OUTPUT_BUDGET=" + std::string(bad) +
                  " ist keine Speichergröße (Bytes, auch mit K, M oder G); verwendet wird 64M\n");
  }
  setOutputBudget(777);
  EXPECT_EQ(outputBudget(), 777u);
  // Zero does not set a budget; it makes outputBudget return the default again.
  setOutputBudget(0);
  EXPECT_EQ(outputBudget(), kDefault);
}

}  // namespace
}  // namespace platform::files

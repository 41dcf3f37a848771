// Files that are not sound stores: a status, never a crash, never a changed file, and an open that
// fails leaves nothing behind, in the process or beside the file.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "platform/files/extfh.h"
#include "platform/files/test_support.h"

namespace platform::files {
namespace {

using namespace test;

class DamageTest : public ::testing::Test {
 protected:
  // A sound menu file of `n` records in the folder.
  std::string sound(int n) {
    File f(dir.file("FX01.DAT"), 58, {"0:6"});
    EXPECT_EQ(f.op(FH_OPEN_OUTPUT), records::kStatusOk);
    for (int i = 0; i < n; ++i) EXPECT_EQ(f.put(cat({packed3(0), packed3(i / 100), packed3(i % 100), text("entry")})), records::kStatusOk);
    EXPECT_EQ(f.op(FH_CLOSE), records::kStatusOk);
    return f.name_;
  }
  void sql(const std::string& path, const char* statement) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  // Opens `path` for input, for input-output and as a data view, reading everything that opens.
  // Returns the first status that is neither "00" nor an end, for each way; checks that the bytes
  // of the file did not change, that nothing was added beside it (but the writers' lock file that
  // an input-output open that went through makes) and no descriptor stayed open.
  std::vector<FileStatus> tryAllWays(const std::string& path, std::size_t recordLength = 58) {
    Bytes before = readBytes(path);
    auto folder = namesIn(dir.path());
    std::size_t descriptors = openDescriptors();
    std::vector<FileStatus> out;
    for (int way = 0; way < 3; ++way) {
      File f(path, recordLength, {"0:6"});
      if (way == 2) {
        f.fcb = dataView(f.name_, f.area);
        f.fcb.FCBLockMode = LOCK_EXCLUSIVE;
      }
      FileStatus st = f.op(way == 1 ? FH_OPEN_I_O : FH_OPEN_INPUT);
      const std::string lock = std::filesystem::path(path).filename().string() + "-lock";
      if (way == 1 && st == records::kStatusOk && !std::count(folder.begin(), folder.end(), lock)) {
        folder.push_back(lock);
        std::sort(folder.begin(), folder.end());
      }
      while (st == records::kStatusOk) st = f.op(FH_READ_NEXT);
      out.push_back(st);
      f.op(FH_CLOSE);
      EXPECT_EQ(readBytes(path), before) << "way " << way;
      EXPECT_EQ(namesIn(dir.path()), folder) << "way " << way;
      EXPECT_EQ(openDescriptors(), descriptors) << "way " << way;
    }
    return out;
  }
  TempDir dir;
};

TEST_F(DamageTest, ForeignEmptyAndOverwrittenFilesAreCorrupt) {
  std::string path = dir.file("FX01.DAT");
  writeBytes(path, text("Kassenbuch 2024\nnot a record file at all\n"));
  for (auto st : tryAllWays(path)) EXPECT_EQ(st, records::kStatusCorrupt);
  writeBytes(path, {});
  for (auto st : tryAllWays(path)) EXPECT_EQ(st, records::kStatusCorrupt);

  sound(50);
  Bytes b = readBytes(path);
  for (std::size_t i = 0; i < 100; ++i) b[i] = static_cast<std::uint8_t>(i * 7);
  writeBytes(path, b);
  for (auto st : tryAllWays(path)) EXPECT_EQ(st, records::kStatusCorrupt);
}

// Byte 0 zeroed: the file still says it keeps a log, so that SQLite's first read fails only once it
// has looked for one. 100 opens leave no descriptor and nothing beside the file.
TEST_F(DamageTest, FailedOpensOfAFileThatKeepsALogLeaveNothingBehind) {
  std::string path = sound(50);
  Bytes b = readBytes(path);
  b[0] = 0;
  writeBytes(path, b);
  auto folder = namesIn(dir.path());
  std::size_t descriptors = openDescriptors();
  for (int i = 0; i < 100; ++i) {
    File f(path, 58, {"0:6"});
    EXPECT_EQ(f.op(i % 2 ? FH_OPEN_I_O : FH_OPEN_INPUT), records::kStatusCorrupt);
  }
  EXPECT_EQ(openDescriptors(), descriptors);
  EXPECT_EQ(namesIn(dir.path()), folder);
  EXPECT_EQ(readBytes(path), b);
  for (auto st : tryAllWays(path)) EXPECT_EQ(st, records::kStatusCorrupt);
}

TEST_F(DamageTest, ATruncatedFileGivesAStatus) {
  std::string path = sound(3000);
  Bytes whole = readBytes(path);
  for (std::size_t keep : {whole.size() / 2, whole.size() - 4096, std::size_t{4096}, std::size_t{1000}}) {
    writeBytes(path, Bytes(whole.begin(), whole.begin() + static_cast<long>(keep)));
    for (auto st : tryAllWays(path)) EXPECT_TRUE(records::needsReorg(st)) << keep << ": " << st.describe();
  }
}

TEST_F(DamageTest, ADamagedPageInTheMiddleGivesAStatusWhenRead) {
  std::string path = sound(3000);
  Bytes b = readBytes(path);
  for (std::size_t i = b.size() / 2; i < b.size() / 2 + 4096; ++i) b[i] = 0xA5;
  writeBytes(path, b);
  auto ways = tryAllWays(path);
  // The page hit may belong to the table or to the index: at least one way reads through it.
  EXPECT_TRUE(std::any_of(ways.begin(), ways.end(), [](FileStatus s) { return s == records::kStatusCorrupt; }));
  for (auto st : ways) EXPECT_TRUE(records::needsReorg(st) || records::isAtEnd(st)) << st.describe();
}

TEST_F(DamageTest, RandomlyDamagedFilesGiveStatusesAndStayAsTheyAre) {
  std::string path = sound(800);
  Bytes whole = readBytes(path);
  std::mt19937 rng(4711);
  for (int round = 0; round < 30; ++round) {
    Bytes b = whole;
    int hits = std::uniform_int_distribution<int>(1, 40)(rng);
    for (int h = 0; h < hits; ++h)
      b[std::uniform_int_distribution<std::size_t>(0, b.size() - 1)(rng)] = static_cast<std::uint8_t>(rng());
    writeBytes(path, b);
    for (auto st : tryAllWays(path))  // also checks that nothing was written
      EXPECT_TRUE(records::isAtEnd(st) || records::needsReorg(st) || st == records::kStatusIoError)
          << "round " << round << ": " << st.describe();
  }
}

TEST_F(DamageTest, StoreInformationMissingOrDifferent) {
  std::string path = dir.file("FX01.DAT");
  sql(path, "PRAGMA journal_mode=WAL; CREATE TABLE records(rec BLOB, k0 BLOB)");
  for (auto st : tryAllWays(path)) EXPECT_EQ(st, records::kStatusNoStoreInfo);

  std::filesystem::remove(path);
  sound(5);
  sql(path, "DELETE FROM meta WHERE name='keys'");
  for (auto st : tryAllWays(path)) EXPECT_EQ(st, records::kStatusNoStoreInfo);

  sound(5);
  sql(path, "UPDATE meta SET value=2 WHERE name='version'");
  for (auto st : tryAllWays(path)) EXPECT_EQ(st, records::kStatusAttributesDiffer);

  sound(5);
  auto ways = tryAllWays(path, 60);  // another record length
  EXPECT_EQ(ways[0], records::kStatusAttributesDiffer);
  EXPECT_EQ(ways[1], records::kStatusAttributesDiffer);
  EXPECT_EQ(ways[2], records::kStatusEnd);  // a data view takes a larger record area
  auto shorter = tryAllWays(path, 50);
  for (auto st : shorter) EXPECT_EQ(st, records::kStatusAttributesDiffer);
}

// Each key has its unique index as the output build made it, and the store holds nothing the
// handler did not make that could act on its records (a trigger, a view). A file where an index is
// missing or different, or that holds such an object, answers 9/041 for input and I-O (the handler
// could not keep the key unique, would scan, or a write would do more than it says) and stays byte
// for byte as it was; the data view, which a rebuild reads, still reads it.
TEST_F(DamageTest, AMissingOrDifferentIndexOrAForeignObjectMakesTheFileCorrupt) {
  const std::vector<std::string> keys = {"0:6", "6:4", "10:4"};
  std::string path = dir.file("FX01.DAT");
  auto make = [&] {
    std::filesystem::remove(path);
    File f(path, 58, keys);
    ASSERT_EQ(f.op(FH_OPEN_OUTPUT), records::kStatusOk);
    for (int i = 0; i < 20; ++i) {
      std::string k = std::to_string(1000 + i);
      ASSERT_EQ(f.put(cat({packed3(0), packed3(1), packed3(i), text(k + k)})), records::kStatusOk);
    }
    ASSERT_EQ(f.op(FH_CLOSE), records::kStatusOk);
  };
  const std::vector<std::string> changes = {
      "DROP INDEX records_k0",
      "DROP INDEX records_k1",
      "DROP INDEX records_k2",
      "DROP INDEX records_k0; CREATE UNIQUE INDEX records_0 ON records(k0)",
      "DROP INDEX records_k1; CREATE INDEX records_k1 ON records(k1)",
      "DROP INDEX records_k2; CREATE UNIQUE INDEX records_k2 ON records(k2 DESC)",
      "DROP INDEX records_k1; CREATE UNIQUE INDEX records_k1 ON records(k1, k0)",
      "DROP INDEX records_k2; CREATE UNIQUE INDEX records_k2 ON records(k2 COLLATE NOCASE)",
      "DROP INDEX records_k0; CREATE UNIQUE INDEX records_k0 ON records(k0) WHERE length(k0) = 6",
      "DROP INDEX records_k1; CREATE UNIQUE INDEX records_k1 ON records(k2)",
      "CREATE TRIGGER gone AFTER INSERT ON records BEGIN DELETE FROM records WHERE rowid = new.rowid; END",
      "CREATE TRIGGER kept BEFORE DELETE ON meta BEGIN SELECT 1; END",
      "CREATE VIEW every AS SELECT rec FROM records",
  };
  for (const auto& change : changes) {
    make();
    sql(path, change.c_str());
    Bytes before = readBytes(path);
    for (std::uint16_t op : {FH_OPEN_INPUT, FH_OPEN_I_O}) {
      File f(path, 58, keys);
      EXPECT_EQ(f.op(op), records::kStatusCorrupt) << change << " " << std::hex << op;
      f.op(FH_CLOSE);
      EXPECT_EQ(readBytes(path), before) << change;
    }
    File view(path, 58, {});
    view.fcb = dataView(view.name_, view.area);
    int n = 0;
    for (FileStatus st = view.op(FH_OPEN_INPUT); st == records::kStatusOk; st = view.op(FH_READ_NEXT)) ++n;
    EXPECT_EQ(n, 21) << change;  // the open and 20 records
    view.op(FH_CLOSE);
    EXPECT_EQ(readBytes(path), before) << change;
  }
  make();  // and the file as it was made opens
  File f(path, 58, keys);
  EXPECT_EQ(f.op(FH_OPEN_I_O), records::kStatusOk);
}

TEST_F(DamageTest, OutputReplacesADamagedFile) {
  std::string path = dir.file("FX01.DAT");
  writeBytes(path, text("garbage"));
  File f(path, 58, {"0:6"});
  ASSERT_EQ(f.op(FH_OPEN_OUTPUT), records::kStatusOk);
  ASSERT_EQ(f.put(cat({packed3(0), packed3(1), packed3(1)})), records::kStatusOk);
  ASSERT_EQ(f.op(FH_CLOSE), records::kStatusOk);
  auto ways = tryAllWays(path);
  EXPECT_EQ(ways[0], records::kStatusEnd);
}

TEST_F(DamageTest, NoPermissionForAFileThatCannotBeRead) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  std::string path = sound(1);
  std::filesystem::permissions(path, std::filesystem::perms::owner_write);
  File f(path, 58, {"0:6"});
  EXPECT_EQ(f.op(FH_OPEN_INPUT), records::kStatusNoPermission);
}

}  // namespace
}  // namespace platform::files

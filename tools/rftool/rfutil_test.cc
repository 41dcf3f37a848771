#include "testing/scratch_folder.h"
#include "tools/rftool/rfutil.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <tuple>

#include "platform/files/fault_hooks.h"
#include "platform/files/test_support.h"

namespace rfutil {
namespace {

class RfutilTest : public ::testing::Test {
 protected:
  test_support::ScratchFolder folder{"rfutil"};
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
  // Refused, never altered: a character that code page 850 has not, and text that is not UTF-8
  // (a stray continuation byte, a cut sequence, an overlong form, a surrogate).
  struct Bad {
    const char* line;
    const char* why;
  } bad[] = {{"hex:0G", "Hexadezimalziffer"},
             {"hex:123", "ungerade"},
             {"hex:00000000000000", "länger"},
             {"text:too long", "länger"},
             {"0C019C", "hex:"},
             {"text:10 €", "\"€\" (U+20AC)"},
             {"text:\xE2\x82\xAC", "U+20AC"},
             {"text:a\x80" "b", "UTF-8"},
             {"text:ab\xC3", "UTF-8"},
             {"text:\xC0\x81", "UTF-8"},
             {"text:\xED\xA0\x80", "UTF-8"}};
  for (const auto& b : bad) {
    err.clear();
    EXPECT_FALSE(parseRecordLine(b.line, 6, err)) << b.line;
    EXPECT_NE(err.find(b.why), std::string::npos) << b.line << ": " << err;
  }
  EXPECT_EQ(formatRecord({0x00, 0x9C, 'A'}, true), "009C41");
  EXPECT_EQ(formatRecord({0x01, 0x81, 'A'}, false), ".üA");
}

TEST_F(RfutilTest, CreateNewFileReplacesNothing) {
  std::string name = dir + "/F.DAT";
  auto keys = platform::files::parseKeys({"0:2"}).value();
  ASSERT_TRUE(createNewFile(name, 8, keys).ok());
  ASSERT_EQ(loadRecords(name, {rec("10"), rec("20")}), records::kStatusOk);
  auto again = createNewFile(name, 8, keys);
  EXPECT_TRUE(again.existed);
  EXPECT_EQ(readAll(name, Order::Stored), (std::vector<Bytes>{rec("10"), rec("20")}));
  // Nor a link, nor anything else that stands at the name.
  std::filesystem::create_symlink(dir + "/elsewhere", dir + "/L.DAT");
  EXPECT_TRUE(createNewFile(dir + "/L.DAT", 8, keys).existed);
  EXPECT_FALSE(std::filesystem::exists(dir + "/elsewhere"));
  auto missing = createNewFile(dir + "/none/F.DAT", 8, keys);
  EXPECT_EQ(missing.error, ENOENT);
  // A create that the handler refuses leaves no empty file behind.
  platform::files::testing::failNth(platform::files::FH_OPEN_OUTPUT, 1, records::kStatusIoError);
  EXPECT_EQ(createNewFile(dir + "/G.DAT", 8, keys).status, records::kStatusIoError);
  platform::files::testing::clearFailures();
  EXPECT_FALSE(std::filesystem::exists(dir + "/G.DAT"));
}

// The tool's load into an empty file or one with few records: one output build, the file's
// records first in their stored order; the input is checked first and a refused load writes
// nothing.
TEST_F(RfutilTest, LoadFileBuildsTheFileAnewWithItsRecordsFirst) {
  std::string name = dir + "/F.DAT";
  auto keys = platform::files::parseKeys({"0:2", "4:2"}).value();
  ASSERT_TRUE(createNewFile(name, 8, keys).ok());
  std::vector<std::size_t> seen;
  auto out = loadFile(name, {rec("30  zz"), rec("10  yy"), rec("20  xx")},
                      [&](std::size_t, std::size_t total, bool closing) { if (closing) seen.push_back(total); });
  ASSERT_TRUE(out.ok()) << out.status.describe();
  EXPECT_TRUE(out.rebuilt);
  EXPECT_EQ(out.written, 3u);
  EXPECT_EQ(seen, (std::vector<std::size_t>{3}));
  EXPECT_EQ(readAll(name, Order::Stored), (std::vector<Bytes>{rec("30  zz"), rec("10  yy"), rec("20  xx")}));

  // Two records of the input with one key, or a key that the file has: nothing is written.
  out = loadFile(name, {rec("40  ww"), rec("50  vv"), rec("60  ww")});
  EXPECT_EQ(out.status, records::kStatusDuplicate);
  EXPECT_EQ(out.record, 2u);
  EXPECT_EQ(out.sameKeyAs, 0u);
  EXPECT_EQ(out.keyNumber, 1);
  out = loadFile(name, {rec("40  ww"), rec("50  xx")});
  EXPECT_EQ(out.record, 1u);
  EXPECT_TRUE(out.keyInFile);
  EXPECT_EQ(out.keyNumber, 1);
  EXPECT_EQ(readAll(name, Order::Stored).size(), 3u);

  out = loadFile(name, {rec("40  ww"), rec("05  vv")});
  ASSERT_TRUE(out.ok());
  EXPECT_TRUE(out.rebuilt);
  EXPECT_EQ(out.recordsBefore, 3u);
  EXPECT_EQ(readAll(name, Order::Stored),
            (std::vector<Bytes>{rec("30  zz"), rec("10  yy"), rec("20  xx"), rec("40  ww"), rec("05  vv")}));

  // A failure during the build, among the file's records or the new ones: the file as it was.
  for (int n : {2, 5}) {
    platform::files::testing::failNth(platform::files::FH_WRITE, n, records::kStatusIoError);
    out = loadFile(name, {rec("41  a1"), rec("42  a2"), rec("43  a3")});
    platform::files::testing::clearFailures();
    EXPECT_EQ(out.status, records::kStatusIoError);
    EXPECT_EQ(out.written, 0u);
    EXPECT_EQ(readAll(name, Order::Stored).size(), 5u);
  }
}

// A load of few records into a large file (more than a hundred times as many): every key looked up
// first, then the records in batches, each durable once committed. A write that fails in the
// middle of a batch, or a commit that fails, leaves exactly the batches before it, and the line
// says which input lines are loaded.
TEST_F(RfutilTest, LoadFileAddsFewRecordsToALargeFileInBatches) {
  namespace fh = platform::files;
  std::string name = dir + "/F.DAT";
  ASSERT_TRUE(createNewFile(name, 8, fh::parseKeys({"0:4", "4:4"}).value()).ok());
  auto record = [](int a, int b) {
    char r[24];  // room for any two ints
    std::snprintf(r, sizeof r, "%04d%04d", a, b);
    return rec(r);
  };
  std::vector<Bytes> many, seven;
  for (int i = 0; i < 1000; ++i) many.push_back(record(i, 9999 - i));
  for (int i = 0; i < 7; ++i) seven.push_back(record(5000 + i, 5000 + i));
  ASSERT_TRUE(loadFile(name, many).ok());
  const Batches threes{3, std::chrono::hours(1)};
  const std::vector<int> lines{10, 11, 12, 13, 14, 15, 16};

  auto out = loadFile(name, {record(5000, 5000), record(5001, 9998)}, {}, threes);
  EXPECT_EQ(out.status, records::kStatusDuplicate);
  EXPECT_EQ(out.record, 1u);
  EXPECT_TRUE(out.keyInFile);
  EXPECT_EQ(out.keyNumber, 1);
  EXPECT_EQ(readAll(name, Order::Stored).size(), 1000u);

  // The commit of the first batch fails: nothing loaded.
  fh::testing::failStep(fh::testing::Step::Commit);
  out = loadFile(name, seven, {}, threes);
  fh::testing::clearFailures();
  EXPECT_EQ(out.stage, LoadOutcome::Stage::Commit);
  EXPECT_EQ(out.written, 0u);
  EXPECT_EQ(loadFailure(out, lines, "in.txt", "F.DAT"),
            "in.txt, Zeile 10: die Sätze ab dieser Zeile können nicht gespeichert werden (Status 30) - nichts geladen");
  EXPECT_EQ(readAll(name, Order::Stored).size(), 1000u);

  // The fifth write, the middle of the second batch, fails: the first batch is loaded.
  fh::testing::failNth(fh::FH_WRITE, 5, records::kStatusIoError);
  out = loadFile(name, seven, {}, threes);
  fh::testing::clearFailures();
  EXPECT_FALSE(out.rebuilt);
  EXPECT_EQ(out.status, records::kStatusIoError);
  EXPECT_EQ(out.stage, LoadOutcome::Stage::Write);
  EXPECT_EQ(out.record, 4u);
  EXPECT_EQ(out.written, 3u);
  EXPECT_EQ(loadFailure(out, lines, "in.txt", "F.DAT"),
            "in.txt, Zeile 14: der Satz kann nicht geschrieben werden (Status 30) - die 3 Sätze bis Zeile 12 sind "
            "geladen, ab Zeile 13 nichts");
  auto stored = readAll(name, Order::Stored);
  ASSERT_EQ(stored.size(), 1003u);
  EXPECT_EQ(std::vector<Bytes>(stored.begin() + 1000, stored.end()),
            std::vector<Bytes>(seven.begin(), seven.begin() + 3));

  // The rest, in batches of three and one.
  std::vector<std::size_t> done;
  out = loadFile(name, {seven.begin() + 3, seven.end()},
                 [&](std::size_t n, std::size_t, bool) { done.push_back(n); }, threes);
  ASSERT_TRUE(out.ok()) << out.status.describe();
  EXPECT_EQ(out.written, 4u);
  EXPECT_EQ(done, (std::vector<std::size_t>{3, 4}));
  EXPECT_EQ(readAll(name, Order::Stored).size(), 1007u);
}

// Another user who may write the file loads into it as it stands: a file built anew would be his.
TEST_F(RfutilTest, LoadFileOfAnotherUsersFileKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  std::string name = dir + "/F.DAT";
  ASSERT_TRUE(createNewFile(name, 8, platform::files::parseKeys({"0:2"}).value()).ok());
  ASSERT_TRUE(loadFile(name, {rec("10")}).ok());
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(name.c_str(), 0666), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(2);
    auto out = loadFile(name, {rec("20"), rec("30")});
    ::_exit(out.ok() && !out.rebuilt && out.written == 2 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot take another user id here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  struct stat st {};
  ASSERT_EQ(::lstat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0666u);
  EXPECT_EQ(readAll(name, Order::Stored), (std::vector<Bytes>{rec("10"), rec("20"), rec("30")}));
}

// The user's own files at names that a build of the file could use (F.DAT.new, and a folder
// F.DAT.new-backup with a note in it) survive a load that builds the file anew, by that user and by
// root.
TEST_F(RfutilTest, LoadFileLeavesTheUsersFilesAtBuildNames) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  std::string name = dir + "/F.DAT";
  ASSERT_TRUE(createNewFile(name, 8, platform::files::parseKeys({"0:2"}).value()).ok());
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0);  // the user's file, which his load builds anew
  auto asUser = [&](const std::function<bool()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(2);
      ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
  };
  int made = asUser([&] {
    std::ofstream(name + ".new") << "my copy";
    return ::mkdir((name + ".new-backup").c_str(), 0700) == 0 && (std::ofstream(name + ".new-backup/note") << "keep");
  });
  if (made == 2) GTEST_SKIP() << "cannot take another user id here";
  ASSERT_EQ(made, 0);
  auto slurp = [](const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(asUser([&] {
              auto out = loadFile(name, {rec("10"), rec("20")});
              return out.ok() && out.rebuilt;
            }),
            0);
  auto out = loadFile(name, {rec("30")});
  EXPECT_TRUE(out.ok() && out.rebuilt);
  EXPECT_EQ(readAll(name, Order::Stored).size(), 3u);
  EXPECT_EQ(slurp(name + ".new"), "my copy");
  EXPECT_EQ(slurp(name + ".new-backup/note"), "keep");
  std::size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) entries += e.path().filename() != "";
  EXPECT_EQ(entries, 3u) << "the file and the user's two, no build folder";
}

TEST_F(RfutilTest, LoadFileLeavesAnEmptyFileEmptyOnAFailure) {
  std::string name = dir + "/F.DAT";
  ASSERT_TRUE(createNewFile(name, 8, platform::files::parseKeys({"0:2"}).value()).ok());
  // The second write fails, or the close of the build (the second close: the first ends the look
  // into the file).
  for (auto op : {platform::files::FH_WRITE, platform::files::FH_CLOSE}) {
    platform::files::testing::failNth(op, 2, records::kStatusIoError);
    auto out = loadFile(name, {rec("10"), rec("20"), rec("30")});
    platform::files::testing::clearFailures();
    EXPECT_EQ(out.status, records::kStatusIoError);
    EXPECT_TRUE(out.rebuilt);
    EXPECT_EQ(out.written, 0u);
    EXPECT_TRUE(readAll(name, Order::Stored).empty());
  }
  // Someone else has the file open: the load cannot hold it and writes nothing.
  platform::files::test::File other(name, 8, {"0:2"});
  ASSERT_EQ(other.op(platform::files::FH_OPEN_INPUT), records::kStatusOk);
  auto out = loadFile(name, {rec("10")});
  EXPECT_EQ(out.stage, LoadOutcome::Stage::Hold);
  EXPECT_EQ(out.status, records::kStatusFileLocked);
  other.op(platform::files::FH_CLOSE);
}

// The tool itself: a create on an existing file and a load with a character that code page 850
// has not are refused, and the file stays as it was.
TEST_F(RfutilTest, ToolRefusesAndChangesNothing) {
  std::string name = dir + "/F.DAT";
  ASSERT_TRUE(createNewFile(name, 8, platform::files::parseKeys({"0:2"}).value()).ok());
  ASSERT_EQ(loadRecords(name, {rec("10"), rec("20"), rec("30")}), records::kStatusOk);
  auto run = [&](const std::string& args) {
    std::string cmd = std::string(RFTOOL_BIN) + " " + args + " >" + dir + "/out.txt 2>" + dir + "/err.txt";
    int rc = std::system(cmd.c_str());
    std::ifstream err(dir + "/err.txt");
    return std::make_pair(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1,
                          std::string(std::istreambuf_iterator<char>(err), {}));
  };
  auto [rc, err] = run("create " + name + " 8 0:2");
  EXPECT_EQ(rc, 1);
  EXPECT_NE(err.find("schon vorhanden"), std::string::npos) << err;
  EXPECT_EQ(readAll(name, Order::Stored).size(), 3u);

  std::ofstream(dir + "/in.txt") << "text:40\n# a comment\ntext:5€\ntext:60\n";
  std::tie(rc, err) = run("load " + name + " " + dir + "/in.txt");
  EXPECT_EQ(rc, 1);
  EXPECT_NE(err.find("Zeile 3: das 2. Zeichen des Textes, \"€\""), std::string::npos) << err;
  EXPECT_EQ(readAll(name, Order::Stored).size(), 3u);

  std::tie(rc, err) = run("create " + name + " 8 0:2 --replace");
  EXPECT_EQ(rc, 0) << err;
  EXPECT_TRUE(readAll(name, Order::Stored).empty());
}

}  // namespace
}  // namespace rfutil

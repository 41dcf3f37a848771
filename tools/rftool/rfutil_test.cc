#include "testing/interrupts.h"
#include "testing/scratch_folder.h"
#include "tools/rftool/rfutil.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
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

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

Bytes rec(const std::string& s, std::size_t len = 8) {
  Bytes b(s.begin(), s.end());
  b.resize(len, ' ');
  return b;
}

// The records as a load's input from line `firstLine` on, held in memory.
std::unique_ptr<LoadInput> inputOf(const std::vector<Bytes>& records, int firstLine = 1) {
  auto in = std::make_unique<LoadInput>(records.front().size(), std::size_t{1} << 20, ".");
  for (std::size_t i = 0; i < records.size(); ++i) in->add(records[i].data(), firstLine + static_cast<int>(i));
  return in;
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
  EXPECT_EQ(missing.why, platform::door::Why::Missing);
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
  auto lines = inputOf(seven, 10);

  auto out = loadFile(name, {record(5000, 5000), record(5001, 9998)}, {}, threes);
  EXPECT_EQ(out.status, records::kStatusDuplicate);
  EXPECT_EQ(out.record, 1u);
  EXPECT_TRUE(out.keyInFile);
  EXPECT_EQ(out.keyNumber, 1);
  EXPECT_EQ(readAll(name, Order::Stored).size(), 1000u);

  // The commit of the first batch fails: nothing loaded.
  fh::testing::failStep(fh::testing::Step::Commit);
  out = loadFile(name, *lines, {}, threes);
  fh::testing::clearFailures();
  EXPECT_EQ(out.stage, LoadOutcome::Stage::Commit);
  EXPECT_EQ(out.written, 0u);
  EXPECT_EQ(loadFailure(out, *lines, "in.txt", "F.DAT"),
            "in.txt, Zeile 10: die Sätze ab dieser Zeile können nicht gespeichert werden (Status 30) - nichts geladen");
  EXPECT_EQ(readAll(name, Order::Stored).size(), 1000u);

  // The fifth write, the middle of the second batch, fails: the first batch is loaded.
  fh::testing::failNth(fh::FH_WRITE, 5, records::kStatusIoError);
  out = loadFile(name, *lines, {}, threes);
  fh::testing::clearFailures();
  EXPECT_FALSE(out.rebuilt);
  EXPECT_EQ(out.status, records::kStatusIoError);
  EXPECT_EQ(out.stage, LoadOutcome::Stage::Write);
  EXPECT_EQ(out.record, 4u);
  EXPECT_EQ(out.written, 3u);
  EXPECT_EQ(loadFailure(out, *lines, "in.txt", "F.DAT"),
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

// Another user who may write the file, and its owner who is not in its group, load into it as it
// stands: a file built anew would be the loader's, or could not keep its group.
TEST_F(RfutilTest, LoadFileOfAnotherUsersFileOrGroupKeepsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  struct Case {
    uid_t owner;
    gid_t group;
  } cases[] = {{0, 0}, {65534, 0}};  // another user's file; his own, of a group he is not in
  for (const auto& c : cases) {
    std::string name = dir + "/F" + std::to_string(c.owner) + ".DAT";
    ASSERT_TRUE(createNewFile(name, 8, platform::files::parseKeys({"0:2"}).value()).ok());
    ASSERT_TRUE(loadFile(name, {rec("10")}).ok());
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(name.c_str(), 0666), 0);
    ASSERT_EQ(::chown(name.c_str(), c.owner, c.group), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
          ::setresuid(65534, 65534, 65534) != 0)
        ::_exit(2);
      auto out = loadFile(name, {rec("20"), rec("30")});
      ::_exit(out.ok() && !out.rebuilt && out.written == 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot take another user id here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.owner;
    struct stat st {};
    ASSERT_EQ(::lstat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_gid, c.group);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(readAll(name, Order::Stored), (std::vector<Bytes>{rec("10"), rec("20"), rec("30")}));
  }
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
  EXPECT_EQ(asUser([&] {
              auto out = loadFile(name, {rec("10"), rec("20")});
              return out.ok() && out.rebuilt;
            }),
            0);
  auto out = loadFile(name, {rec("30")});
  EXPECT_TRUE(out.ok() && out.rebuilt);
  EXPECT_EQ(readAll(name, Order::Stored).size(), 3u);
  EXPECT_EQ(contentOf(name + ".new"), "my copy");
  EXPECT_EQ(contentOf(name + ".new-backup/note"), "keep");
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

// An interrupt that comes before the `nth` record of a load's writing (or of its checks).
using test_support::InterruptAt;

bool buildFolderLeft(const std::string& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().find(".new") != std::string::npos) return true;
  return false;
}

// An output build interrupted anywhere leaves the file as it was and no build folder; a load in
// batches interrupted keeps the batch written so far, and its line says up to which line. Loading
// the same input again finishes either: the lines whose records stand in the file already are no
// error and are not written twice.
TEST_F(RfutilTest, AnInterruptedLoadSaysWhatItLoadedAndTheSameInputFinishesIt) {
  namespace fh = platform::files;
  std::string name = dir + "/F.DAT";
  ASSERT_TRUE(createNewFile(name, 8, fh::parseKeys({"0:4", "4:4"}).value()).ok());
  auto record = [](int a, int b) {
    char r[24];
    std::snprintf(r, sizeof r, "%04d%04d", a, b);
    return rec(r);
  };
  std::vector<Bytes> first;
  for (int i = 0; i < 20; ++i) first.push_back(record(i, 9999 - i));
  auto in = inputOf(first, 3);
  int asked = 0;
  for (int nth : {1, 3, 22}) {  // in the check of the keys, before the first record written, before the last
    asked = 0;
    auto out = loadFile(name, *in, {}, {}, InterruptAt{nth, &asked});
    EXPECT_EQ(out.signal, SIGINT) << nth;
    EXPECT_EQ(loadFailure(out, *in, "in.txt", "F.DAT"), "durch SIGINT unterbrochen; F.DAT bleibt unverändert");
    EXPECT_TRUE(readAll(name, Order::Stored).empty()) << nth;
    EXPECT_FALSE(buildFolderLeft(dir)) << nth;
  }
  ASSERT_TRUE(loadFile(name, *in).ok());
  std::vector<Bytes> more;
  for (int i = 0; i < 2100; ++i) more.push_back(record(5000 + i, 5000 + i));
  ASSERT_TRUE(loadFile(name, more).ok());  // 2120 records: a hundredth of the file goes in batches

  std::vector<Bytes> seven;
  for (int i = 0; i < 7; ++i) seven.push_back(record(8000 + i, 8000 + i));
  auto lines = inputOf(seven, 10);
  const Batches threes{3, std::chrono::hours(1)};
  // Once the first batch is in, the interrupt comes before the second record after it.
  int toGo = 0;
  auto afterFirstBatch = [&](std::size_t done, std::size_t, bool) {
    if (done == 3) toGo = 2;
  };
  auto out = loadFile(name, *lines, afterFirstBatch, threes, [&] { return toGo > 0 && --toGo == 0 ? SIGINT : 0; });
  EXPECT_FALSE(out.rebuilt);
  EXPECT_EQ(out.written, 4u);  // a batch of three and the one written after it
  EXPECT_EQ(loadFailure(out, *lines, "in.txt", "F.DAT"),
            "durch SIGINT unterbrochen; die 4 Sätze bis Zeile 13 sind geladen, ab Zeile 14 nichts");
  auto stored = readAll(name, Order::Stored);
  ASSERT_EQ(stored.size(), 2124u);
  EXPECT_EQ(std::vector<Bytes>(stored.end() - 4, stored.end()), std::vector<Bytes>(seven.begin(), seven.begin() + 4));

  out = loadFile(name, *lines, {}, threes);
  ASSERT_TRUE(out.ok()) << out.status.describe();
  EXPECT_EQ(out.written, 7u);
  EXPECT_EQ(out.present, 4u);
  stored = readAll(name, Order::Stored);
  EXPECT_EQ(std::vector<Bytes>(stored.end() - 7, stored.end()), seven);
  // A line whose prime key the file has with other contents is refused as before.
  seven[5][7] = 'X';
  out = loadFile(name, seven, {}, threes);
  EXPECT_TRUE(out.keyInFile);
  EXPECT_EQ(out.record, 5u);
  EXPECT_EQ(out.keyNumber, 0);
  EXPECT_EQ(readAll(name, Order::Stored).size(), 2127u);
}

// A file built anew keeps the records that stand in it once, also where the input brings them again.
TEST_F(RfutilTest, AFileBuiltAnewTakesTheRecordsItHasOnce) {
  std::string name = dir + "/F.DAT";
  ASSERT_TRUE(createNewFile(name, 8, platform::files::parseKeys({"0:2", "4:2"}).value()).ok());
  ASSERT_TRUE(loadFile(name, {rec("10  aa"), rec("20  bb")}).ok());
  auto out = loadFile(name, {rec("20  bb"), rec("30  cc"), rec("10  aa")});
  ASSERT_TRUE(out.ok()) << out.status.describe();
  EXPECT_TRUE(out.rebuilt);
  EXPECT_EQ(out.present, 2u);
  EXPECT_EQ(readAll(name, Order::Stored), (std::vector<Bytes>{rec("10  aa"), rec("20  bb"), rec("30  cc")}));
  out = loadFile(name, {rec("30  cc"), rec("10  aa")});  // all there: the file is not built again
  ASSERT_TRUE(out.ok());
  EXPECT_FALSE(out.rebuilt);
  EXPECT_EQ(out.written, 2u);
  EXPECT_EQ(out.present, 2u);
  out = loadFile(name, {rec("40  dd"), rec("20  zz")});
  EXPECT_TRUE(out.keyInFile);
  EXPECT_EQ(out.record, 1u);
  EXPECT_EQ(readAll(name, Order::Stored).size(), 3u);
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

  // Each refusal says why: a folder or a link where the file or the input should be.
  std::filesystem::create_directory(dir + "/folder");
  std::filesystem::create_symlink("F.DAT", dir + "/L.DAT");
  struct Refused {
    std::string args, line;
  } refused[] = {
      {"load " + dir + "/folder " + dir + "/in.txt",
       "rftool: " + dir + "/folder kann nicht geöffnet werden (Status 37: ist keine gewöhnliche Datei) - nichts geladen\n"},
      {"load " + dir + "/L.DAT " + dir + "/in.txt",
       "rftool: " + dir + "/L.DAT kann nicht geöffnet werden (Status 37: ist ein Verweis) - nichts geladen\n"},
      {"load " + name + " " + dir + "/folder",
       "rftool: " + dir + "/folder ist keine gewöhnliche Datei - nichts geladen\n"},
      {"create " + dir + "/L.DAT 8 0:2 --replace",
       "rftool: " + dir + "/L.DAT kann nicht angelegt werden (Status 37: ist ein Verweis)\n"},
  };
  for (const auto& r : refused) {
    std::tie(rc, err) = run(r.args);
    EXPECT_EQ(rc, 1) << r.args;
    EXPECT_EQ(err, r.line);
  }
  EXPECT_EQ(readAll(name, Order::Stored).size(), 3u);

  // An input that begins with a byte-order mark: its first line is read as it stands after it.
  std::ofstream(dir + "/bom.txt") << "\xEF\xBB\xBFtext:40\ntext:50\n";
  std::tie(rc, err) = run("load " + name + " " + dir + "/bom.txt");
  EXPECT_EQ(rc, 0) << err;
  EXPECT_EQ(readAll(name, Order::Stored).size(), 5u);

  std::tie(rc, err) = run("create " + name + " 8 0:2 --replace");
  EXPECT_EQ(rc, 0) << err;
  EXPECT_TRUE(readAll(name, Order::Stored).empty());
}

// Runs the tool with the arguments, its address space limited to `limit` bytes (0: no limit),
// stderr to `err`; `stop`, when given, is called with its process id while it runs. Returns the
// wait status.
int runTool(const std::vector<std::string>& args, std::size_t limit, const std::string& err,
            const std::function<void(pid_t)>& stop = {}) {
  pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGINT, SIG_DFL);
    if (limit) {
      rlimit l{limit, limit};
      ::setrlimit(RLIMIT_AS, &l);
    }
    if (!std::freopen(err.c_str(), "w", stderr) || !std::freopen("/dev/null", "w", stdout)) _exit(3);
    std::vector<char*> argv{const_cast<char*>("rftool")};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(RFTOOL_BIN, argv.data());
    _exit(4);
  }
  if (stop) stop(pid);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// FM70's record length and keys, and input lines of records that differ in every key.
const std::vector<std::string> kFm70Keys{"0:16", "0:2+2:3+13:3+5:8", "0:2+5:8+2:3+13:3",
                                         "0:2+72:4+2:3+7:2+9:2+11:2+13:3", "0:2+2:3+86:8+13:3+5:8",
                                         "0:2+5:4+114:4+2:3+13:3+9:2+11:2"};
void writeFm70Lines(const std::string& path, int count) {
  std::ofstream out(path);
  for (int i = 0; i < count; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "text:0000000%09d", (i * 7919) % count);
    out << line << std::string(100, 'X') << "\n";
  }
}

// Under a memory limit the load keeps within it (its records beyond their share wait in a work
// file); below what it needs it says so in one line, and the file stays as it was.
TEST_F(RfutilTest, ToolLoadsWithinAMemoryLimitOrSaysItHasTooLittle) {
  std::string name = dir + "/FM70.DAT", input = dir + "/in.txt", err = dir + "/err.txt";
  ASSERT_TRUE(createNewFile(name, 150, platform::files::parseKeys(kFm70Keys).value()).ok());
  writeFm70Lines(input, 30000);
  ::setenv("TEMP$", dir.c_str(), 1);
  int status = runTool({"load", name, input}, std::size_t{16} << 20, err);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_NE(contentOf(err).find("rftool: nicht genug Speicher (frei "), std::string::npos) << contentOf(err);
  EXPECT_NE(contentOf(err).find(" MiB, nötig mindestens 22 MiB) - nichts geladen\n"), std::string::npos) << contentOf(err);
  EXPECT_TRUE(readAll(name, Order::Stored).empty());

  status = runTool({"load", name, input}, std::size_t{40} << 20, err);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << contentOf(err);
  EXPECT_EQ(readAll(name, Order::Stored).size(), 30000u);
  ::unsetenv("TEMP$");
}

// Ctrl-C while the tool builds the file anew: its line, the end through SIGINT, no build folder,
// and the file as the line says (as it was; or loaded, where the signal came while it was closed).
// Loading the same input again finishes the load.
TEST_F(RfutilTest, ToolInterruptedEndsThroughTheSignalAndLeavesTheFileAsItSays) {
  std::string name = dir + "/FM70.DAT", input = dir + "/in.txt", err = dir + "/err.txt";
  ASSERT_TRUE(createNewFile(name, 150, platform::files::parseKeys(kFm70Keys).value()).ok());
  writeFm70Lines(input, 100000);
  bool building = false;
  int status = runTool({"load", name, input}, 0, err,
                       [&](pid_t pid) { building = test_support::interruptOnceThere(pid, name + ".new"); });
  ASSERT_TRUE(building) << "the tool ended before it built";
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_FALSE(buildFolderLeft(dir));
  std::string line = contentOf(err);
  if (line == "rftool: durch SIGINT unterbrochen; " + name + " bleibt unverändert\n")
    EXPECT_TRUE(readAll(name, Order::Stored).empty());
  else
    EXPECT_EQ(readAll(name, Order::Stored).size(), 100000u) << line;
  status = runTool({"load", name, input}, 0, err);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << contentOf(err);
  EXPECT_EQ(readAll(name, Order::Stored).size(), 100000u);
}

}  // namespace
}  // namespace rfutil

/*
 * Tests RecordSorter against std::stable_sort on random records whose last four bytes hold their
 * input position, so any misplaced tie shows as a difference. SortOrder runs one check over cases
 * ranging from sorting in memory to many runs merged in passes. The other tests look at the work
 * file from outside: its mode, its separate file, what a kill or a full disk leaves in the folder,
 * and the failure texts.
 */
#include "platform/sort/record_sorter.h"
#include "testing/scratch_folder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace platform::sort {
namespace {

namespace fs = std::filesystem;
using Record = std::vector<std::uint8_t>;

class TempFolder {
 public:
  std::string path() const { return folder_.path().string(); }
  std::vector<fs::path> entries() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder_.path())) out.push_back(e.path());
    return out;
  }

 private:
  test_support::ScratchFolder folder_{"sorttest"};
};

// `n` records of `length` bytes with random bytes everywhere (so keys use the whole byte range),
// the record's input position in its last four bytes.
std::vector<Record> randomRecords(std::size_t n, std::size_t length, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Record> out(n, Record(length));
  for (std::size_t i = 0; i < n; ++i) {
    for (auto& b : out[i]) b = static_cast<std::uint8_t>(rng());
    // The position is stored big-endian, so i = 258 gives 00 00 01 02. Every record is distinct,
    // so comparing whole records also checks the order of ties.
    for (int k = 0; k < 4; ++k) out[i][length - 4 + k] = static_cast<std::uint8_t>(i >> (24 - 8 * k));
  }
  return out;
}

// Sorts through a RecordSorter; nullopt when it failed.
std::optional<std::vector<Record>> sortAll(RecordSorter& s, const std::vector<Record>& in) {
  for (const auto& r : in)
    if (!s.add(r.data())) return std::nullopt;
  if (!s.endInput()) return std::nullopt;
  std::vector<Record> out;
  // An empty input gives no records to copy, so a length of 0 is never used.
  std::size_t length = in.empty() ? 0 : in[0].size();
  while (const std::uint8_t* r = s.next()) out.emplace_back(r, r + length);
  // next returns nullptr on a failure as well as at the end, so failed() tells the two apart.
  if (s.failed()) return std::nullopt;
  return out;
}

// The expected order: key components compared as unsigned bytes, input order on equal keys.
std::vector<Record> expected(std::vector<Record> in, const files::KeyDef& key) {
  std::stable_sort(in.begin(), in.end(), [&](const Record& a, const Record& b) {
    for (const auto& c : key)
      if (int r = std::memcmp(a.data() + c.offset, b.data() + c.offset, c.length)) return r < 0;
    return false;
  });
  return in;
}

struct OrderCase {
  const char* name;
  std::size_t records, length;
  files::KeyDef key;
  std::size_t budget;
  std::size_t runs;  // at least this many runs spilled; 0: none
};

// A case shows as its name: test discovery then names each test by it (".../InMemory").
void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

class SortOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SortOrder, GivesKeyOrderOnUnsignedBytes) {
  const OrderCase& c = GetParam();
  TempFolder dir;
  auto in = randomRecords(c.records, c.length, 7);
  RecordSorter s(c.length, c.key, c.budget, dir.path());
  auto out = sortAll(s, in);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, expected(in, c.key));
  if (c.runs == 0)
    EXPECT_EQ(s.runsSpilled(), 0u);
  else
    EXPECT_GE(s.runsSpilled(), c.runs);
}

// FewRuns puts 200 KB of records under 64 KiB. ManyRunsMergedInPasses and TiesAcrossRuns need at
// least 2 * kMaxFanIn runs, so a merge pass comes before the last merge, and the one-byte key of
// TiesAcrossRuns ties many records across runs. In BudgetBelowOneRecord the 10-byte budget makes
// each of the 300 records its own run.
INSTANTIATE_TEST_SUITE_P(
    Cases, SortOrder,
    ::testing::Values(
        OrderCase{"InMemory", 5000, 40, {{0, 16}}, 1 << 20, 0},
        OrderCase{"ShortKeyWithTies", 5000, 12, {{0, 1}}, 1 << 20, 0},
        OrderCase{"TwoComponents", 5000, 40, {{20, 3}, {2, 9}}, 1 << 20, 0},
        OrderCase{"FewRuns", 5000, 40, {{0, 16}}, 64 << 10, 2},
        OrderCase{"ManyRunsMergedInPasses", 30000, 24, {{0, 10}}, 4 << 10,
                  RecordSorter::kMaxFanIn * 2},
        OrderCase{"TiesAcrossRuns", 20000, 12, {{3, 1}}, 4 << 10, RecordSorter::kMaxFanIn * 2},
        OrderCase{"BudgetBelowOneRecord", 300, 100, {{0, 100}}, 10, 300}));

TEST(RecordSorter, EmptyInputGivesNothing) {
  TempFolder dir;
  RecordSorter s(10, {{0, 4}}, 1 << 20, dir.path());
  ASSERT_TRUE(s.endInput());
  EXPECT_EQ(s.next(), nullptr);
  EXPECT_FALSE(s.failed());
}

// The work file has no name: nothing in the folder is made, followed or touched, and a sort that
// is killed in the middle leaves nothing behind.
TEST(RecordSorter, WorkFileIsPrivateAndNothingStaysEvenAfterAKill) {
  TempFolder dir, elsewhere;
  std::string victim = elsewhere.path() + "/victim";
  std::ofstream(victim) << "keep me";
  // A symlink out to another folder and an unrelated file. A work file made by name could follow
  // the link or add an entry, and either would show in the checks below.
  ASSERT_EQ(::symlink(victim.c_str(), (dir.path() + "/SRT1.DAT").c_str()), 0);
  std::ofstream(dir.path() + "/notes") << "mine";
  auto in = randomRecords(2000, 32, 3);
  {
    RecordSorter s(32, {{0, 8}}, 8 << 10, dir.path());
    // 2000 records of 32 bytes under an 8 KiB budget spill, so the work file exists.
    for (const auto& r : in) ASSERT_TRUE(s.add(r.data()));
    ASSERT_NE(s.workFile(), nullptr);
    struct stat st;
    ASSERT_EQ(::fstat(s.workFile()->fd(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Only the symlink and notes remain: the work file takes no name in the folder.
    EXPECT_EQ(dir.entries().size(), 2u);
    ASSERT_TRUE(s.endInput());
    EXPECT_NE(s.next(), nullptr);
  }
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RecordSorter s(32, {{0, 8}}, 8 << 10, dir.path());
    for (const auto& r : in) s.add(r.data());
    ::raise(s.runsSpilled() > 0 ? SIGKILL : SIGTERM);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL) << "the child spilled no run";
  EXPECT_EQ(dir.entries().size(), 2u);
  std::ifstream check(victim);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(check)), {}), "keep me");
  EXPECT_TRUE(fs::is_symlink(dir.path() + "/SRT1.DAT"));
}

TEST(RecordSorter, TwoSortsSharingAFolderStayApart) {
  TempFolder dir;
  // Interleaved adds under small budgets make both sorters spill into the same folder at the same
  // time.
  auto a = randomRecords(4000, 20, 11), b = randomRecords(4000, 20, 12);
  RecordSorter sa(20, {{0, 6}}, 4 << 10, dir.path());
  RecordSorter sb(20, {{0, 6}}, 4 << 10, dir.path());
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_TRUE(sa.add(a[i].data()));
    ASSERT_TRUE(sb.add(b[i].data()));
  }
  ASSERT_TRUE(sa.workFile() && sb.workFile());
  struct stat fa, fb;
  ASSERT_EQ(::fstat(sa.workFile()->fd(), &fa), 0);
  ASSERT_EQ(::fstat(sb.workFile()->fd(), &fb), 0);
  EXPECT_NE(fa.st_ino, fb.st_ino);
  ASSERT_TRUE(sa.endInput() && sb.endInput());
  for (const auto& [sorter, in] : {std::pair{&sa, &a}, std::pair{&sb, &b}}) {
    std::vector<Record> out;
    while (const std::uint8_t* r = sorter->next()) out.emplace_back(r, r + 20);
    EXPECT_FALSE(sorter->failed());
    EXPECT_EQ(out, expected(*in, {{0, 6}}));
  }
}

TEST(RecordSorter, FolderThatTakesNoFileFailsTheSort) {
  TempFolder dir;
  // The failure names the folder and says why.
  std::vector<std::pair<std::string, std::string>> folders = {
      {dir.path() + "/missing", "Arbeitsordner " + dir.path() + "/missing: nicht vorhanden"}};
  if (::geteuid() != 0) {  // permissions do not stop root
    std::string closed = dir.path() + "/closed";
    fs::create_directory(closed);
    // Read and search, but no write: the folder exists, yet no file can be made in it.
    fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_exec);
    folders.push_back({closed, "Arbeitsdatei in " + closed + " nicht angelegt: keine Berechtigung"});
  }
  for (const auto& [folder, why] : folders) {
    auto in = randomRecords(500, 32, 1);
    // A 1 KiB budget under 16 KB of records forces a spill, which is where the work file is made
    // and fails.
    RecordSorter s(32, {{0, 8}}, 1 << 10, folder);
    EXPECT_FALSE(sortAll(s, in).has_value()) << folder;
    EXPECT_EQ(s.failure(), why);
    EXPECT_TRUE(s.failed());
    EXPECT_EQ(s.next(), nullptr);
    EXPECT_FALSE(s.endInput());  // stays failed
  }
}

TEST(RecordSorter, FullDiskFailsTheSortAndRemovesItsFile) {
  TempFolder dir;
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A file-size limit makes writes fail as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {64 << 10, 64 << 10};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto in = randomRecords(20000, 32, 2);  // 640 KB
    RecordSorter s(32, {{0, 8}}, 16 << 10, dir.path());
    // fail dropped the file, so workFile() is null. The verdict travels back to the parent as the
    // child's exit status.
    bool failed = !sortAll(s, in).has_value() && s.failed() && s.workFile() == nullptr &&
                  s.failure() == "Arbeitsdatei in " + dir.path() + " nicht geschrieben: Datei zu groß";
    ::_exit(failed ? 0 : 1);
  }
  // A signal or a nonzero exit code from the child fails the test here.
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The unnamed file went away with the sorter and the child.
  EXPECT_TRUE(dir.entries().empty());
}

}  // namespace
}  // namespace platform::sort

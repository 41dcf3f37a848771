#include "platform/sort/extsm.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/files/keydef.h"
#include "testing/scratch_folder.h"

namespace platform::sort {
namespace {

namespace fs = std::filesystem;
using files::FileControlBlock;
using records::FileStatus;
using Record = std::vector<std::uint8_t>;

constexpr FileStatus kOk = records::kStatusOk;
constexpr FileStatus kEnd = records::kStatusEnd;

// A sort file's description as the reorganisation programs keep it: "$TEMP$\SRT1.DAT", a record
// area, the 40-byte key block for the first `keyLength` bytes.
struct SortFile {
  std::string name = "$TEMP$\\SRT1.DAT";
  Record area;
  std::vector<std::uint8_t> keyBlock;
  FileControlBlock fcb;

  SortFile(std::size_t length, std::uint32_t keyLength)
      : area(length, 0), keyBlock(files::buildSortKeyBlock(keyLength)) {
    fcb.FCBOrganisation = files::ORG_SORT;
    fcb.FCBAccessMode = files::ACCESS_SEQUENTIAL;
    fcb.FCBNameLength = static_cast<std::uint16_t>(name.size());
    fcb.FCBNamePointer = name.data();
    fcb.FCBMaxRecordLength = fcb.FCBRecordLength = fcb.FCBMinRecordLength =
        static_cast<std::uint16_t>(length);
    fcb.FCBRecordPointer = area.data();
    fcb.FCBKeyPointer = keyBlock.data();
  }
  FileStatus op(std::uint16_t code) {
    EXTSM(code, fcb);
    return fcb.FCBStatus;
  }
  FileStatus release(const Record& r) {
    std::copy(r.begin(), r.end(), area.begin());
    fcb.FCBRecordLength = static_cast<std::uint16_t>(area.size());
    return op(SM_RELEASE);
  }
  // Returns records until the status is not "00"; that status ends the list.
  std::vector<Record> returnAll(FileStatus& last) {
    std::vector<Record> out;
    while ((last = op(SM_RETURN)) == kOk) out.push_back(area);
    return out;
  }
};

class Extsm : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TEMP$", folder_.c_str(), 1);
    ::unsetenv("dd_TEMP$");
    ::unsetenv("TARMIK_SORT_BUDGET");
    setMemoryBudget(0);
  }
  void TearDown() override {
    setMemoryBudget(0);
    ::unsetenv("TEMP$");
  }
  std::size_t filesInFolder() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), {}));
  }
  // The work files this process holds in the folder: unnamed, they show among its descriptors as
  // "<folder>/#<inode> (deleted)".
  std::size_t workFilesOpen() const {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      if (fs::read_symlink(e.path(), ec).string().rfind(folder_ + "/", 0) == 0 && !ec) ++n;
    }
    return n;
  }
  test_support::ScratchFolder scratch_{"extsm"};
  std::string folder_ = scratch_.path().string();
};

std::vector<Record> randomRecords(std::size_t n, std::size_t length, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Record> out(n, Record(length));
  for (auto& r : out)
    for (auto& b : r) b = static_cast<std::uint8_t>(rng());
  return out;
}

TEST_F(Extsm, ReturnsInAscendingOrderOfUnsignedKeyBytes) {
  SortFile s(6, 2);
  std::vector<Record> in = {
      {'B', 'x', 1, 1, 1, 1}, {0x80, 0, 2, 2, 2, 2}, {'A', 'x', 3, 3, 3, 3},
      {'1', 'x', 4, 4, 4, 4}, {' ', 'x', 5, 5, 5, 5}, {0x7F, 0xFF, 6, 6, 6, 6}};
  ASSERT_EQ(s.op(SM_OPEN), kOk);
  EXPECT_EQ(s.fcb.FCBOpenMode, files::OPEN_OUTPUT);
  for (const auto& r : in) ASSERT_EQ(s.release(r), kOk);
  ASSERT_EQ(s.op(SM_END_INPUT), kOk);
  EXPECT_EQ(s.fcb.FCBOpenMode, files::OPEN_INPUT);
  FileStatus last;
  std::vector<Record> out = s.returnAll(last);
  EXPECT_EQ(last, kEnd);
  std::vector<Record> want = {in[4], in[3], in[2], in[0], in[5], in[1]};
  EXPECT_EQ(out, want);
  EXPECT_EQ(s.op(SM_RETURN), kEnd);  // and again
  EXPECT_EQ(s.op(SM_FINISH), kOk);
  EXPECT_EQ(s.fcb.FCBOpenMode, files::OPEN_CLOSED);
  EXPECT_EQ(filesInFolder(), 0u);
}

TEST_F(Extsm, SpilledSortMatchesInMemoryAndLeavesNoFiles) {
  auto in = randomRecords(6000, 30, 9);
  auto run = [&](std::size_t budget, bool finishEarly) {
    setMemoryBudget(budget);
    SortFile s(30, 12);
    EXPECT_EQ(s.op(SM_OPEN), kOk);
    for (const auto& r : in) EXPECT_EQ(s.release(r), kOk);
    EXPECT_EQ(s.op(SM_END_INPUT), kOk);
    std::size_t during = workFilesOpen();
    EXPECT_EQ(filesInFolder(), 0u);
    std::vector<Record> out;
    FileStatus last = kOk;
    if (finishEarly) {
      for (int i = 0; i < 10 && s.op(SM_RETURN) == kOk; ++i) out.push_back(s.area);
    } else {
      out = s.returnAll(last);
      EXPECT_EQ(last, kEnd);
    }
    EXPECT_EQ(s.op(finishEarly ? SM_CLOSE : SM_FINISH), kOk);
    EXPECT_EQ(workFilesOpen(), 0u);
    return std::pair(out, during);
  };
  auto [memory, filesInMemory] = run(64 << 20, false);
  auto [spilled, filesSpilled] = run(4 << 10, false);
  EXPECT_EQ(filesInMemory, 0u);
  EXPECT_GE(filesSpilled, 1u);
  ASSERT_EQ(memory.size(), in.size());
  EXPECT_EQ(spilled, memory);
  EXPECT_TRUE(std::is_sorted(memory.begin(), memory.end(), [](const Record& a, const Record& b) {
    return std::lexicographical_compare(a.begin(), a.begin() + 12, b.begin(), b.begin() + 12);
  }));
  auto [partial, ignored] = run(4 << 10, true);  // closed while records are still in the sort
  EXPECT_EQ(partial.size(), 10u);
}

TEST_F(Extsm, UnwritableWorkFolderFailsForGood) {
  ::setenv("TEMP$", (folder_ + "/missing").c_str(), 1);
  setMemoryBudget(1 << 10);
  SortFile s(32, 8);
  ASSERT_EQ(s.op(SM_OPEN), kOk);  // nothing is written before the budget is used up
  FileStatus status = kOk;
  for (const auto& r : randomRecords(200, 32, 4))
    if ((status = s.release(r)) != kOk) break;
  EXPECT_EQ(status, kSortIoFailure);
  EXPECT_EQ(failureText(s.fcb), "Arbeitsordner " + folder_ + "/missing: nicht vorhanden");
  EXPECT_EQ(s.release(Record(32, 'x')), kSortIoFailure);
  EXPECT_EQ(s.op(SM_END_INPUT), kSortIoFailure);
  std::fill(s.area.begin(), s.area.end(), 0xEE);
  EXPECT_EQ(s.op(SM_RETURN), kSortIoFailure);
  EXPECT_EQ(s.area, Record(32, 0xEE));  // no record
  EXPECT_EQ(s.op(SM_FINISH), kSortIoFailure);
  EXPECT_EQ(failureText(s.fcb), "");
  // The block is free again: a sort that stays in memory needs no folder.
  setMemoryBudget(1 << 20);
  ASSERT_EQ(s.op(SM_OPEN), kOk);
  EXPECT_EQ(s.release(Record(32, 'x')), kOk);
  EXPECT_EQ(s.op(SM_END_INPUT), kOk);
  EXPECT_EQ(s.op(SM_RETURN), kOk);
  EXPECT_EQ(s.op(SM_RETURN), kEnd);
  EXPECT_EQ(s.op(SM_FINISH), kOk);

  // A plain file where the folder should be.
  std::ofstream(folder_ + "/plain") << "x";
  ::setenv("TEMP$", (folder_ + "/plain").c_str(), 1);
  setMemoryBudget(1 << 10);
  ASSERT_EQ(s.op(SM_OPEN), kOk);
  for (const auto& r : randomRecords(200, 32, 4))
    if ((status = s.release(r)) != kOk) break;
  EXPECT_EQ(status, kSortIoFailure);
  EXPECT_EQ(failureText(s.fcb), "Arbeitsordner " + folder_ + "/plain: kein Ordner");
  EXPECT_EQ(s.op(SM_CLOSE), kSortIoFailure);
}

// Misuse refuses the operation and fails the sort; every later operation says so, SM_FINISH too.
TEST_F(Extsm, OperationsOutOfOrderAreRefusedAndStayRefused) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> before;  // each answered "00"
    std::uint16_t bad;
    std::size_t recordLength = 8;       // FCBRecordLength for a release
  } cases[] = {
      {"ReturnBeforeEndOfInput", {SM_OPEN, SM_RELEASE}, SM_RETURN},
      {"ReleaseAfterEndOfInput", {SM_OPEN, SM_RELEASE, SM_END_INPUT}, SM_RELEASE},
      {"EndOfInputTwice", {SM_OPEN, SM_END_INPUT}, SM_END_INPUT},
      {"OpenWhileOpen", {SM_OPEN}, SM_OPEN},
      {"OtherRecordLength", {SM_OPEN}, SM_RELEASE, 7},
      {"UnknownOperation", {SM_OPEN}, 0xFA99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SortFile s(8, 4);
    for (auto code : c.before)
      ASSERT_EQ(code == SM_RELEASE ? s.release(Record(8, 'a')) : s.op(code), kOk);
    s.fcb.FCBRecordLength = static_cast<std::uint16_t>(c.recordLength);
    EXPECT_EQ(s.op(c.bad), kSortRefused);
    if (c.bad == 0xFA99) {  // an unknown code touches no sort
      EXPECT_EQ(s.op(SM_CLOSE), kOk);
      continue;
    }
    s.fcb.FCBRecordLength = 8;
    EXPECT_EQ(s.op(SM_RELEASE), kSortRefused);
    EXPECT_EQ(s.op(SM_END_INPUT), kSortRefused);
    EXPECT_EQ(s.op(SM_RETURN), kSortRefused);
    EXPECT_EQ(s.op(SM_FINISH), kSortRefused);
    EXPECT_EQ(s.op(SM_FINISH), kSortRefused);  // no sort open any more
    EXPECT_EQ(s.op(SM_CLOSE), kOk);            // closing a closed sort is harmless
  }
}

TEST_F(Extsm, UnusableDescriptionRefusesTheOpen) {
  struct Case {
    const char* name;
    void (*spoil)(SortFile&);
  } cases[] = {
      {"NoKeyBlock", [](SortFile& s) { s.fcb.FCBKeyPointer = nullptr; }},
      {"KeyBeyondRecord",
       [](SortFile& s) {
         s.keyBlock = files::buildSortKeyBlock(9);
         s.fcb.FCBKeyPointer = s.keyBlock.data();
       }},
      {"NoRecordLength", [](SortFile& s) { s.fcb.FCBMaxRecordLength = 0; }},
      {"NoName", [](SortFile& s) { s.fcb.FCBNameLength = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SortFile s(8, 4);
    c.spoil(s);
    EXPECT_EQ(s.op(SM_OPEN), kSortRefused);
    EXPECT_EQ(s.fcb.FCBOpenMode, files::OPEN_CLOSED);
    EXPECT_EQ(s.release(Record(8, 'a')), kSortRefused);
    EXPECT_EQ(s.op(SM_RETURN), kSortRefused);
  }
}

TEST_F(Extsm, BudgetFromSettingEnvironmentOrDefault) {
  // Within half the room the process has left.
  const std::size_t kDefault = std::min(std::size_t{256} << 20, memoryRoom() / 2);
  EXPECT_EQ(memoryBudget(), kDefault);
  ::setenv("TARMIK_SORT_BUDGET", "12345678", 1);
  EXPECT_EQ(memoryBudget(), 12345678u);
  ::setenv("TARMIK_SORT_BUDGET", "3M", 1);
  EXPECT_EQ(memoryBudget(), std::size_t{3} << 20);
  ::testing::internal::CaptureStderr();
  ::setenv("TARMIK_SORT_BUDGET", "12x", 1);
  EXPECT_EQ(memoryBudget(), kDefault);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("TARMIK_SORT_BUDGET=12x ist keine"), std::string::npos);
  // A cap gives the sort a share; the least budget stays.
  setMemoryCap(2 << 20);
  EXPECT_EQ(memoryBudget(), std::size_t{2} << 20);
  setMemoryCap(1000);
  EXPECT_EQ(memoryBudget(), kMinBudget);
  setMemoryCap(0);
  setMemoryBudget(7 << 20);
  EXPECT_EQ(memoryBudget(), std::size_t{7} << 20);
  setMemoryBudget(777);
  EXPECT_EQ(memoryBudget(), 777u);
  setMemoryBudget(0);
  ::unsetenv("TARMIK_SORT_BUDGET");
  EXPECT_EQ(memoryBudget(), kDefault);
}

// Under an address-space limit the budget shrinks to a share of what is left, so the sort spills
// rather than running out of memory.
TEST_F(Extsm, BudgetStaysWithinAnAddressSpaceLimit) {
  pid_t pid = ::fork();
  if (pid == 0) {
    std::size_t before = memoryRoom();
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    rlimit lim{};
    lim.rlim_cur = lim.rlim_max = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + (64 << 20);
    if (::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(2);
    std::size_t room = memoryRoom();
    std::size_t budget = memoryBudget();
    bool ok = room <= (64 << 20) && room < before && budget + (1 << 20) >= room / 2 &&
              budget <= room / 2 + (1 << 20);
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Under a memory limit the page cache of each file read and a reserve come first; the sort and the
// output build share the rest, half each, and neither gets less than 1 MiB.
TEST(MemoryShares, LeaveRoomForEachOther) {
  constexpr std::size_t MiB = std::size_t{1} << 20;
  struct Case {
    std::size_t room, filesRead, share;
  } cases[] = {
      {29 * MiB, 1, 9 * MiB / 2},  // packf70 under ulimit -v 40000
      {1024 * MiB, 2, (1024 - 36) * MiB / 2},
      {20 * MiB, 1, MiB},
      {0, 1, MiB},
  };
  for (const auto& c : cases) EXPECT_EQ(memoryShare(c.room, c.filesRead), c.share) << c.room << " " << c.filesRead;
}

// Memory that cannot be had fails the sort like a work-file failure: a status, no exception, its
// work files gone, and the block free for the next sort.
TEST_F(Extsm, MemoryThatCannotBeHadFailsTheSort) {
  setMemoryBudget(kMinBudget);  // blocks of a quarter MiB
  SortFile s(100, 8);
  ASSERT_EQ(s.op(SM_OPEN), kOk);
  testing::failAllocation(3);
  FileStatus status = kOk;
  std::size_t released = 0;
  for (const auto& r : randomRecords(30000, 100, 5)) {
    if ((status = s.release(r)) != kOk) break;
    ++released;
  }
  testing::failAllocation(0);
  EXPECT_EQ(status, kSortNoMemory);
  EXPECT_EQ(failureText(s.fcb), "nicht genug Speicher");
  EXPECT_EQ(released, 2 * (kMinBudget / 4 / 100));
  EXPECT_EQ(filesInFolder(), 0u);
  EXPECT_EQ(s.op(SM_END_INPUT), kSortNoMemory);
  EXPECT_EQ(s.op(SM_RETURN), kSortNoMemory);
  EXPECT_EQ(s.op(SM_FINISH), kSortNoMemory);
  ASSERT_EQ(s.op(SM_OPEN), kOk);
  EXPECT_EQ(s.release(Record(100, 'x')), kOk);
  EXPECT_EQ(s.op(SM_END_INPUT), kOk);
  EXPECT_EQ(s.op(SM_RETURN), kOk);
  EXPECT_EQ(s.op(SM_FINISH), kOk);
}

}  // namespace
}  // namespace platform::sort

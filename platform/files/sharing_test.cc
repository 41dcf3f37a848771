// Record files shared by processes and by users: no lost update under a record lock, locks on the
// data file that no other file beside it decides, links at data names never followed, output builds
// that keep owners and replace only the file they found, closes that never lose a log, readers who
// lock nobody out, and files read where they cannot be written.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <fstream>
#include <string>

#include "platform/files/extfh.h"
#include "platform/files/fault_hooks.h"
#include "platform/files/lock_file.h"
#include "platform/files/test_support.h"
#include "testing/peer.h"
#include "testing/planted.h"

namespace platform::files {
namespace {

using namespace test;
using test_support::Peer;
using records::kStatusOk;

// Users that the tests act as when run as root: two of the sharing group, and a group of one.
constexpr uid_t kAnna = 41001, kBert = 41002;
constexpr gid_t kShared = 41000, kAnnasOwn = 41003;

// Runs `body` in a forked process and returns what it returned.
std::string inChild(const std::function<std::string()>& body) {
  int p[2];
  if (::pipe(p) != 0) return "!pipe";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(p[0]);
    std::string out = body();
    (void)!::write(p[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(p[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(p[0]);
  ::waitpid(pid, nullptr, 0);
  return out;
}

// Runs `body` as anna or bert under `mask` (test_support::asUser).
std::string anna(const std::function<std::string()>& body, mode_t mask = 002) {
  return test_support::asUser(kAnna, kShared, {kShared, kAnnasOwn}, mask, body);
}
std::string bert(const std::function<std::string()>& body, mode_t mask = 002) {
  return test_support::asUser(kBert, kShared, {kShared}, mask, body);
}
// Makes this (forked) process anna's.
bool becomeAnna() {
  std::vector<gid_t> groups{kShared, kAnnasOwn};
  return ::setgroups(groups.size(), groups.data()) == 0 && ::setresgid(kShared, kShared, kShared) == 0 &&
         ::setresuid(kAnna, kAnna, kAnna) == 0;
}

std::string str(FileStatus s) { return s.describe(); }

struct stat statOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st;
}

// A 40-byte record: key 0:6 ("K" and five digits), alternate key 6:6, a counter in bytes 12-21.
Bytes counterRecord(int id, long counter) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "K%05dA%05d%010ld%18s", id % 100000, id % 100000, counter % 10000000000L, "");
  return Bytes(buf, buf + 40);
}
long counterOf(const Bytes& area) { return std::stol(std::string(area.begin() + 12, area.begin() + 22)); }

struct CounterFile : File {
  explicit CounterFile(const std::string& name) : File(name, 40, {"0:6", "6:6"}) {}
};

// Writes a file of `n` counter records (as the calling user), and returns the status of the close.
FileStatus makeCounterFile(const std::string& name, int n) {
  CounterFile f(name);
  if (FileStatus s = f.op(FH_OPEN_OUTPUT); s != kStatusOk) return s;
  for (int i = 0; i < n; ++i)
    if (FileStatus s = f.put(counterRecord(i, 0)); s != kStatusOk) return s;
  return f.op(FH_CLOSE);
}

// Reads the file to its end for input and again as a data view: "<input open> <view open> <records
// read in all>".
std::string readEveryRecord(const std::string& name) {
  CounterFile f(name);
  std::string out = str(f.op(FH_OPEN_INPUT));
  int n = 0;
  while (f.op(FH_READ_NEXT) == kStatusOk) ++n;
  f.op(FH_CLOSE);
  Bytes area(40);
  auto view = dataView(name, area);
  EXTFH(FH_OPEN_INPUT, view);
  out += " " + str(view.FCBStatus);
  while (view.FCBStatus == kStatusOk) {
    EXTFH(FH_READ_NEXT, view);
    n += view.FCBStatus == kStatusOk;
  }
  EXTFH(FH_CLOSE, view);
  return out + " " + std::to_string(n);
}

// What one user does to a counter file: open, read record 1, write record 500, rewrite 1, close.
std::string update(const std::string& name) {
  CounterFile f(name);
  std::string out = str(f.op(FH_OPEN_I_O));
  f.fill(counterRecord(1, 0));
  out += " " + str(f.op(FH_READ_KEY));
  long counter = counterOf(f.area);
  out += " " + str(f.put(counterRecord(500 + static_cast<int>(::getuid() % 100), 1)));
  out += " " + str(f.put(counterRecord(1, counter + 1), FH_REWRITE));
  out += " " + str(f.op(FH_CLOSE));
  return out;
}

// Every way of opening `name` that a link at that name must refuse: input, I-O, output, exclusive
// input, the data view, the stored attributes, a hold, a flat file for input and for output.
std::string linkedOpens(const std::string& name) {
  std::string out;
  for (std::uint16_t op : {FH_OPEN_INPUT, FH_OPEN_I_O, FH_OPEN_OUTPUT}) {
    CounterFile f(name);
    out += str(f.op(op)) + " ";
    f.op(FH_CLOSE);
  }
  CounterFile exclusive(name);
  exclusive.fcb.FCBLockMode = LOCK_EXCLUSIVE;
  out += str(exclusive.op(FH_OPEN_INPUT)) + " ";
  Bytes area(40);
  auto view = dataView(name, area);
  EXTFH(FH_OPEN_INPUT, view);
  out += str(view.FCBStatus) + " ";
  StoredAttributes attrs;
  out += str(readStoredAttributes(name, attrs)) + " ";
  FileStatus held = holdFile(name);
  if (held == kStatusOk) releaseFile(name);
  out += str(held);
  for (std::uint16_t op : {FH_OPEN_INPUT, FH_OPEN_OUTPUT}) {
    auto seq = sequentialFile(name, area);
    EXTFH(op, seq);
    out += " " + str(seq.FCBStatus);
    EXTFH(FH_CLOSE, seq);
  }
  return out;
}

// --- no lost update ------------------------------------------------------------------------------

// Processes that each read a record in I-O mode (retrying while it is locked), add one to its
// counter and rewrite it, a bounded number of times: every rewrite answered "00" is in the final
// counter. The read is by key, or a start and a read-next; half of the processes use the
// alternate key.
enum class CounterRead { ByKey, StartAndNext };
void PrintTo(CounterRead how, std::ostream* os) { *os << (how == CounterRead::ByKey ? "by key" : "start and next"); }

// What the `i`-th process does: the rewrites of record 1 that were answered "00" (at most `increments`).
long countUp(const std::string& name, CounterRead how, int i, long increments) {
  CounterFile f(name);
  long acknowledged = 0;
  if (f.op(FH_OPEN_I_O) != kStatusOk) return 0;
  for (long tries = 0; acknowledged < increments && tries < 1000000; ++tries) {
    f.fill(counterRecord(1, 0));
    f.fcb.FCBKeyId = static_cast<std::uint16_t>(i % 2);
    FileStatus s;
    if (how == CounterRead::ByKey) {
      s = f.op(FH_READ_KEY);
    } else {
      f.fcb.FCBKeyLength = 6;
      s = f.op(FH_START_EQUAL);
      if (s == kStatusOk) s = f.op(FH_READ_NEXT);
    }
    if (s == records::kStatusRecordLocked) continue;
    if (s != kStatusOk || f.area[5] != '1') break;
    if (f.put(counterRecord(1, counterOf(f.area) + 1), FH_REWRITE) == kStatusOk) ++acknowledged;
  }
  f.op(FH_CLOSE);
  return acknowledged;
}

// Runs countUp in `processes` forked processes (each first runs `become`, which may take other
// ids); the rewrites acknowledged in all, -1 where a process did not end normally.
long countUpInProcesses(const std::string& name, CounterRead how, int processes, long increments,
                        const std::function<bool()>& become = {}) {
  std::vector<std::pair<pid_t, int>> children;
  for (int i = 0; i < processes; ++i) {
    int p[2];
    if (::pipe(p) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(p[0]);
      long acknowledged = !become || become() ? countUp(name, how, i, increments) : 0;
      (void)!::write(p[1], &acknowledged, sizeof acknowledged);
      ::_exit(0);
    }
    ::close(p[1]);
    children.push_back({pid, p[0]});
  }
  long acknowledged = 0;
  for (auto [pid, fd] : children) {
    long n = 0;
    bool told = ::read(fd, &n, sizeof n) == static_cast<ssize_t>(sizeof n);
    ::close(fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!told || !WIFEXITED(status)) acknowledged = -1;
    if (acknowledged >= 0) acknowledged += n;
  }
  return acknowledged;
}

long counterIn(const std::string& name) {
  CounterFile f(name);
  if (f.op(FH_OPEN_INPUT) != kStatusOk) return -1;
  f.fill(counterRecord(1, 0));
  return f.op(FH_READ_KEY) == kStatusOk ? counterOf(f.area) : -1;
}

class CounterTest : public ::testing::TestWithParam<std::tuple<CounterRead, int>> {};

TEST_P(CounterTest, EveryAcknowledgedRewriteIsInTheFinalCounter) {
  auto [how, processes] = GetParam();
  constexpr long kIncrements = 50;  // acknowledged rewrites each process makes
  TempDir dir;
  std::string name = dir.file("CNT.DAT");
  ASSERT_EQ(makeCounterFile(name, 3), kStatusOk);
  long acknowledged = countUpInProcesses(name, how, processes, kIncrements);
  EXPECT_EQ(acknowledged, kIncrements * processes);
  EXPECT_EQ(counterIn(name), acknowledged);
}

INSTANTIATE_TEST_SUITE_P(Processes, CounterTest,
                         ::testing::Combine(::testing::Values(CounterRead::ByKey, CounterRead::StartAndNext),
                                            ::testing::Values(2, 4, 8)),
                         [](const auto& param) {
                           return std::string(std::get<0>(param.param) == CounterRead::ByKey ? "ByKey" : "StartAndNext") +
                                  std::to_string(std::get<1>(param.param));
                         });

// --- locks and what lies beside a data file ------------------------------------------------------

class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t m) : old_(::umask(m)) {}
  ~UmaskGuard() { ::umask(old_); }

 private:
  mode_t old_;
};

// Files beside a data file: none but while it is open, and the writers' lock file that the first
// I-O open made, whose mode follows the data file's write bits (set right by its owner when a new
// file of the name has another mode). Data files get 0666 less the umask.
TEST(LockFiles, NewFilesTakeTheUmaskAndNothingStaysBesideThemButTheWritersLock) {
  TempDir dir;
  std::string name = dir.file("CNT.DAT");
  for (auto [mask, lockMode] : {std::pair{mode_t{002}, 0660u}, {mode_t{022}, 0600u}, {mode_t{077}, 0600u}}) {
    UmaskGuard guard(mask);
    ::unlink(name.c_str());
    ASSERT_EQ(makeCounterFile(name, 3), kStatusOk);
    EXPECT_EQ(statOf(name).st_mode & 07777, 0666 & ~mask) << std::oct << mask;
    EXPECT_EQ(update(name), "00 00 00 00 00");
    EXPECT_EQ(readEveryRecord(name), "00 00 8");
    std::vector<std::string> beside;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().filename() != "CNT.DAT") beside.push_back(e.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"CNT.DAT-lock"}) << std::oct << mask;
    EXPECT_EQ(statOf(name + "-lock").st_mode & 07777, lockMode) << std::oct << mask;
  }
}

// A link at a data file's name is never followed: every open answers "37", and the file behind it
// is neither read nor written nor locked.
TEST(LockFiles, ALinkAtTheDataNameGivesNoPermissionAndTheFileBehindItStaysAsItWas) {
  TempDir dir;
  std::string name = dir.file("CNT.DAT"), target = dir.file("TARGET.DAT");
  ASSERT_EQ(makeCounterFile(target, 3), kStatusOk);
  ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0);
  EXPECT_EQ(linkedOpens(name), "37 37 37 37 37 37 37 37 37");
  // Nothing locked it: exclusive use of the target itself is granted.
  CounterFile f(target);
  f.fcb.FCBLockMode = LOCK_EXCLUSIVE;
  EXPECT_EQ(f.op(FH_OPEN_I_O), kStatusOk);
  EXPECT_TRUE(S_ISLNK(statOf(name).st_mode));
}

// An open locks the file it opened, then checks that the name still names it: one replaced between
// the open and the lock is opened again, so that two exclusive users never both hold the file.
TEST(LockFiles, AFileReplacedBetweenTheOpenAndTheLockIsOpenedAgain) {
  TempDir dir;
  std::string name = dir.file("CNT.DAT");
  ASSERT_EQ(makeCounterFile(name, 1), kStatusOk);
  LockFile first;
  ASSERT_EQ(first.open(name, true), kStatusOk);
  // A rebuild puts a fresh file in place of the one just opened.
  ASSERT_EQ(makeCounterFile(dir.file("FRESH.DAT"), 2), kStatusOk);
  ASSERT_EQ(::rename(dir.file("FRESH.DAT").c_str(), name.c_str()), 0);
  ASSERT_EQ(first.lockFile(true), kStatusOk);
  EXPECT_TRUE(first.stillNamed());
  CounterFile other(name);
  other.fcb.FCBLockMode = LOCK_EXCLUSIVE;
  EXPECT_EQ(other.op(FH_OPEN_INPUT), records::kStatusFileLocked);
  EXPECT_EQ(other.op(FH_OPEN_I_O), records::kStatusFileLocked);
}

// A hold (holdFile) lasts over the rebuild that its process makes of the file: the new file is
// held as the old one was, until the hold is released.
TEST(LockFiles, AHoldMovesWithTheFileItsProcessRebuilt) {
  TempDir dir;
  std::string name = dir.file("CNT.DAT");
  ASSERT_EQ(makeCounterFile(name, 3), kStatusOk);
  auto othersOpen = [&] {
    return inChild([&] {
      CounterFile f(name);
      return str(f.op(FH_OPEN_INPUT));
    });
  };
  ASSERT_EQ(holdFile(name), kStatusOk);
  EXPECT_EQ(othersOpen(), "9/065");
  ASSERT_EQ(makeCounterFile(name, 5), kStatusOk);  // under the hold, in this process
  EXPECT_EQ(othersOpen(), "9/065");
  CounterFile mine(name);
  ASSERT_EQ(mine.op(FH_OPEN_I_O), kStatusOk);
  ASSERT_EQ(mine.put(counterRecord(9, 9)), kStatusOk);
  ASSERT_EQ(mine.op(FH_CLOSE), kStatusOk);
  releaseFile(name);
  EXPECT_EQ(othersOpen(), "00");
  EXPECT_EQ(readEveryRecord(name), "00 00 12");
}

// While the file is held and a control block is its only user in the process, its record locks
// cost no system call; they are taken on the file as soon as another block of the process opens
// it, or the hold ends and another process may: both then find the record locked.
TEST(LockFiles, RecordLocksOfASoleUserAreTakenOnceAnotherCouldAskForThem) {
  TempDir dir;
  std::string name = dir.file("CNT.DAT");
  ASSERT_EQ(makeCounterFile(name, 5), kStatusOk);
  ASSERT_EQ(holdFile(name), kStatusOk);
  CounterFile mine(name);
  ASSERT_EQ(mine.op(FH_OPEN_I_O), kStatusOk);
  mine.fcb.FCBKeyLength = 6;
  ASSERT_EQ(mine.withKey(text("K00000"), FH_START_NOT_LESS, 6), kStatusOk);
  ASSERT_EQ(mine.op(FH_READ_NEXT), kStatusOk);  // K00000, locked
  auto readByKey = [&](CounterFile& f, int id) {
    f.fill(counterRecord(id, 0));
    f.fcb.FCBKeyId = 0;
    return str(f.op(FH_READ_KEY));
  };
  CounterFile other(name);
  ASSERT_EQ(other.op(FH_OPEN_I_O), kStatusOk);
  EXPECT_EQ(readByKey(other, 0), "9/068");
  ASSERT_EQ(mine.op(FH_READ_NEXT), kStatusOk);  // K00001, with a block beside it
  EXPECT_EQ(readByKey(other, 0), "00");
  EXPECT_EQ(readByKey(other, 1), "9/068");
  other.op(FH_CLOSE);
  ASSERT_EQ(mine.op(FH_READ_NEXT), kStatusOk);  // K00002, alone again
  releaseFile(name);
  EXPECT_EQ(inChild([&] {
              CounterFile f(name);
              std::string opened = str(f.op(FH_OPEN_I_O));
              return opened + " " + readByKey(f, 2) + " " + readByKey(f, 3);
            }),
            "00 9/068 00");
  ASSERT_EQ(mine.op(FH_READ_NEXT), kStatusOk);  // K00003, no longer alone
  EXPECT_EQ(inChild([&] {
              CounterFile f(name);
              std::string opened = str(f.op(FH_OPEN_I_O));
              return opened + " " + readByKey(f, 2) + " " + readByKey(f, 3);
            }),
            "00 00 9/068");
}

// SQLite keeps a shared lock on a file in WAL mode while a connection is open: the handler's own
// descriptors of the data file must not drop it when another open of the file in this process ends
// (a closed descriptor drops every classic lock of the process on that file).
TEST(LockFiles, OtherOpensOfTheFileInThisProcessKeepSQLitesLock) {
  TempDir dir;
  std::string name = dir.file("CNT.DAT");
  ASSERT_EQ(makeCounterFile(name, 3), kStatusOk);
  // Whether another process sees a read lock on SQLite's shared bytes of the file.
  auto sqliteShared = [&] {
    pid_t pid = ::fork();
    if (pid == 0) {
      int fd = ::open(name.c_str(), O_RDONLY);
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = 0x40000002;  // SQLite's shared range: the pending byte + 2, 510 bytes
      fl.l_len = 510;
      ::_exit(fd >= 0 && ::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type == F_RDLCK ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  CounterFile reader(name);
  ASSERT_EQ(reader.op(FH_OPEN_INPUT), kStatusOk);
  reader.fill(counterRecord(1, 0));
  ASSERT_EQ(reader.op(FH_READ_KEY), kStatusOk);
  ASSERT_TRUE(sqliteShared()) << "the connection holds no lock to keep";
  for (std::uint8_t mode : {LOCK_SHARED, LOCK_EXCLUSIVE}) {
    CounterFile other(name);
    other.fcb.FCBLockMode = mode;
    EXPECT_EQ(other.op(FH_OPEN_I_O), mode == LOCK_SHARED ? kStatusOk : records::kStatusFileLocked);
    other.op(FH_CLOSE);
  }
  StoredAttributes attrs;
  EXPECT_EQ(readStoredAttributes(name, attrs), kStatusOk);
  EXPECT_TRUE(sqliteShared());
  ASSERT_EQ(reader.op(FH_READ_KEY), kStatusOk);
  reader.op(FH_CLOSE);
  EXPECT_FALSE(sqliteShared());
}

// A member of the sharing group may put links where SQLite makes the log and its index (SQLite
// opens them without following links): the open gives a status, and the file a link points to
// never changes.
TEST(LockFiles, LinksInPlaceOfTheLogOrItsIndexAreNeverWrittenThrough) {
  for (const char* suffix : {"-wal", "-shm"}) {
    TempDir dir;
    std::string name = dir.file("CNT.DAT"), victim = dir.file("VICTIM");
    ASSERT_EQ(makeCounterFile(name, 2), kStatusOk);
    writeBytes(victim, text("not a log"));
    ASSERT_EQ(::symlink(victim.c_str(), (name + suffix).c_str()), 0);
    CounterFile f(name);
    if (f.op(FH_OPEN_I_O) == kStatusOk) {
      f.put(counterRecord(7, 7));
      f.op(FH_CLOSE);
      ADD_FAILURE() << "opened with a link at " << suffix;
    }
    EXPECT_EQ(readBytes(victim), text("not a log")) << suffix;
  }
}

// What can stand where the handler expects a regular file.
using Object = test_support::Planted;

// Every open of the indexed file `name` that looks beside it: input, I-O, exclusive input, the data
// view, the stored attributes, output (with a record and its close); then the reason of the first
// refusal.
std::string opensBeside(const std::string& name) {
  std::string out, reason;
  auto note = [&](FileStatus s) {
    out += (out.empty() ? "" : " ") + str(s);
    if (s != kStatusOk && reason.empty()) reason = statusReason();
  };
  for (bool exclusive : {false, true})
    for (std::uint16_t op : {FH_OPEN_INPUT, FH_OPEN_I_O}) {
      if (exclusive && op == FH_OPEN_I_O) continue;
      CounterFile f(name);
      if (exclusive) f.fcb.FCBLockMode = LOCK_EXCLUSIVE;
      note(f.op(op));
    }
  Bytes area(40);
  auto view = dataView(name, area);
  EXTFH(FH_OPEN_INPUT, view);
  note(view.FCBStatus);
  EXTFH(FH_CLOSE, view);
  StoredAttributes attrs;
  note(readStoredAttributes(name, attrs));
  CounterFile output(name);
  FileStatus s = output.op(FH_OPEN_OUTPUT);
  if (s == kStatusOk && (s = output.put(counterRecord(1, 1))) == kStatusOk) s = output.op(FH_CLOSE);
  note(s);
  return out + (reason.empty() ? "" : " | " + reason);
}

// A FIFO, a socket, a folder or a device node where a data file, its log, the log's index or its
// journal is expected: every open answers at once (a hang would show as the test's timeout), with
// "37" for every kind, as a link does, and says which file is in the way. One at FILE.new is an
// obstacle that the output build goes round: every open there works.
TEST(LockFiles, AnObjectWhereAFileIsExpectedAnswersAtOnceWithOneStatus) {
  const char* const kindName[] = {"FIFO", "Socket", "Ordner", "Gerät"};
  for (Object what : {Object::Fifo, Object::Socket, Object::Folder, Object::Device}) {
    for (std::string place : {"", "-wal", "-shm", "-journal", ".new"}) {
      SCOPED_TRACE(std::string(kindName[static_cast<int>(what)]) + " at CNT.DAT" + place);
      TempDir dir;
      std::string name = dir.file("CNT.DAT");
      if (!place.empty()) {
        ASSERT_EQ(makeCounterFile(name, 3), kStatusOk);
      }
      if (!test_support::plant(what, name + place)) {
        EXPECT_EQ(what, Object::Device) << "cannot make it";
        continue;
      }
      if (place.empty()) {
        EXPECT_EQ(linkedOpens(name), "37 37 37 37 37 37 37 37 37");
        CounterFile f(name);
        f.op(FH_OPEN_INPUT);
        EXPECT_EQ(statusReason(), "ist keine gewöhnliche Datei");
      } else if (place == ".new") {
        EXPECT_EQ(opensBeside(name), "00 00 00 00 00 00");
        Bytes area(40, 'x');
        auto seq = sequentialFile(dir.file("FLAT.DAT"), area);
        ASSERT_TRUE(test_support::plant(what, dir.file("FLAT.DAT.new")));
        EXTFH(FH_OPEN_OUTPUT, seq);
        EXTFH(FH_WRITE, seq);
        EXTFH(FH_CLOSE, seq);
        EXPECT_EQ(seq.FCBStatus, kStatusOk);
      } else {
        const char* whose = place == "-wal" ? "ihr Protokoll" : place == "-shm" ? "der Index ihres Protokolls" : "ihr Journal";
        EXPECT_EQ(opensBeside(name), "37 37 37 37 37 37 | ist nicht verwendbar: " + std::string(whose) + " CNT.DAT" +
                                         place + " ist keine gewöhnliche Datei");
      }
      struct stat st {};
      ASSERT_EQ(::lstat((name + place).c_str(), &st), 0);
      EXPECT_FALSE(S_ISREG(st.st_mode)) << "left as it stands";
    }
  }
}

// --- output builds -------------------------------------------------------------------------------

TEST(Output, SomethingElseThanAFileAtTheDataFilesNameGivesAStatusAtTheOpen) {
  TempDir dir;
  std::string name = dir.file("CNT.DAT");
  ASSERT_EQ(::mkdir(name.c_str(), 0777), 0);
  for (std::uint16_t op : {FH_OPEN_OUTPUT, FH_OPEN_I_O, FH_OPEN_INPUT}) {
    CounterFile f(name);
    EXPECT_NE(f.op(op), kStatusOk) << std::hex << op;
  }
  Bytes area(40, ' ');
  auto seq = sequentialFile(name, area);
  EXTFH(FH_OPEN_OUTPUT, seq);
  EXPECT_NE(seq.FCBStatus, kStatusOk);
  EXPECT_TRUE(std::filesystem::is_directory(name));
}

// A killed writer leaves committed records in the old file's log only. A close that cannot fold
// that log into the old file, or cannot rename, fails and keeps every one of them.
TEST(Output, AFailedCloseKeepsEveryRecordOfTheOldFilesLog) {
  for (auto step : {testing::Step::FoldLog, testing::Step::Rename}) {
    TempDir dir;
    std::string name = dir.file("CNT.DAT");
    ASSERT_EQ(makeCounterFile(name, 5), kStatusOk);
    int acknowledged = 0;
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      CounterFile f(name);
      int n = 0;
      if (f.op(FH_OPEN_I_O) == kStatusOk)
        for (int i = 100; i < 200; ++i) n += f.put(counterRecord(i, i)) == kStatusOk;
      (void)!::write(p[1], &n, sizeof n);
      ::pause();  // killed with its log not folded in
    }
    ::close(p[1]);
    ASSERT_EQ(::read(p[0], &acknowledged, sizeof acknowledged), static_cast<ssize_t>(sizeof acknowledged));
    ::close(p[0]);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ASSERT_EQ(acknowledged, 100);
    ASSERT_GT(std::filesystem::file_size(name + "-wal"), 0u);
    Bytes data = readBytes(name), log = readBytes(name + "-wal");

    CounterFile out(name);
    ASSERT_EQ(out.op(FH_OPEN_OUTPUT), kStatusOk);
    ASSERT_EQ(out.put(counterRecord(7, 7)), kStatusOk);
    testing::failStep(step);
    EXPECT_NE(out.op(FH_CLOSE), kStatusOk);
    testing::clearFailures();
    if (step == testing::Step::FoldLog) {  // nothing changed
      EXPECT_EQ(readBytes(name), data);
      EXPECT_EQ(readBytes(name + "-wal"), log);
    }
    EXPECT_FALSE(std::filesystem::exists(name + ".new"));
    CounterFile in(name);
    ASSERT_EQ(in.op(FH_OPEN_INPUT), kStatusOk);
    int count = 0;
    while (in.op(FH_READ_NEXT) == kStatusOk) ++count;
    EXPECT_EQ(count, 105);
    in.fill(counterRecord(199, 0));
    ASSERT_EQ(in.op(FH_READ_KEY), kStatusOk);
    EXPECT_EQ(counterOf(in.area), 199);
  }
}

// The build file lies in a folder of the builder's own, and the close checks that it is still the
// file that was built: swapping a link (or another file) in for it changes no file but none.
TEST(Output, ALinkSwappedInForTheBuildFileChangesNoOtherFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can reach into another user's build folder";
  enum class When { BeforeTheClose, AtTheRename };
  enum class Kind { Link, SecondName, OtherFile };
  for (When when : {When::BeforeTheClose, When::AtTheRename}) {
    for (Kind kind : {Kind::Link, Kind::SecondName, Kind::OtherFile}) {
      TempDir dir;
      std::string name = dir.file("CNT.DAT"), victim = dir.file("VICTIM");
      ASSERT_EQ(makeCounterFile(name, 3), kStatusOk);
      ASSERT_EQ(::chmod(name.c_str(), 0660), 0);
      writeBytes(victim, text("root only"));
      ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
      Bytes data = readBytes(name);
      auto swap = [&](const std::string& build) {
        ::unlink(build.c_str());
        if (kind == Kind::Link) {
          ASSERT_EQ(::symlink(victim.c_str(), build.c_str()), 0);
        } else if (kind == Kind::SecondName) {
          ASSERT_EQ(::link(victim.c_str(), build.c_str()), 0);
        } else {
          writeBytes(build, text("planted"));
        }
      };
      CounterFile out(name);
      ASSERT_EQ(out.op(FH_OPEN_OUTPUT), kStatusOk);
      std::string folder = name + ".new", build = folder + "/CNT.DAT";
      EXPECT_EQ(statOf(folder).st_mode & 0777, 0700u);
      EXPECT_TRUE(std::filesystem::exists(build));
      ASSERT_EQ(out.put(counterRecord(9, 9)), kStatusOk);
      if (when == When::BeforeTheClose) swap(build);
      if (when == When::AtTheRename) testing::beforeReplace(swap);
      EXPECT_NE(out.op(FH_CLOSE), kStatusOk);
      testing::clearFailures();
      EXPECT_EQ(readBytes(victim), text("root only"));
      EXPECT_EQ(statOf(victim).st_mode & 07777, 0600u);
      EXPECT_EQ(readBytes(name), data);
      EXPECT_EQ(statOf(name).st_mode & 07777, 0660u);
      EXPECT_TRUE(S_ISREG(statOf(name).st_mode));
      std::size_t left = 0;
      for (auto& e : std::filesystem::directory_iterator(dir.path())) left += e.path().filename() != "VICTIM";
      EXPECT_LE(left, 3u) << "data file and at most its log and index";
    }
  }
}

// A build that runs until `go` says so in a child process; SIGKILL ends it as a crash would.
// `said` gets the status of its output open, then that of its close.
pid_t buildInChild(const std::string& name, int said, int go) {
  pid_t pid = ::fork();
  if (pid == 0) {
    CounterFile f(name);
    FileStatus s = f.op(FH_OPEN_OUTPUT);
    f.put(counterRecord(1, 1));
    (void)!::write(said, &s, sizeof s);
    char c;
    if (::read(go, &c, 1) == 1) s = f.op(FH_CLOSE);
    (void)!::write(said, &s, sizeof s);
    ::_exit(0);
  }
  return pid;
}

// Build folders that killed builds left go at the next build of the file; a file or folder of the
// user at a name a build could use (FILE.new, FILE.new-backup with a note in it) stays, and the
// build takes another name beside it. Two builds of a file that does not exist yet each take a
// folder of their own; the first close puts its file in place, the second finds the name taken
// ("30") and replaces nothing.
TEST(Output, LeftoverBuildFoldersGoAtTheNextBuildOfTheFileAndNothingElseDoes) {
  TempDir dir;
  std::string name = dir.file("CNT.DAT");
  ASSERT_EQ(makeCounterFile(name, 2), kStatusOk);
  writeBytes(name + ".new", text("my copy"));
  ASSERT_EQ(::mkdir((name + ".new-backup").c_str(), 0700), 0);
  writeBytes(name + ".new-backup/note", text("keep"));
  int said[2], go[2];
  ASSERT_EQ(::pipe(said), 0);
  ASSERT_EQ(::pipe(go), 0);
  pid_t killed = buildInChild(name, said[1], go[0]);
  FileStatus opened;
  ASSERT_EQ(::read(said[0], &opened, sizeof opened), static_cast<ssize_t>(sizeof opened));
  ASSERT_EQ(opened, kStatusOk);
  ::kill(killed, SIGKILL);
  ::waitpid(killed, nullptr, 0);
  ASSERT_EQ(namesIn(dir.path()).size(), 4u) << "the data file, the user's two, the killed build's folder";
  ASSERT_EQ(makeCounterFile(name, 3), kStatusOk);
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"CNT.DAT", "CNT.DAT.new", "CNT.DAT.new-backup"}));
  EXPECT_EQ(readBytes(name + ".new"), text("my copy"));
  EXPECT_EQ(readBytes(name + ".new-backup/note"), text("keep"));

  std::string fresh = dir.file("NEW.DAT");
  pid_t second = buildInChild(fresh, said[1], go[0]);
  ASSERT_EQ(::read(said[0], &opened, sizeof opened), static_cast<ssize_t>(sizeof opened));
  ASSERT_EQ(opened, kStatusOk);
  EXPECT_EQ(makeCounterFile(fresh, 3), kStatusOk) << "not kept out by the other build";
  Bytes first = readBytes(fresh);
  ASSERT_EQ(::write(go[1], "x", 1), 1);
  FileStatus closed;
  ASSERT_EQ(::read(said[0], &closed, sizeof closed), static_cast<ssize_t>(sizeof closed));
  EXPECT_EQ(closed, records::kStatusIoError);
  ::waitpid(second, nullptr, 0);
  EXPECT_EQ(readBytes(fresh), first);
  for (int fd : {said[0], said[1], go[0], go[1]}) ::close(fd);
}

// A name that SQLite would take for the log, index or journal of another data file is never a data
// file's: the output open refuses it ("30", and why), and an open of such a file (the log of an
// open file, here) never takes it for a data file.
TEST(Output, ANameOfAFileBesideADataFileIsNeverADataFile) {
  TempDir dir;
  for (const char* name : {"A-wal", "A-shm", "A-journal"}) {
    CounterFile f(dir.file(name));
    EXPECT_EQ(f.op(FH_OPEN_OUTPUT), records::kStatusIoError) << name;
    EXPECT_EQ(statusReason(),
              "ist kein gültiger Name einer Datensatzdatei: Namen auf -journal, -wal, -shm und -lock gehören den Dateien, "
              "die neben einer Datensatzdatei liegen");
    Bytes area(40, 'x');
    auto seq = sequentialFile(dir.file(name), area);
    EXTFH(FH_OPEN_OUTPUT, seq);
    EXPECT_EQ(seq.FCBStatus, records::kStatusIoError) << name;
    EXPECT_FALSE(std::filesystem::exists(dir.file(name)));
  }
  std::string name = dir.file("CNT.DAT");
  ASSERT_EQ(makeCounterFile(name, 3), kStatusOk);
  CounterFile writer(name);
  ASSERT_EQ(writer.op(FH_OPEN_I_O), kStatusOk);
  ASSERT_EQ(writer.put(counterRecord(7, 7)), kStatusOk);
  Bytes log = readBytes(name + "-wal");
  CounterFile asData(name + "-wal");
  EXPECT_EQ(asData.op(FH_OPEN_INPUT), records::kStatusIoError);
  EXPECT_EQ(readBytes(name + "-wal"), log);
  EXPECT_FALSE(std::filesystem::exists(name + "-wal-wal"));
}

// Every refusal says why: a file that is not there, a lock of another process, and a disk that is
// full (a small file system of its own, run as root in a mount namespace); a call that worked,
// found no record or no file, says nothing.
TEST(Reasons, EveryRefusalSaysWhy) {
  TempDir dir;
  std::string name = dir.file("CNT.DAT");
  CounterFile missing(name);
  EXPECT_EQ(missing.op(FH_OPEN_INPUT), records::kStatusFileMissing);
  EXPECT_EQ(statusReason(), "");  // "35" says it all
  ASSERT_EQ(makeCounterFile(name, 3), kStatusOk);
  CounterFile holder(name), other(name);
  holder.fcb.FCBLockMode = LOCK_EXCLUSIVE;
  ASSERT_EQ(holder.op(FH_OPEN_I_O), kStatusOk);
  EXPECT_EQ(other.op(FH_OPEN_INPUT), records::kStatusFileLocked);
  EXPECT_EQ(statusReason(), "ist von einem anderen Prozess gesperrt");
  // An empty file has no reason beyond its status, and shows none of the call before.
  std::string empty = dir.file("LEER.DAT");
  std::ofstream{empty};
  StoredAttributes attrs;
  EXPECT_EQ(readStoredAttributes(empty, attrs), records::kStatusCorrupt);
  EXPECT_EQ(statusReason(), "");
  holder.fill(counterRecord(99, 0));
  EXPECT_EQ(holder.op(FH_READ_KEY), records::kStatusNotFound);
  EXPECT_EQ(statusReason(), "");
  EXPECT_EQ(holder.op(FH_CLOSE), kStatusOk);
  EXPECT_EQ(statusReason(), "");

  if (::geteuid() != 0) GTEST_SKIP() << "a small file system of its own needs root";
  std::string out = inChild([&]() -> std::string {
    const char* d = dir.path().c_str();
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", d, "tmpfs", 0, "size=256k") != 0)
      return "!mount";
    std::string said;
    for (bool flat : {false, true}) {
      FileStatus s;
      if (flat) {
        Bytes area(4000, 'x');
        std::string flatName = dir.file("FLAT.DAT");
        auto seq = sequentialFile(flatName, area);
        EXTFH(FH_OPEN_OUTPUT, seq);
        for (int i = 0; i < 200 && seq.FCBStatus == kStatusOk; ++i) EXTFH(FH_WRITE, seq);
        if (seq.FCBStatus == kStatusOk) EXTFH(FH_CLOSE, seq);
        s = seq.FCBStatus;
      } else {
        s = makeCounterFile(dir.file("BIG.DAT"), 20000);
      }
      said += str(s) + " " + statusReason() + "; ";
    }
    return said;
  });
  if (out == "!mount") GTEST_SKIP() << "no mount namespace here";
  const std::string full = "30 kann nicht geschrieben werden (kein Platz mehr auf dem Datenträger); ";
  EXPECT_EQ(out, full + full);
}

// --- users ---------------------------------------------------------------------------------------

class Users : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as two users needs root";
    if (anna([] { return std::string("ok"); }) != "ok") GTEST_SKIP() << "cannot take other user ids here";
    // A folder shared by a group, as an installation keeps its data.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    folder = dir.file("data");
    ASSERT_EQ(::mkdir(folder.c_str(), 0770), 0);
    ASSERT_EQ(::chown(folder.c_str(), 0, kShared), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 02770), 0);
  }
  std::string file(const std::string& n) const { return folder + "/" + n; }
  TempDir dir;
  std::string folder;
};

TEST_F(Users, TwoUsersOfOneGroupShareTheFilesWhoeverOpenedThemFirst) {
  std::string name = file("CNT.DAT");
  ASSERT_EQ(::chmod(folder.c_str(), 0770), 0);  // new files take their maker's group
  EXPECT_EQ(anna([&] { return str(makeCounterFile(name, 3)); }), "00");
  EXPECT_EQ(statOf(name).st_mode & 07777, 0664u);
  EXPECT_EQ(statOf(name).st_gid, kShared);
  EXPECT_EQ(bert([&] { return update(name); }), "00 00 00 00 00");
  EXPECT_EQ(anna([&] { return update(name); }), "00 00 00 00 00");
  // A log made by a user with a narrow umask and his own group while he has the file open: the
  // other still writes.
  {
    Peer peer(kBert, kAnnasOwn, {kShared, kAnnasOwn}, 077, [&](Peer& me) {
      CounterFile f(name);
      std::string said = str(f.op(FH_OPEN_I_O));
      f.fill(counterRecord(2, 0));
      me.say(said + str(f.op(FH_READ_KEY)));
      me.awaitWord();
    });
    ASSERT_EQ(peer.hear(4), "0000");
    EXPECT_EQ(statOf(name + "-wal").st_mode & 07777, 0664u);
    EXPECT_EQ(statOf(name + "-wal").st_gid, kShared);
    EXPECT_EQ(anna([&] { return update(name); }), "00 00 22 00 00");
    peer.goOn();
  }
  ASSERT_EQ(::chmod(folder.c_str(), 02770), 0);
  CounterFile f(name);
  ASSERT_EQ(f.op(FH_OPEN_INPUT), kStatusOk);
  f.fill(counterRecord(1, 0));
  ASSERT_EQ(f.op(FH_READ_KEY), kStatusOk);
  EXPECT_EQ(counterOf(f.area), 3);
}

TEST_F(Users, AFileTheUserMayNotWriteIsNeitherReplacedNorChanged) {
  std::string name = file("CNT.DAT");
  EXPECT_EQ(anna([&] { return str(makeCounterFile(name, 3)); }, 022), "00");
  EXPECT_EQ(statOf(name).st_mode & 07777, 0644u);
  Bytes before = readBytes(name);
  EXPECT_EQ(bert([&] {
              CounterFile f(name);
              std::string out = str(f.op(FH_OPEN_OUTPUT));
              out += " " + str(f.op(FH_OPEN_I_O));
              f.fcb.FCBLockMode = LOCK_EXCLUSIVE;
              out += " " + str(f.op(FH_OPEN_INPUT));
              f.fcb.FCBLockMode = LOCK_SHARED;
              out += " " + str(f.op(FH_OPEN_INPUT));
              f.op(FH_CLOSE);
              Bytes area(40);
              auto seq = sequentialFile(name, area);
              EXTFH(FH_OPEN_OUTPUT, seq);
              return out + " " + str(seq.FCBStatus);
            }),
            "37 37 37 00 37");
  EXPECT_EQ(readBytes(name), before);
  EXPECT_FALSE(std::filesystem::exists(name + ".new"));
}

// A reader who may not write the file (anna's 0644 file, bert reading) makes nothing beside it:
// while he reads, and after he ended or was killed, its owner opens it I-O and writes; the reader
// sees her records at his next read, also those after records he had read ahead.
TEST_F(Users, AReaderWhoMayNotWriteTheFileLocksNobodyOut) {
  std::string name = file("CNT.DAT");
  EXPECT_EQ(anna([&] { return str(makeCounterFile(name, 3)); }, 022), "00");
  for (bool killed : {false, true}) {
    Peer reader(kBert, kShared, {kShared}, 002, [&](Peer& me) {
      CounterFile f(name);
      std::string said = str(f.op(FH_OPEN_INPUT));
      int n = 0;
      while (n < 2 && f.op(FH_READ_NEXT) == kStatusOk) ++n;
      me.say(said);
      me.awaitWord();
      while (f.op(FH_READ_NEXT) == kStatusOk) ++n;
      me.say(" " + std::to_string(n));
    });
    ASSERT_EQ(reader.hear(2), "00");
    int id = killed ? 601 : 600;
    EXPECT_EQ(anna([&] {
                CounterFile f(name);
                std::string out = str(f.op(FH_OPEN_I_O));
                out += " " + str(f.put(counterRecord(id, 1)));
                return out + " " + str(f.op(FH_CLOSE));
              }),
              "00 00 00")
        << "while the reader reads";
    if (killed) {
      reader.kill();
    } else {
      reader.goOn();
      EXPECT_EQ(reader.rest(), " 4") << "the reader saw her record";
    }
  }
  EXPECT_EQ(anna([&] { return update(name); }), "00 00 00 00 00");
  for (auto& e : std::filesystem::directory_iterator(folder))
    EXPECT_NE(statOf(e.path()).st_uid, kBert) << e.path() << " made by the reader";
}

// --- what a user who may only read can hold up ----------------------------------------------------

// In a peer that may only read `paths`: read locks on every byte of each, of both kinds (a
// process's and an open's); "L" for each path so locked, "-" else.
std::string lockEveryByte(const std::vector<std::string>& paths) {
  std::string out;
  for (const std::string& path : paths) {
    int processFd = ::open(path.c_str(), O_RDONLY);
    int openFd = ::open(path.c_str(), O_RDONLY);
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;  // from byte 0 to wherever the file may ever end
    bool locked = processFd >= 0 && ::fcntl(processFd, F_SETLK, &fl) == 0 && openFd >= 0 &&
                  ::fcntl(openFd, F_OFD_SETLK, &fl) == 0;
    out += locked ? "L" : "-";
  }
  return out;
}

// Keeps `name` open for input as anna (or `uid`, of the sharing group) until the word: its log and
// index stand meanwhile.
Peer keepOpen(const std::string& name, uid_t uid = kAnna) {
  return Peer(uid, kShared, {kShared}, 022, [&name](Peer& me) {
    CounterFile f(name);
    me.say(str(f.op(FH_OPEN_INPUT)));
    me.awaitWord();
  });
}

// Bert may only read anna's 0644 file. With read locks on every byte of it and of its log index
// he stops no change: anna's and root's reads in I-O mode (by key, and by a start and read-next),
// rewrites, deletes and writes answer as ever. He may not even open the writers' lock file, where
// the record locks and SQLite's locks of writing the log live.
TEST_F(Users, AReadersLocksOnAnyByteOfTheFileOrItsIndexStopNoChange) {
  std::string name = file("CNT.DAT");
  EXPECT_EQ(anna([&] { return str(makeCounterFile(name, 5)); }, 022), "00");
  EXPECT_EQ(anna([&] { return update(name); }, 022), "00 00 00 00 00");  // the writers' lock file is made
  Peer keeper = keepOpen(name);
  ASSERT_EQ(keeper.hear(2), "00");
  Peer reader(kBert, kShared, {kShared}, 002, [&](Peer& me) {
    std::string out = lockEveryByte({name, name + "-shm"});
    errno = 0;
    int fd = ::open((name + "-lock").c_str(), O_RDONLY);
    me.say(out + (fd < 0 && errno == EACCES ? "N" : "Y"));
    me.awaitWord();
  });
  ASSERT_EQ(reader.hear(3), "LLN");
  auto changes = [&](int id) {
    CounterFile f(name);
    std::string out = str(f.op(FH_OPEN_I_O));
    f.fill(counterRecord(1, 0));
    out += " " + str(f.op(FH_READ_KEY));
    out += " " + str(f.put(counterRecord(1, counterOf(f.area) + 1), FH_REWRITE));
    f.fill(counterRecord(2, 0));
    f.fcb.FCBKeyLength = 6;
    out += " " + str(f.op(FH_START_EQUAL));
    out += " " + str(f.op(FH_READ_NEXT));
    out += " " + str(f.put(counterRecord(2, counterOf(f.area) + 1), FH_REWRITE));
    out += " " + str(f.put(counterRecord(id, 0), FH_DELETE));
    out += " " + str(f.put(counterRecord(600 + id, 0)));
    return out + " " + str(f.op(FH_CLOSE));
  };
  const std::string allDone = "00 00 00 00 00 00 00 00 00";
  EXPECT_EQ(anna([&] { return changes(3); }), allDone);
  EXPECT_EQ(inChild([&] { return changes(4); }), allDone) << "root";
  reader.goOn();
  keeper.goOn();
  CounterFile f(name);
  ASSERT_EQ(f.op(FH_OPEN_INPUT), kStatusOk);
  for (auto [id, counter] : {std::pair{1, 3L}, {2, 2L}}) {
    f.fill(counterRecord(id, 0));
    ASSERT_EQ(f.op(FH_READ_KEY), kStatusOk);
    EXPECT_EQ(counterOf(f.area), counter) << id;
  }
}

// The counter test of above under bert's read locks on every byte of the file and its index: the
// writers' lock file decides among the writers, and no acknowledged rewrite is lost.
TEST_F(Users, NoUpdateIsLostUnderAReadersLocks) {
  std::string name = file("CNT.DAT");
  EXPECT_EQ(anna([&] { return str(makeCounterFile(name, 3)); }, 022), "00");
  Peer keeper = keepOpen(name);
  ASSERT_EQ(keeper.hear(2), "00");
  Peer reader(kBert, kShared, {kShared}, 002, [&](Peer& me) {
    me.say(lockEveryByte({name, name + "-shm"}));
    me.awaitWord();
  });
  ASSERT_EQ(reader.hear(2), "LL");
  for (CounterRead how : {CounterRead::ByKey, CounterRead::StartAndNext}) {
    long before = counterIn(name);
    long acknowledged = countUpInProcesses(name, how, 4, 25, becomeAnna);
    EXPECT_EQ(acknowledged, 100);
    EXPECT_EQ(counterIn(name), before + acknowledged);
  }
  reader.goOn();
  keeper.goOn();
}

// The writers' lock file follows the data file's write bits, and only those who may write the
// data file may open it. After an administrator changed the data file's mode, its owner sets it
// right, or a writer replaces it while nobody else has the file open; meanwhile an I-O open that
// may not use it answers 9/065 and says why. A file of that name that is no lock file is never
// touched ("37").
TEST_F(Users, TheWritersLockFollowsTheDataFilesWriteBits) {
  std::string name = file("CNT.DAT"), lock = name + "-lock";
  auto ioOpen = [&] {
    CounterFile f(name);
    std::string out = str(f.op(FH_OPEN_I_O));
    if (out != "00") out += " " + statusReason();
    f.op(FH_CLOSE);
    return out;
  };
  auto lockIs = [&](uid_t owner, unsigned mode) {
    struct stat st = statOf(lock);
    return st.st_uid == owner && st.st_gid == kShared && (st.st_mode & 07777) == mode;
  };
  EXPECT_EQ(anna([&] { return str(makeCounterFile(name, 3)); }), "00");  // 0664
  EXPECT_EQ(anna(ioOpen), "00");
  EXPECT_TRUE(lockIs(kAnna, 0660));
  EXPECT_EQ(bert(ioOpen), "00");

  // Made 0644: its owner sets the lock file right at her next open; bert may only read now.
  ASSERT_EQ(::chmod(name.c_str(), 0644), 0);
  EXPECT_EQ(anna(ioOpen), "00");
  EXPECT_TRUE(lockIs(kAnna, 0600));
  EXPECT_EQ(bert([&] { return std::to_string(::open(lock.c_str(), O_RDONLY) < 0 && errno == EACCES); }), "1");

  // Made 0664 again: bert may not open her 0600 lock file; while another open has the file (his
  // own; any open of hers would set it right) his I-O open answers 9/065, once nobody has it open
  // his open replaces it.
  ASSERT_EQ(::chmod(name.c_str(), 0664), 0);
  {
    Peer keeper = keepOpen(name, kBert);
    ASSERT_EQ(keeper.hear(2), "00");
    std::string refused = bert(ioOpen);
    EXPECT_EQ(refused.substr(0, 6), "9/065 ") << refused;
    EXPECT_NE(refused.find("CNT.DAT-lock lässt diesen Benutzer nicht zu"), std::string::npos) << refused;
    keeper.goOn();
  }
  EXPECT_EQ(bert(ioOpen), "00");
  EXPECT_TRUE(lockIs(kBert, 0660));
  EXPECT_EQ(anna(ioOpen), "00");

  // Made 0644 once more: bert's lock file is of a user who may no longer write the file. Anna does
  // not use it; while he reads it her I-O open answers 9/065, after that it replaces it.
  ASSERT_EQ(::chmod(name.c_str(), 0644), 0);
  {
    Peer reader(kBert, kShared, {kShared}, 002, [&](Peer& me) {
      CounterFile f(name);
      me.say(str(f.op(FH_OPEN_INPUT)));
      me.awaitWord();
    });
    ASSERT_EQ(reader.hear(2), "00");
    std::string refused = anna(ioOpen);
    EXPECT_EQ(refused.substr(0, 6), "9/065 ") << refused;
    EXPECT_NE(refused.find("gehört einem Benutzer, der die Datei nicht schreiben darf"), std::string::npos) << refused;
    reader.goOn();
  }
  EXPECT_EQ(anna(ioOpen), "00");
  EXPECT_TRUE(lockIs(kAnna, 0600));

  // A file of her own at the name: no lock file, never replaced.
  ASSERT_EQ(::unlink(lock.c_str()), 0);
  EXPECT_EQ(anna([&] {
              std::ofstream(lock) << "Notizen\n";
              return ioOpen();
            }),
            "37 kann nicht geändert werden: CNT.DAT-lock ist keine Sperrdatei");
  EXPECT_EQ(readBytes(lock), text("Notizen\n"));
}

// Bert reads anna's 0644 file that has no log, reading it without the log, and then waits; anna
// makes 1500 single-record commits with a bound of 1 MB: every write answers "00", the log stays
// under the bound (his waiting holds up no fold), and he reads every record afterwards.
TEST_F(Users, TheLogStaysUnderItsBoundWhileALongReaderWaits) {
  std::string name = file("CNT.DAT");
  EXPECT_EQ(anna([&] { return str(makeCounterFile(name, 3)); }, 022), "00");
  ASSERT_FALSE(std::filesystem::exists(name + "-wal"));
  Peer reader(kBert, kShared, {kShared}, 002, [&](Peer& me) {
    CounterFile f(name);
    std::string said = str(f.op(FH_OPEN_INPUT));
    int n = 0;
    while (n < 2 && f.op(FH_READ_NEXT) == kStatusOk) ++n;
    me.say(said);
    me.awaitWord();
    while (f.op(FH_READ_NEXT) == kStatusOk) ++n;
    me.say(std::to_string(n) + "\n");
  });
  ASSERT_EQ(reader.hear(2), "00");
  constexpr int kCommits = 1500;
  std::string wrote = anna([&] {
    ::setenv("TARMIK_LOG_LIMIT", "1M", 1);
    CounterFile f(name);
    std::string out = str(f.op(FH_OPEN_I_O));
    int ok = 0;
    off_t largest = 0;
    for (int i = 0; i < kCommits; ++i) {
      ok += f.put(counterRecord(1000 + i, 0)) == kStatusOk;
      largest = std::max(largest, statOf(name + "-wal").st_size);
    }
    out += " " + std::to_string(ok) + " " + str(f.op(FH_CLOSE));
    return out + " " + (largest < (off_t{1} << 20) ? "under" : "over: " + std::to_string(largest));
  });
  EXPECT_EQ(wrote, "00 " + std::to_string(kCommits) + " 00 under");
  reader.goOn();
  EXPECT_EQ(reader.hearLine(), std::to_string(3 + kCommits));
}

// Bert holds a read lock on the guard byte, which keeps every checkpoint out. Anna's writes (bound
// 1 MB) answer "00" until the log reaches three quarters of it, then 9/065, saying that a reader
// holds up the fold; the log never reaches the bound. Once he lets go her next write folds it.
TEST_F(Users, AReaderWhoHoldsUpTheFoldStopsChangesOnlyAtTheBound) {
  std::string name = file("CNT.DAT");
  EXPECT_EQ(anna([&] { return str(makeCounterFile(name, 3)); }, 022), "00");
  Peer reader(kBert, kShared, {kShared}, 002, [&](Peer& me) {
    int fd = ::open(name.c_str(), O_RDONLY);
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = LockFile::kGuardByte;
    fl.l_len = 1;
    me.say(fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? "L" : "-");
    me.awaitWord();
  });
  ASSERT_EQ(reader.hear(1), "L");
  Peer writer(kAnna, kShared, {kShared, kAnnasOwn}, 022, [&](Peer& me) {
    ::setenv("TARMIK_LOG_LIMIT", "1M", 1);
    CounterFile f(name);
    std::string out = str(f.op(FH_OPEN_I_O));
    int ok = 0;
    FileStatus s = kStatusOk;
    off_t largest = 0;
    for (int i = 0; i < 5000 && s == kStatusOk; ++i) {
      s = f.put(counterRecord(1000 + i, 0));
      ok += s == kStatusOk;
      largest = std::max(largest, statOf(name + "-wal").st_size);
    }
    out += " " + str(s) + (ok > 20 ? " many" : " few") + (largest < (off_t{1} << 20) ? " under " : " over ");
    me.say(out + statusReason() + "\n");
    me.awaitWord();
    out = str(f.put(counterRecord(9000, 0)));
    me.say(out + " " + std::to_string(statOf(name + "-wal").st_size) + "\n");
    f.op(FH_CLOSE);
  });
  std::string stopped = writer.hearLine();
  EXPECT_EQ(stopped.substr(0, 21), "00 9/065 many under k") << stopped;
  EXPECT_NE(stopped.find("hält das Einarbeiten auf"), std::string::npos) << stopped;
  reader.goOn();
  writer.goOn();
  std::string after = writer.hearLine();
  ASSERT_EQ(after.substr(0, 3), "00 ") << after;
  EXPECT_LT(std::stol(after.substr(3)), 1L << 19) << after;
}

// Puts an empty log and an index of `mode` beside `name`, as the calling user.
std::string leaveLogAndIndex(const std::string& name, mode_t mode) {
  for (const char* suffix : {"-wal", "-shm"}) {
    int fd = ::open((name + suffix).c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
    if (fd < 0) return "!open";
    if (suffix == std::string("-shm")) (void)!::ftruncate(fd, 32768);
    ::close(fd);
  }
  return "ok";
}

// A reader of an older version left a log and index of his own, 0644, beside anna's file (the log
// without frames); or root's run left its 0600 ones, which she may not even read, beside a file of
// hers that she swapped in meanwhile: a reader reads the file without them, her I-O open replaces
// them and writes. A reader keeps exclusive users out.
TEST_F(Users, ALogAndIndexAReaderLeftDoNotLockTheOwnerOut) {
  std::string name = file("CNT.DAT");
  EXPECT_EQ(anna([&] { return str(makeCounterFile(name, 3)); }, 022), "00");
  EXPECT_EQ(bert([&] { return leaveLogAndIndex(name, 0644); }), "ok");
  EXPECT_EQ(anna([&] { return update(name); }), "00 00 00 00 00");
  EXPECT_EQ(readEveryRecord(name), "00 00 8");
  EXPECT_EQ(leaveLogAndIndex(name, 0600), "ok");
  EXPECT_EQ(bert([&] { return readEveryRecord(name); }), "00 00 8");
  EXPECT_EQ(anna([&] { return update(name); }), "00 00 22 00 00");
  EXPECT_EQ(anna([&] { return readEveryRecord(name); }), "00 00 8");

  Peer reader(kBert, kShared, {kShared}, 002, [&](Peer& me) {
    CounterFile f(name);
    me.say(str(f.op(FH_OPEN_INPUT)));
    me.awaitWord();
  });
  ASSERT_EQ(reader.hear(2), "00");
  for (std::uint16_t op : {FH_OPEN_I_O, FH_OPEN_OUTPUT}) {
    CounterFile f(name);
    f.fcb.FCBLockMode = LOCK_EXCLUSIVE;
    EXPECT_EQ(f.op(op), records::kStatusFileLocked) << std::hex << op;
    f.op(FH_CLOSE);
  }
  reader.goOn();
  reader.rest();
  CounterFile f(name);
  f.fcb.FCBLockMode = LOCK_EXCLUSIVE;
  EXPECT_EQ(f.op(FH_OPEN_I_O), kStatusOk);
}

// Writes the records `ids` into `name` in a process that ends without its close: they stay in the
// log. "ok", or what went wrong.
std::string killedWriter(const std::string& name, const std::vector<int>& ids) {
  pid_t pid = ::fork();
  if (pid == 0) {
    CounterFile f(name);
    FileStatus s = f.op(FH_OPEN_I_O);
    for (int id : ids) {
      if (s == kStatusOk) s = f.put(counterRecord(id, id));
    }
    ::_exit(s == kStatusOk ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "ok" : "!writer";
}

// `bytes` into a new file `path` of the calling user, mode 0666.
std::string plant(const std::string& path, const Bytes& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  bool ok = fd >= 0 && ::fchmod(fd, 0666) == 0 &&
            ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  if (fd >= 0) ::close(fd);
  return ok ? "ok" : "!plant";
}

// Bert, a member of the group who may not write anna's 0644 file, puts a log of his beside it (a
// copy of one that his own file's killed writer left, with a record of his), where none stood or
// over hers: no open, not even root's, applies it; her file stays byte for byte as it was and his
// log stays. An index of his over hers, or an empty log of his, is replaced by her writer
// while nobody else has the file open, her records kept. "<her input open> <her I-O open> <root's
// I-O open>".
TEST_F(Users, ALogOfAUserWhoMayNotWriteTheFileIsNeverApplied) {
  std::string name = file("CNT.DAT"), his = file("BERT.DAT");
  EXPECT_EQ(bert([&] { return makeCounterFile(his, 3) == kStatusOk ? killedWriter(his, {777}) : "!make"; }), "ok");
  const Bytes hisLog = readBytes(his + "-wal"), hisIndex = readBytes(his + "-shm");
  ASSERT_GT(hisLog.size(), 32u);
  enum class Plant { Log, LogAndIndex, LogOverHers, IndexOverHers, EmptyLog };
  struct Case {
    Plant plant;
    const char* opens;
    const char* records;  // what anna reads afterwards; empty: the file stays as it was
  };
  for (auto [what, opens, records] : {Case{Plant::Log, "37 37 37", ""}, Case{Plant::LogAndIndex, "37 37 37", ""},
                                      Case{Plant::LogOverHers, "37 37 37", ""},
                                      Case{Plant::IndexOverHers, "00 00 00", "00 00 10"},
                                      Case{Plant::EmptyLog, "00 00 00", "00 00 6"}}) {
    SCOPED_TRACE(static_cast<int>(what));
    for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((name + suffix).c_str());
    ::unlink(file("x").c_str());
    EXPECT_EQ(anna([&] { return str(makeCounterFile(name, 3)); }, 022), "00");
    if (what == Plant::LogOverHers || what == Plant::IndexOverHers) {
      EXPECT_EQ(anna([&] { return killedWriter(name, {100, 101}); }), "ok");
    }
    const Bytes before = readBytes(name);
    EXPECT_EQ(bert([&] {
                switch (what) {
                  case Plant::Log: return plant(name + "-wal", hisLog);
                  case Plant::LogAndIndex: return plant(name + "-wal", hisLog) + plant(name + "-shm", hisIndex);
                  case Plant::LogOverHers: {
                    std::string made = plant(file("x"), hisLog);
                    return ::rename(file("x").c_str(), (name + "-wal").c_str()) == 0 ? made : "!rename";
                  }
                  case Plant::IndexOverHers: {
                    std::string made = plant(file("x"), hisIndex);
                    return ::rename(file("x").c_str(), (name + "-shm").c_str()) == 0 ? made : "!rename";
                  }
                  case Plant::EmptyLog: return plant(name + "-wal", {}) + plant(name + "-shm", hisIndex);
                }
                return std::string("!");
              }),
              what == Plant::LogAndIndex || what == Plant::EmptyLog ? "okok" : "ok");
    auto open = [&](std::uint16_t op) {
      CounterFile f(name);
      std::string out = str(f.op(op));
      f.op(FH_CLOSE);
      return out;
    };
    std::string seen = anna([&] { return open(FH_OPEN_INPUT); }) + " " + anna([&] { return open(FH_OPEN_I_O); });
    EXPECT_EQ(seen + " " + open(FH_OPEN_I_O), opens);
    if (*records) {
      EXPECT_EQ(anna([&] { return readEveryRecord(name); }), records);
    } else {
      EXPECT_EQ(anna([&] {
                  CounterFile f(name);
                  f.op(FH_OPEN_I_O);
                  return statusReason();
                }),
                "ist blockiert: daneben liegt das Protokoll CNT.DAT-wal des Benutzers " + std::to_string(kBert) +
                    ", der die Datei nicht schreiben darf; es wird nie eingearbeitet, erst nach seinem Entfernen ist "
                    "die Datei wieder zugänglich");
      EXPECT_EQ(readBytes(name), before);
      EXPECT_EQ(readBytes(name + "-wal"), hisLog);
      // Nor does root's rebuild fold it into her file before replacing that.
      EXPECT_EQ(str(makeCounterFile(name, 2)), "37");
      EXPECT_EQ(readBytes(name), before);
      EXPECT_EQ(readBytes(name + "-wal"), hisLog);
    }
    EXPECT_EQ(anna([&] {
                CounterFile f(name);
                FileStatus s = f.op(FH_OPEN_INPUT);
                f.fill(counterRecord(777, 0));
                return str(s == kStatusOk ? f.op(FH_READ_KEY) : s);
              }),
              *records ? "23" : "37")
        << "his record";
  }
}

// In a folder without the sticky bit a member may put another log in place of the one that an
// open file uses; here anna's own, which her other file's killed writer left, so its owner could
// write the file. It is not the log that the shared index describes: a further open answers "37",
// and none of the other file's records gets into this one.
TEST_F(Users, ALogPutInPlaceOfTheOneInUseIsRefused) {
  std::string name = file("CNT.DAT"), other = file("OTHER.DAT");
  EXPECT_EQ(anna([&] {
              std::string made = str(makeCounterFile(name, 3));
              made += str(makeCounterFile(other, 3));
              return made + killedWriter(other, {800, 801});
            }, 022),
            "0000ok");
  Peer writer(kAnna, kShared, {kShared, kAnnasOwn}, 022, [&](Peer& me) {
    CounterFile f(name);
    std::string said = str(f.op(FH_OPEN_I_O));
    me.say(said + str(f.put(counterRecord(600, 1))));
    me.awaitWord();
    me.say(str(f.op(FH_CLOSE)));
  });
  ASSERT_EQ(writer.hear(4), "0000");
  EXPECT_EQ(bert([&] {
              return std::string(::rename((other + "-wal").c_str(), (name + "-wal").c_str()) == 0 ? "ok" : "!rename");
            }),
            "ok");
  EXPECT_EQ(anna([&] {
              CounterFile f(name);
              return str(f.op(FH_OPEN_I_O));
            }),
            "37");
  CounterFile mine(name);
  EXPECT_EQ(mine.op(FH_OPEN_I_O), records::kStatusNoPermission);
  writer.goOn();
  EXPECT_EQ(writer.rest(), "00");
  EXPECT_EQ(anna([&] { return readEveryRecord(name); }), "00 00 8");
  CounterFile f(name);
  ASSERT_EQ(f.op(FH_OPEN_INPUT), kStatusOk);
  f.fill(counterRecord(800, 0));
  EXPECT_EQ(f.op(FH_READ_KEY), records::kStatusNotFound);
}

// Bert, who may write anna's 0664 file through its group, was killed while writing it: his log
// (his, of their group) is used by anna and by root, and his records are there.
TEST_F(Users, TheLogOfAKilledGroupWriterIsKept) {
  std::string name = file("CNT.DAT");
  EXPECT_EQ(anna([&] { return str(makeCounterFile(name, 3)); }), "00");
  EXPECT_EQ(bert([&] { return killedWriter(name, {100, 101}); }), "ok");
  ASSERT_EQ(statOf(name + "-wal").st_uid, kBert);
  EXPECT_EQ(anna([&] { return readEveryRecord(name); }), "00 00 10");
  EXPECT_EQ(anna([&] { return update(name); }), "00 00 00 00 00");
  EXPECT_EQ(readEveryRecord(name), "00 00 12");
}

// Root made a file under umask 022 and was killed while writing it (its log and index stay, root's,
// 0644); an administrator then made the file 0666: another user opens it I-O and writes, and the
// records in root's log are there.
TEST_F(Users, ARootFileMadeWritableLaterServesEveryUser) {
  std::string name = file("CNT.DAT");
  {
    UmaskGuard guard(022);
    ASSERT_EQ(makeCounterFile(name, 3), kStatusOk);
    pid_t pid = ::fork();
    if (pid == 0) {
      CounterFile f(name);
      if (f.op(FH_OPEN_I_O) == kStatusOk) f.put(counterRecord(100, 100));
      ::_exit(0);  // no close: the log stays
    }
    ::waitpid(pid, nullptr, 0);
  }
  ASSERT_EQ(statOf(name + "-wal").st_uid, 0u);
  ASSERT_EQ(statOf(name + "-wal").st_mode & 07777, 0644u);
  ASSERT_EQ(::chmod(name.c_str(), 0666), 0);
  EXPECT_EQ(bert([&] { return update(name); }), "00 00 00 00 00");
  EXPECT_EQ(anna([&] { return update(name); }), "00 00 00 00 00");
  EXPECT_EQ(readEveryRecord(name), "00 00 12");
}

// Root's writer was killed with its 0600 log, and an administrator then made the file 0666: bert
// may not read the records in root's log, so his opens answer as before (9/065 to read, "37" to
// change), and the reason names root's log as what blocks the file, not a lock. Root's next open
// folds the log in, and bert then reads and writes.
TEST_F(Users, ALeftoverLogOfRootThatAUserMayNotReadIsNamedAsWhatBlocksTheFile) {
  std::string name = file("CNT.DAT");
  {
    UmaskGuard guard(077);
    ASSERT_EQ(makeCounterFile(name, 3), kStatusOk);
    ASSERT_EQ(killedWriter(name, {100}), "ok");
  }
  ASSERT_EQ(statOf(name + "-wal").st_mode & 07777, 0600u);
  ASSERT_EQ(::chmod(name.c_str(), 0666), 0);
  const std::string blocked =
      "ist blockiert: das übrig gebliebene Protokoll CNT.DAT-wal des Benutzers root darf von Ihnen nicht gelesen "
      "werden; es wird eingearbeitet, sobald root die Datei wieder öffnet";
  EXPECT_EQ(bert([&] {
              auto reason = [&] { return statusReason() == blocked ? std::string("blocked") : "'" + statusReason() + "'"; };
              std::string out;
              for (std::uint16_t op : {FH_OPEN_INPUT, FH_OPEN_I_O}) {
                CounterFile f(name);
                out += str(f.op(op)) + " ";
                out += reason() + " ";
              }
              StoredAttributes attrs;
              out += str(readStoredAttributes(name, attrs)) + " ";
              return out + reason();
            }),
            "9/065 blocked 37 blocked 9/065 blocked");
  CounterFile f(name);
  ASSERT_EQ(f.op(FH_OPEN_I_O), kStatusOk);
  ASSERT_EQ(f.op(FH_CLOSE), kStatusOk);
  EXPECT_EQ(bert([&] { return readEveryRecord(name); }), "00 00 8");
  EXPECT_EQ(bert([&] { return update(name); }), "00 00 00 00 00");
}

// The folder writer swaps her own 0666 file in for the data file while root rebuilds it (between
// the read and the output, during the output, at the last moment of its close): root's rebuild
// replaces nothing, her file stays as it is, and no record of root's is left where she could read it.
TEST_F(Users, AFileSwappedInDuringARebuildIsNeitherReplacedNorGivenTheRecords) {
  std::string name = file("CNT.DAT");
  enum class When { BeforeTheOutput, DuringTheOutput, AtTheLastMoment };
  for (When when : {When::BeforeTheOutput, When::DuringTheOutput, When::AtTheLastMoment}) {
    ::unlink(name.c_str());
    ASSERT_EQ(makeCounterFile(name, 3), kStatusOk);
    ASSERT_EQ(::chmod(name.c_str(), 0600), 0);
    Bytes hers;
    pid_t builder = ::getpid();
    auto swap = [&](const std::string&) {
      if (::getpid() != builder) return;  // her own build in her process
      EXPECT_EQ(anna([&] {
                  std::string mine = file("MINE.DAT");
                  if (makeCounterFile(mine, 1) != kStatusOk || ::chmod(mine.c_str(), 0666) != 0) return std::string("!");
                  return std::string(::rename(mine.c_str(), name.c_str()) == 0 ? "ok" : "!rename");
                }),
                "ok");
      hers = readBytes(name);
    };
    // As a rebuild does: hold the file, read it, write it anew.
    ASSERT_EQ(holdFile(name), kStatusOk);
    EXPECT_EQ(readEveryRecord(name), "00 00 6");
    if (when == When::BeforeTheOutput) swap("");
    CounterFile out(name);
    if (when == When::BeforeTheOutput) {
      EXPECT_EQ(out.op(FH_OPEN_OUTPUT), records::kStatusIoError);
    } else {
      ASSERT_EQ(out.op(FH_OPEN_OUTPUT), kStatusOk);
      for (int i = 0; i < 50; ++i) ASSERT_EQ(out.put(counterRecord(i, 7)), kStatusOk);
      if (when == When::AtTheLastMoment)
        testing::beforeReplace(swap);
      else
        swap("");
      EXPECT_EQ(out.op(FH_CLOSE), records::kStatusIoError);
      testing::clearFailures();
    }
    releaseFile(name);
    EXPECT_EQ(readBytes(name), hers);
    EXPECT_EQ(statOf(name).st_uid, kAnna);
    EXPECT_EQ(anna([&] { return readEveryRecord(name); }), "00 00 2");
    for (auto& e : std::filesystem::directory_iterator(folder))
      EXPECT_EQ(e.path().filename(), "CNT.DAT") << "left beside it";
  }
}

// Where nothing stood at the open of an output, the close puts the new file in place only while
// nothing stands there.
TEST_F(Users, AFilePutWhereNothingStoodIsNotReplaced) {
  std::string name = file("CNT.DAT");
  CounterFile out(name);
  ASSERT_EQ(out.op(FH_OPEN_OUTPUT), kStatusOk);
  ASSERT_EQ(out.put(counterRecord(1, 1)), kStatusOk);
  EXPECT_EQ(anna([&] { return str(makeCounterFile(name, 2)); }), "00");
  Bytes hers = readBytes(name);
  EXPECT_EQ(out.op(FH_CLOSE), records::kStatusIoError);
  EXPECT_EQ(readBytes(name), hers);
}

// A folder writer puts a link at a data file's name that points into a folder only root may read:
// root's opens answer "37", and the file behind it stays byte for byte as it was, unlocked.
TEST_F(Users, RootNeverFollowsALinkThatAFolderWriterPutAtADataName) {
  std::string secret = dir.file("secret"), target = secret + "/FX01.DAT", name = file("FX01.DAT");
  ASSERT_EQ(::mkdir(secret.c_str(), 0700), 0);
  ASSERT_EQ(makeCounterFile(target, 3), kStatusOk);
  Bytes before = readBytes(target);
  EXPECT_EQ(anna([&] { return std::string(::symlink(target.c_str(), name.c_str()) == 0 ? "ok" : "!"); }), "ok");
  EXPECT_EQ(linkedOpens(name), "37 37 37 37 37 37 37 37 37");
  EXPECT_EQ(readBytes(target), before);
  EXPECT_TRUE(S_ISLNK(statOf(name).st_mode));
  CounterFile f(target);
  f.fcb.FCBLockMode = LOCK_EXCLUSIVE;
  EXPECT_EQ(f.op(FH_OPEN_I_O), kStatusOk);
}

// A group that the builder may not give would lock the file's other users out: the output open
// answers "37", before any work, and says why.
TEST_F(Users, AGroupTheBuilderIsNotInFailsTheOutputAndKeepsTheOldFile) {
  std::string name = file("CNT.DAT");
  EXPECT_EQ(anna([&] { return str(makeCounterFile(name, 3)); }), "00");
  ASSERT_EQ(::chown(name.c_str(), kAnna, kAnnasOwn), 0);
  ASSERT_EQ(::chmod(name.c_str(), 0666), 0);
  Bytes before = readBytes(name);
  EXPECT_EQ(bert([&] {
              CounterFile f(name);
              std::string out = str(f.op(FH_OPEN_OUTPUT));
              out += " " + statusReason();
              return out + " " + str(f.op(FH_CLOSE));
            }),
            "37 kann ihre Gruppe nicht behalten (der Benutzer gehört ihr nicht an) 00");
  EXPECT_EQ(readBytes(name), before);
  EXPECT_EQ(statOf(name).st_gid, kAnnasOwn);
}

TEST_F(Users, ARebuildAsRootKeepsOwnerGroupAndModeForTheirUser) {
  std::string name = file("CNT.DAT"), flat = file("FLAT.DAT");
  EXPECT_EQ(anna([&] {
              Bytes area(40, 'x');
              auto seq = sequentialFile(flat, area);
              EXTFH(FH_OPEN_OUTPUT, seq);
              EXTFH(FH_WRITE, seq);
              EXTFH(FH_CLOSE, seq);
              return str(makeCounterFile(name, 3)) + " " + str(seq.FCBStatus);
            }),
            "00 00");
  ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
  ASSERT_EQ(::chmod(flat.c_str(), 0640), 0);
  {
    UmaskGuard guard(077);
    ASSERT_EQ(makeCounterFile(name, 3), kStatusOk);
    Bytes area(40, 'y');
    auto seq = sequentialFile(flat, area);
    EXTFH(FH_OPEN_OUTPUT, seq);
    EXTFH(FH_WRITE, seq);
    EXTFH(FH_CLOSE, seq);
    ASSERT_EQ(seq.FCBStatus, kStatusOk);
  }
  for (const auto& path : {name, flat}) {
    struct stat st = statOf(path);
    EXPECT_EQ(st.st_uid, kAnna) << path;
    EXPECT_EQ(st.st_gid, kShared) << path;
    EXPECT_EQ(st.st_mode & 07777, 0640u) << path;
  }
  EXPECT_EQ(anna([&] { return update(name); }), "00 00 00 00 00");
}

// In a shared folder another user's folder has the first name, so a user's builds take fallback
// names; what her killed builds left goes at her next build of the file. Another user's build
// leaves it; root's removes every leftover of a build, and never the folder that bert made himself.
TEST_F(Users, FoldersOfKilledBuildsGoAtTheNextBuildOfTheirUserOrOfRoot) {
  std::string name = file("CNT.DAT");
  EXPECT_EQ(anna([&] { return str(makeCounterFile(name, 3)); }), "00");
  auto builds = [&] {
    std::size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(folder)) n += e.path().filename().string().rfind("CNT.DAT.new", 0) == 0;
    return n;
  };
  auto killedBuild = [&](uid_t uid) {
    Peer builder(uid, kShared, {kShared}, 002, [&](Peer& me) {
      CounterFile f(name);
      std::string said = str(f.op(FH_OPEN_OUTPUT));
      f.put(counterRecord(7, 7));
      me.say(said);
      me.awaitWord();
    });
    EXPECT_EQ(builder.hear(2), "00");
    builder.kill();
  };
  EXPECT_EQ(bert([&] { return std::string(::mkdir((name + ".new").c_str(), 0700) == 0 ? "ok" : "!"); }), "ok");
  killedBuild(kAnna);
  killedBuild(kAnna);  // removes what the first left
  EXPECT_EQ(builds(), 2u);
  EXPECT_EQ(bert([&] { return str(makeCounterFile(name, 3)); }), "00");
  EXPECT_EQ(builds(), 2u) << "hers stays, and so does his own folder";
  EXPECT_EQ(anna([&] { return str(makeCounterFile(name, 3)); }), "00");
  EXPECT_EQ(builds(), 1u);
  killedBuild(kAnna);
  killedBuild(kBert);
  EXPECT_EQ(builds(), 3u);
  ASSERT_EQ(makeCounterFile(name, 3), kStatusOk);
  EXPECT_EQ(builds(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(name + ".new")) << "bert's own folder";
}

// Bert links anna's 0666 file into a folder of his own (the kernel lets him, since he may read and
// write it). Each name would get a log of its own, and writes through one would be lost through the
// other: every open through either name, by either of them and by root, answers "37" and says
// why, and nothing is written through either name.
TEST_F(Users, AFileOfTwoNamesIsRefusedThroughEither) {
  std::string name = file("CNT.DAT"), his = dir.file("bert"), second = his + "/CNT.DAT";
  EXPECT_EQ(anna([&] { return str(makeCounterFile(name, 3)); }), "00");
  ASSERT_EQ(::chmod(name.c_str(), 0666), 0);
  ASSERT_EQ(::mkdir(his.c_str(), 0700), 0);
  ASSERT_EQ(::chown(his.c_str(), kBert, kShared), 0);
  EXPECT_EQ(bert([&] { return std::string(::link(name.c_str(), second.c_str()) == 0 ? "ok" : "!link"); }), "ok");
  Bytes before = readBytes(name);
  const std::string refused = "37 37 37 37 37 37 37 37 37";
  auto opens = [&](const std::string& path) {
    std::string out = linkedOpens(path);
    CounterFile f(path);
    f.op(FH_OPEN_I_O);
    return out + " | " + statusReason();
  };
  EXPECT_EQ(anna([&] { return opens(name); }), refused + " | hat mehr als einen Namen");
  EXPECT_EQ(bert([&] { return opens(second); }), refused + " | hat mehr als einen Namen");
  EXPECT_EQ(opens(name), refused + " | hat mehr als einen Namen");
  EXPECT_EQ(opens(second), refused + " | hat mehr als einen Namen");
  EXPECT_EQ(readBytes(name), before);
  for (const auto& path : {name, second})
    for (const char* suffix : {"-wal", "-shm", "-journal"}) EXPECT_FALSE(std::filesystem::exists(path + suffix)) << path + suffix;
  // Once the second name is gone, the file is hers again.
  ASSERT_EQ(::unlink(second.c_str()), 0);
  EXPECT_EQ(anna([&] { return update(name); }), "00 00 00 00 00");
}

// In a folder with the sticky bit, anna takes names that bert's file needs. A folder of hers at
// F.DAT.new, which she holds locked: bert's rebuild of his file, held exclusively, takes another
// name and works. A folder of hers at F.DAT-shm: his opens and his rebuild answer "37", say why, and
// leave her folder (nobody but she may remove it there).
TEST_F(Users, NamesAnotherUserTookAreObstaclesOrReasons) {
  ASSERT_EQ(::chmod(folder.c_str(), 03770), 0);
  std::string name = file("F.DAT");
  EXPECT_EQ(bert([&] { return str(makeCounterFile(name, 3)); }, 022), "00");
  Peer holder(kAnna, kShared, {kShared}, 002, [&](Peer& me) {
    int fd = ::mkdir((name + ".new").c_str(), 0700) == 0 ? ::open((name + ".new").c_str(), O_RDONLY | O_DIRECTORY) : -1;
    me.say(fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? "ok" : "!!");
    me.awaitWord();
  });
  ASSERT_EQ(holder.hear(2), "ok");
  auto rebuild = [&] {
    CounterFile f(name);
    f.fcb.FCBLockMode = LOCK_EXCLUSIVE;
    std::string out = str(f.op(FH_OPEN_OUTPUT));
    if (out != "00") return out + " " + statusReason();
    for (int i = 0; i < 5; ++i) f.put(counterRecord(i, 1));
    out += " " + str(f.op(FH_CLOSE));
    return out;
  };
  EXPECT_EQ(bert(rebuild), "00 00");
  EXPECT_EQ(rebuild(), "00 00") << "root's";
  EXPECT_TRUE(std::filesystem::is_directory(name + ".new"));
  holder.goOn();

  EXPECT_EQ(anna([&] { return std::string(::mkdir((name + "-shm").c_str(), 0700) == 0 ? "ok" : "!"); }), "ok");
  const std::string why = "ist nicht verwendbar: der Index ihres Protokolls F.DAT-shm ist keine gewöhnliche Datei";
  EXPECT_EQ(bert([&] {
              CounterFile f(name);
              std::string out = str(f.op(FH_OPEN_INPUT));
              return out + " " + statusReason();
            }),
            "37 " + why);
  EXPECT_EQ(bert([&] { return readEveryRecord(name); }), "37 37 0");
  EXPECT_EQ(bert(rebuild), "37 " + why);
  EXPECT_EQ(rebuild(), "37 " + why) << "root's";
  EXPECT_TRUE(std::filesystem::is_directory(name + "-shm"));
  EXPECT_EQ(readEveryRecord(name), "37 37 0");
}

// Refusals for what another user did or may do say so: no permission to write anna's 0644 file; a
// log with records that bert, who may not write the file, put beside it; records of root's killed
// writer in a 0600 log beside a file that an administrator made readable for all later.
TEST_F(Users, RefusalsBecauseOfAnotherUserSayWhy) {
  std::string name = file("CNT.DAT"), his = file("BERT.DAT");
  auto firstRefusal = [&](std::uint16_t op) {
    return [&, op] {
      CounterFile f(name);
      std::string out = str(f.op(op));
      return out + " " + statusReason();
    };
  };
  EXPECT_EQ(anna([&] { return str(makeCounterFile(name, 3)); }, 022), "00");
  EXPECT_EQ(bert(firstRefusal(FH_OPEN_I_O)), "37 ist nicht zugänglich (keine Berechtigung)");
  EXPECT_EQ(bert([&] { return makeCounterFile(his, 3) == kStatusOk ? killedWriter(his, {777}) : "!make"; }), "ok");
  EXPECT_EQ(bert([&] { return plant(name + "-wal", readBytes(his + "-wal")); }), "ok");
  EXPECT_EQ(anna(firstRefusal(FH_OPEN_INPUT)),
            "37 ist blockiert: daneben liegt das Protokoll CNT.DAT-wal des Benutzers " + std::to_string(kBert) +
                ", der die Datei nicht schreiben darf; es wird nie eingearbeitet, erst nach seinem Entfernen ist "
                "die Datei wieder zugänglich");

  std::string roots = file("ROOT.DAT");
  {
    UmaskGuard guard(077);
    ASSERT_EQ(makeCounterFile(roots, 3), kStatusOk);
    ASSERT_EQ(killedWriter(roots, {100}), "ok");
  }
  ASSERT_EQ(::chmod(roots.c_str(), 0644), 0);
  EXPECT_EQ(bert([&] {
              CounterFile f(roots);
              f.op(FH_OPEN_INPUT);
              return statusReason();
            }),
            "ist blockiert: das übrig gebliebene Protokoll ROOT.DAT-wal des Benutzers root darf von Ihnen nicht "
            "gelesen werden; es wird eingearbeitet, sobald root die Datei wieder öffnet");
}

// A folder the user may not write: input reads the file (whether or not he may write the file
// itself); opens that would change it answer "37".
TEST_F(Users, InputReadsAFileInAFolderTheUserMayNotWrite) {
  std::string name = file("CNT.DAT");
  ASSERT_EQ(makeCounterFile(name, 4), kStatusOk);
  auto readAll = [&] {
    std::string out = readEveryRecord(name);
    CounterFile f(name);
    return out + " " + str(f.op(FH_OPEN_I_O));
  };
  ASSERT_EQ(::chmod(name.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  EXPECT_EQ(bert(readAll), "00 00 8 37");
  ASSERT_EQ(::chmod(name.c_str(), 0664), 0);
  EXPECT_EQ(bert(readAll), "00 00 8 37");
  ASSERT_EQ(::chmod(folder.c_str(), 02770), 0);
}

// A reader who may only read the file (bert, anna's 0644 file) works it while its owner commits
// one change at a time: SQLite's passing answers to a reader on the log (the log index being
// rewritten meanwhile, say) are waited out, never "37".
TEST_F(Users, AReaderBesideACommittingWriterNeverGetsNoPermission) {
  std::string name = file("CNT.DAT");
  EXPECT_EQ(anna([&] { return str(makeCounterFile(name, 50)); }, 022), "00");
  Peer writer(kAnna, kShared, {kShared, kAnnasOwn}, 022, [&](Peer& me) {
    CounterFile f(name);
    std::string said = str(f.op(FH_OPEN_I_O));
    me.say(said);
    int failed = 0;
    // A thousand records come and go again, so that the reader's scans stay short however long
    // it works.
    for (long i = 0; !me.told(); ++i) {
      const int id = 1000 + static_cast<int>(i % 1000);
      if (i >= 1000) {
        f.fill(counterRecord(id, 0));
        failed += f.op(FH_DELETE) != kStatusOk;
      }
      failed += f.put(counterRecord(id, i)) != kStatusOk;
      if (i % 64 == 63) failed += f.op(FH_CLOSE) != kStatusOk || f.op(FH_OPEN_I_O) != kStatusOk;
    }
    me.say(std::to_string(failed));
  });
  ASSERT_EQ(writer.hear(2), "00");
  std::string failures = bert([&] {
    std::string out;
    long reads = 0;
    for (int round = 0; round < 40; ++round) {
      CounterFile f(name);
      FileStatus s = f.op(FH_OPEN_INPUT);
      for (int k = 0; k < 2000 && s == kStatusOk; ++k, ++reads) {
        f.fill(counterRecord(k % 50, 0));
        s = f.op(FH_READ_KEY);
        if (s == kStatusOk && k % 100 == 0) {
          f.fcb.FCBKeyLength = 6;
          s = f.op(FH_START_NOT_LESS);
          while (s == kStatusOk) s = f.op(FH_READ_NEXT);
          if (records::isAtEnd(s)) s = kStatusOk;
        }
      }
      if (s != kStatusOk) out += " " + str(s);
      f.op(FH_CLOSE);
    }
    return out;
  });
  writer.goOn();
  EXPECT_EQ(failures, "");
  EXPECT_EQ(writer.rest(), "0");
}

// A log or index beside root's 0644 file that SQLite cannot read through (a log whose header is
// not a log header; a log cut to its header with its index cut), while nobody has the file open:
// a reader who may only read it gets 9/041 at once, nothing changes; root's next open rebuilds the
// index from what is left of the log, and the reader reads again.
TEST_F(Users, ADamagedLogOrIndexAnswersAReaderAtOnce) {
  std::string name = file("CNT.DAT"), wal = name + "-wal", shm = name + "-shm";
  enum class Damage { LogHeader, CutLogAndIndex };
  for (Damage damage : {Damage::LogHeader, Damage::CutLogAndIndex}) {
    SCOPED_TRACE(static_cast<int>(damage));
    for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((name + suffix).c_str());
    {
      UmaskGuard guard(022);
      ASSERT_EQ(makeCounterFile(name, 3), kStatusOk);
      ASSERT_EQ(killedWriter(name, {100, 101}), "ok");
    }
    Bytes log = readBytes(wal), index = readBytes(shm);
    ASSERT_GT(log.size(), 32u);
    if (damage == Damage::LogHeader) {
      std::fill(log.begin(), log.begin() + 32, 0xA5);
      writeBytes(wal, log);
    } else {
      writeBytes(wal, Bytes(log.begin(), log.begin() + 32));
      writeBytes(shm, Bytes(index.begin(), index.begin() + 100));
    }
    Bytes data = readBytes(name);
    log = readBytes(wal);
    index = readBytes(shm);
    EXPECT_EQ(bert([&] { return readEveryRecord(name); }), "9/041 9/041 0");
    EXPECT_EQ(readBytes(name), data);
    EXPECT_EQ(readBytes(wal), log);
    EXPECT_EQ(readBytes(shm), index);
    EXPECT_EQ(readEveryRecord(name), "00 00 6");  // the log's records are lost with its header
    EXPECT_EQ(bert([&] { return readEveryRecord(name); }), "00 00 6");
  }
}

// Anna's journal of an unfinished change (0644, hers) beside her file that bert may write: he may
// not roll it back, so his opens fail ("30"); 100 of them leave no descriptor in his process and
// nothing beside the file.
TEST_F(Users, OpensThatFailOnAJournalTheUserCannotRollBackLeaveNothingBehind) {
  std::string name = file("CNT.DAT");
  EXPECT_EQ(anna([&] {
              std::string made = str(makeCounterFile(name, 3));
              return made + plant(name + "-journal", Bytes(4096, 0x5A));
            }, 022),
            "00ok");
  ASSERT_EQ(::chmod((name + "-journal").c_str(), 0644), 0);
  ASSERT_EQ(::chmod(name.c_str(), 0666), 0);
  std::vector<std::string> before = namesIn(folder);
  EXPECT_EQ(bert([&] {
              std::size_t open = openDescriptors();
              std::string out;
              for (int i = 0; i < 100; ++i) {
                CounterFile f(name);
                FileStatus s = f.op(i % 2 ? FH_OPEN_I_O : FH_OPEN_INPUT);
                if (i < 2) out += str(s) + " ";
              }
              return out + std::to_string(openDescriptors() - open);
            }),
            "30 30 0");
  EXPECT_EQ(namesIn(folder), before);
}

// On a read-only file system nobody can change the file: input and the data view read it, with the
// records that a killed writer left in its log; every open that would change it answers "37". Run as
// root in a mount namespace of its own, with the folder bound read-only onto itself.
TEST(ReadOnly, AFileOnAReadOnlyFileSystemIsReadAndNeverChanged) {
  if (::geteuid() != 0) GTEST_SKIP() << "a read-only mount needs root";
  for (bool withLog : {false, true}) {
    TempDir dir;
    std::string name = dir.file("CNT.DAT");
    ASSERT_EQ(makeCounterFile(name, 5), kStatusOk);
    if (withLog) {  // a writer killed with records only in the log
      pid_t pid = ::fork();
      if (pid == 0) {
        CounterFile f(name);
        if (f.op(FH_OPEN_I_O) == kStatusOk)
          for (int i = 100; i < 110; ++i) f.put(counterRecord(i, i));
        ::_exit(0);  // no close: the log stays
      }
      ::waitpid(pid, nullptr, 0);
      ASSERT_GT(std::filesystem::file_size(name + "-wal"), 0u);
    }
    Bytes before = readBytes(name);
    std::string out = inChild([&]() -> std::string {
      const char* d = dir.path().c_str();
      if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount(d, d, nullptr, MS_BIND, nullptr) != 0 ||
          ::mount(nullptr, d, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return "!mount";
      std::string seen = readEveryRecord(name);
      for (std::uint16_t op : {FH_OPEN_I_O, FH_OPEN_OUTPUT}) {
        CounterFile g(name);
        seen += " " + str(g.op(op));
        g.op(FH_CLOSE);
      }
      return seen;
    });
    if (out == "!mount") GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(out, withLog ? "00 00 30 37 37" : "00 00 10 37 37") << (withLog ? "with a log" : "without a log");
    EXPECT_EQ(readBytes(name), before);
  }
}

}  // namespace
}  // namespace platform::files

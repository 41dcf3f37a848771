// Record files shared by processes and by users: no lost update under a record lock, lock files
// that every user of the data file can use, output builds that keep owners and never follow links,
// closes that never lose a log, and files read where they cannot be written.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/files/extfh.h"
#include "platform/files/lock_file.h"
#include "platform/files/test_support.h"

namespace platform::files {
namespace {

using namespace test;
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

// Runs `body` in a forked process as `uid` with group `gid` and `groups`, under `mask`; returns
// what the body returned, or "!ids" when the ids could not be taken.
std::string asUser(uid_t uid, gid_t gid, std::vector<gid_t> groups, mode_t mask, const std::function<std::string()>& body) {
  return inChild([&]() -> std::string {
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(gid, gid, gid) != 0 ||
        ::setresuid(uid, uid, uid) != 0)
      return "!ids";
    ::umask(mask);
    return body();
  });
}
std::string anna(const std::function<std::string()>& body, mode_t mask = 002) {
  return asUser(kAnna, kShared, {kShared, kAnnasOwn}, mask, body);
}
std::string bert(const std::function<std::string()>& body, mode_t mask = 002) {
  return asUser(kBert, kShared, {kShared}, mask, body);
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

// --- no lost update ---------------------------------------------------------------------------------

// Processes that each read a record by key in I-O mode (retrying while it is locked), add one to
// its counter and rewrite it: every rewrite answered "00" is in the final counter. Half of them
// read by the alternate key.
class CounterTest : public ::testing::TestWithParam<int> {};

TEST_P(CounterTest, EveryAcknowledgedRewriteIsInTheFinalCounter) {
  TempDir dir;
  std::string name = dir.file("CNT.DAT");
  ASSERT_EQ(makeCounterFile(name, 3), kStatusOk);
  int processes = GetParam();
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
  std::vector<std::pair<pid_t, int>> children;
  for (int i = 0; i < processes; ++i) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(p[0]);
      CounterFile f(name);
      long acknowledged = 0;
      if (f.op(FH_OPEN_I_O) == kStatusOk) {
        std::uint16_t keyId = i % 2;
        while (std::chrono::steady_clock::now() < until) {
          f.fill(counterRecord(1, 0));
          f.fcb.FCBKeyId = keyId;
          FileStatus s = f.op(FH_READ_KEY);
          if (s == records::kStatusRecordLocked) continue;
          if (s != kStatusOk) break;
          Bytes rec = counterRecord(1, counterOf(f.area) + 1);
          if (f.put(rec, FH_REWRITE) == kStatusOk) ++acknowledged;
        }
        f.op(FH_CLOSE);
      }
      (void)!::write(p[1], &acknowledged, sizeof acknowledged);
      ::_exit(0);
    }
    ::close(p[1]);
    children.push_back({pid, p[0]});
  }
  long acknowledged = 0;
  for (auto [pid, fd] : children) {
    long n = 0;
    EXPECT_EQ(::read(fd, &n, sizeof n), static_cast<ssize_t>(sizeof n));
    ::close(fd);
    ::waitpid(pid, nullptr, 0);
    acknowledged += n;
  }
  CounterFile f(name);
  ASSERT_EQ(f.op(FH_OPEN_INPUT), kStatusOk);
  f.fill(counterRecord(1, 0));
  ASSERT_EQ(f.op(FH_READ_KEY), kStatusOk);
  long final = counterOf(f.area);
  std::printf("counter test, %d processes: %ld rewrites acknowledged, final counter %ld\n", processes,
              acknowledged, final);
  EXPECT_GT(acknowledged, 0);
  EXPECT_EQ(final, acknowledged);
}

INSTANTIATE_TEST_SUITE_P(Processes, CounterTest, ::testing::Values(2, 4, 8));

// --- lock files -------------------------------------------------------------------------------------

class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t m) : old_(::umask(m)) {}
  ~UmaskGuard() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(LockFiles, TakeTheDataFilesModeAndGroupWhateverTheUmask) {
  TempDir dir;
  std::string name = dir.file("CNT.DAT"), lock = LockFile::pathFor(name);
  gid_t group = ::geteuid() == 0 ? kShared : ::getegid();
  // New files: 0666 less the umask, for data and lock file alike.
  for (mode_t mask : {mode_t{002}, mode_t{022}, mode_t{077}}) {
    UmaskGuard guard(mask);
    ::unlink(name.c_str());
    ::unlink(lock.c_str());
    ASSERT_EQ(makeCounterFile(name, 1), kStatusOk);
    EXPECT_EQ(statOf(name).st_mode & 07777, 0666 & ~mask) << std::oct << mask;
    EXPECT_EQ(statOf(lock).st_mode & 07777, 0666 & ~mask) << std::oct << mask;
  }
  // A lock file made for an existing data file: its mode and group, never more than rw.
  ASSERT_EQ(::chown(name.c_str(), static_cast<uid_t>(-1), group), 0);
  for (mode_t mode : {mode_t{0660}, mode_t{0664}, mode_t{02770}}) {
    ASSERT_EQ(::chmod(name.c_str(), mode), 0);
    for (mode_t mask : {mode_t{022}, mode_t{077}}) {
      UmaskGuard guard(mask);
      ::unlink(lock.c_str());
      CounterFile f(name);
      ASSERT_EQ(f.op(FH_OPEN_INPUT), kStatusOk);
      EXPECT_EQ(statOf(lock).st_mode & 07777, mode & 0666) << std::oct << mode << " " << mask;
      EXPECT_EQ(statOf(lock).st_gid, group);
    }
  }
  // One of ours that differs from its data file is set right at the next open.
  ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);
  ASSERT_EQ(::chmod(name.c_str(), 0664), 0);
  CounterFile f(name);
  ASSERT_EQ(f.op(FH_OPEN_I_O), kStatusOk);
  EXPECT_EQ(statOf(lock).st_mode & 07777, 0664u);
}

TEST(LockFiles, ThatAreLinksFoldersPipesOrSecondNamesGiveAStatusAndChangeNothing) {
  TempDir dir;
  std::string name = dir.file("CNT.DAT"), lock = LockFile::pathFor(name), other = dir.file("OTHER");
  ASSERT_EQ(makeCounterFile(name, 2), kStatusOk);
  writeBytes(other, text("abc"));
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  std::vector<Case> cases = {
      {"link", [&] { ASSERT_EQ(::symlink(other.c_str(), lock.c_str()), 0); }},
      {"second name", [&] { ASSERT_EQ(::link(other.c_str(), lock.c_str()), 0); }},
      {"folder", [&] { ASSERT_EQ(::mkdir(lock.c_str(), 0777), 0); }},
      {"pipe", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0666), 0); }},
  };
  for (auto& c : cases) {
    std::filesystem::remove_all(lock);
    c.make();
    for (std::uint16_t op : {FH_OPEN_INPUT, FH_OPEN_I_O, FH_OPEN_OUTPUT}) {
      CounterFile f(name);
      f.fcb.FCBLockMode = op == FH_OPEN_INPUT ? LOCK_EXCLUSIVE : LOCK_SHARED;
      EXPECT_NE(f.op(op), kStatusOk) << c.what << " " << std::hex << op;
    }
    EXPECT_EQ(readBytes(other), text("abc")) << c.what;
  }
  std::filesystem::remove_all(lock);
}

// An open locks the lock file, then checks that its name still names it: one replaced between the
// open and the lock is opened again, so that two exclusive users never both hold it.
TEST(LockFiles, AReplacedLockFileIsNoticedAtTheLock) {
  TempDir dir;
  std::string name = dir.file("CNT.DAT"), lock = LockFile::pathFor(name);
  ASSERT_EQ(makeCounterFile(name, 1), kStatusOk);
  LockFile first;
  ASSERT_EQ(first.open(name, true), kStatusOk);
  // Someone puts a fresh lock file in place of the one just opened.
  writeBytes(dir.file("fresh"), Bytes(8, 0));
  ASSERT_EQ(::rename(dir.file("fresh").c_str(), lock.c_str()), 0);
  ASSERT_EQ(first.lockFile(true), kStatusOk);
  CounterFile other(name);
  other.fcb.FCBLockMode = LOCK_EXCLUSIVE;
  EXPECT_EQ(other.op(FH_OPEN_INPUT), records::kStatusFileLocked);
  EXPECT_EQ(other.op(FH_OPEN_I_O), records::kStatusFileLocked);
}

// A holder whose lock file someone removed still keeps out those who make a fresh one.
TEST(LockFiles, AHolderKeepsOthersOutAfterItsLockFileWasRemoved) {
  TempDir dir;
  std::string name = dir.file("CNT.DAT"), lock = LockFile::pathFor(name);
  ASSERT_EQ(makeCounterFile(name, 1), kStatusOk);
  for (std::uint8_t holderMode : {LOCK_EXCLUSIVE, LOCK_SHARED}) {
    CounterFile holder(name);
    holder.fcb.FCBLockMode = holderMode;
    ASSERT_EQ(holder.op(FH_OPEN_I_O), kStatusOk);
    ASSERT_EQ(::unlink(lock.c_str()), 0);
    CounterFile other(name);
    other.fcb.FCBLockMode = LOCK_EXCLUSIVE;
    EXPECT_EQ(other.op(FH_OPEN_I_O), records::kStatusFileLocked);
    EXPECT_EQ(other.op(FH_OPEN_OUTPUT), records::kStatusFileLocked);
    other.fcb.FCBLockMode = LOCK_SHARED;
    EXPECT_EQ(other.op(FH_OPEN_INPUT), holderMode == LOCK_SHARED ? kStatusOk : records::kStatusFileLocked);
    other.op(FH_CLOSE);
    ASSERT_EQ(holder.op(FH_CLOSE), kStatusOk);
    other.fcb.FCBLockMode = LOCK_EXCLUSIVE;
    EXPECT_EQ(other.op(FH_OPEN_I_O), kStatusOk);
    other.op(FH_CLOSE);
  }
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

// --- output builds ----------------------------------------------------------------------------------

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
      EXPECT_LE(left, 3u) << "data file, its lock file and at most its log";
    }
  }
}

// --- users ------------------------------------------------------------------------------------------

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

TEST_F(Users, TwoUsersOfOneGroupShareTheFilesWhoeverOpenedThemFirst) {
  std::string name = file("CNT.DAT"), lock = LockFile::pathFor(name);
  EXPECT_EQ(anna([&] { return str(makeCounterFile(name, 3)); }), "00");
  EXPECT_EQ(statOf(name).st_mode & 07777, 0664u);
  EXPECT_EQ(statOf(name).st_gid, kShared);
  EXPECT_EQ(bert([&] { return update(name); }), "00 00 00 00 00");
  EXPECT_EQ(anna([&] { return update(name); }), "00 00 00 00 00");
  // The lock file made first by a user with a narrow umask still serves the other.
  ::unlink(lock.c_str());
  EXPECT_EQ(bert([&] { return update(name); }, 077), "00 00 22 00 00");
  EXPECT_EQ(statOf(lock).st_mode & 07777, 0664u);
  EXPECT_EQ(anna([&] { return update(name); }), "00 00 22 00 00");
  CounterFile f(name);
  ASSERT_EQ(f.op(FH_OPEN_INPUT), kStatusOk);
  f.fill(counterRecord(1, 0));
  ASSERT_EQ(f.op(FH_READ_KEY), kStatusOk);
  EXPECT_EQ(counterOf(f.area), 4);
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
              out += " " + str(f.op(FH_OPEN_INPUT));
              f.op(FH_CLOSE);
              Bytes area(40);
              auto seq = sequentialFile(name, area);
              EXTFH(FH_OPEN_OUTPUT, seq);
              return out + " " + str(seq.FCBStatus);
            }),
            "37 37 00 37");
  EXPECT_EQ(readBytes(name), before);
  EXPECT_FALSE(std::filesystem::exists(name + ".new"));
}

// A user who may read but not write a file (and its lock file) reads it under a shared lock.
TEST_F(Users, AReaderWhoCannotWriteTheLockFileStillKeepsExclusiveUsersOut) {
  std::string name = file("CNT.DAT");
  EXPECT_EQ(anna([&] { return str(makeCounterFile(name, 3)); }, 022), "00");
  ASSERT_EQ(statOf(LockFile::pathFor(name)).st_mode & 07777, 0644u);
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    std::string out = bert([&] {
      CounterFile f(name);
      std::string s = str(f.op(FH_OPEN_INPUT));
      (void)!::write(ready[1], s.data(), 2);
      char c;
      (void)!::read(done[0], &c, 1);
      return s;
    });
    ::_exit(out == "00" ? 0 : 1);
  }
  char got[2] = {};
  ASSERT_EQ(::read(ready[0], got, 2), 2);
  EXPECT_EQ(std::string(got, 2), "00");
  for (std::uint16_t op : {FH_OPEN_I_O, FH_OPEN_OUTPUT}) {
    CounterFile f(name);
    f.fcb.FCBLockMode = LOCK_EXCLUSIVE;
    EXPECT_EQ(f.op(op), records::kStatusFileLocked) << std::hex << op;
    f.op(FH_CLOSE);
  }
  (void)!::write(done[1], "x", 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  CounterFile f(name);
  f.fcb.FCBLockMode = LOCK_EXCLUSIVE;
  EXPECT_EQ(f.op(FH_OPEN_I_O), kStatusOk);
}

TEST_F(Users, AGroupTheBuilderIsNotInFailsTheCloseAndKeepsTheOldFile) {
  std::string name = file("CNT.DAT");
  EXPECT_EQ(anna([&] { return str(makeCounterFile(name, 3)); }), "00");
  ASSERT_EQ(::chown(name.c_str(), kAnna, kAnnasOwn), 0);
  ASSERT_EQ(::chmod(name.c_str(), 0666), 0);
  Bytes before = readBytes(name);
  EXPECT_EQ(bert([&] {
              CounterFile f(name);
              std::string out = str(f.op(FH_OPEN_OUTPUT));
              out += " " + str(f.put(counterRecord(1, 1)));
              return out + " " + str(f.op(FH_CLOSE));
            }),
            "00 00 37");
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
  ::unlink(LockFile::pathFor(name).c_str());  // root makes it anew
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
  for (const auto& path : {name, flat, LockFile::pathFor(name)}) {
    struct stat st = statOf(path);
    EXPECT_EQ(st.st_uid, kAnna) << path;
    EXPECT_EQ(st.st_gid, kShared) << path;
    EXPECT_EQ(st.st_mode & 07777, 0640u) << path;
  }
  EXPECT_EQ(anna([&] { return update(name); }), "00 00 00 00 00");
}

// A folder the user may not write: the records are read where SQLite can do so safely, else "37".
TEST_F(Users, InputReadsAFileInAFolderTheUserMayNotWriteWhereNobodyCanChangeIt) {
  std::string name = file("CNT.DAT");
  ASSERT_EQ(makeCounterFile(name, 4), kStatusOk);
  auto readAll = [&] { return readEveryRecord(name); };
  ::unlink(LockFile::pathFor(name).c_str());
  ASSERT_EQ(::chmod(name.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  EXPECT_EQ(bert(readAll), "00 00 8");
  // Someone could write it, and it has no log the user could read with it: "37".
  ASSERT_EQ(::chmod(name.c_str(), 0664), 0);
  EXPECT_EQ(bert(readAll), "37 37 0");
  ASSERT_EQ(::chmod(folder.c_str(), 02770), 0);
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
    if (!withLog) ::unlink(LockFile::pathFor(name).c_str());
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

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/door/build_folder.h"
#include "platform/door/io.h"
#include "platform/door/lock.h"
#include "platform/door/open.h"
#include "platform/door/replace.h"
#include "testing/scratch_folder.h"

namespace platform::door {
namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// What can stand at a name where a file is expected, made at `path`; false where this user cannot
// make it (a device node needs root).
enum class Object { File, Fifo, Socket, Folder, Device, Link, HardLink };

bool plant(Object what, const std::string& path, const std::string& elsewhere) {
  switch (what) {
    case Object::File: put(path, "x"); return true;
    case Object::Fifo: return ::mkfifo(path.c_str(), 0666) == 0;
    case Object::Socket: {
      int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      if (path.size() >= sizeof a.sun_path) return false;
      std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
      bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      ::close(s);
      return ok;
    }
    case Object::Folder: return ::mkdir(path.c_str(), 0777) == 0;
    case Object::Device: return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;  // like /dev/null
    case Object::Link: put(elsewhere, "x"); return ::symlink(elsewhere.c_str(), path.c_str()) == 0;
    case Object::HardLink: put(elsewhere, "x"); return ::link(elsewhere.c_str(), path.c_str()) == 0;
  }
  return false;
}

TEST(DoorOpen, EveryKindOfObjectAtTheNameAnswersAtOnceWithItsReason) {
  struct Case {
    Object what;
    Why read, write;
  } cases[] = {
      {Object::File, Why::None, Why::None},
      {Object::Fifo, Why::NotAFile, Why::NotAFile},
      {Object::Socket, Why::NotAFile, Why::NotAFile},
      {Object::Folder, Why::NotAFile, Why::NotAFile},
      {Object::Device, Why::NotAFile, Why::NotAFile},
      {Object::Link, Why::Link, Why::Link},
      {Object::HardLink, Why::SeveralNames, Why::SeveralNames},
  };
  test_support::ScratchFolder dir("door");
  int n = 0;
  for (const auto& c : cases) {
    std::string path = dir.file("F" + std::to_string(n)), other = dir.file("other" + std::to_string(n));
    ++n;
    if (!plant(c.what, path, other)) continue;  // a device node without root
    Opened f;
    EXPECT_EQ(openFile(path, Access::Read, f), c.read) << n;
    EXPECT_EQ(openFile(path, Access::ReadWriteElseRead, f), c.write) << n;
    if (c.read != Why::None) {
      EXPECT_EQ(lastWhy(), c.read) << n;
    }
    EXPECT_EQ(static_cast<bool>(f.fd), c.read == Why::None) << n;
  }
  Opened f;
  EXPECT_EQ(openFile(dir.file("missing"), Access::Read, f), Why::Missing);
  // Reading may pass over other names where they cannot matter.
  EXPECT_EQ(openFile(dir.file("F6"), Access::Read, f, OneName::NotNeeded), Why::None);
}

TEST(DoorOpen, CreateTakesOnlyAFreeNameAndNeverThroughALink) {
  test_support::ScratchFolder dir("door");
  Fd folder;
  ASSERT_EQ(openFolder(dir.path().string(), folder), Why::None);
  Opened f;
  EXPECT_EQ(createFileAt(folder.get(), "NEW", 0666, f), Why::None);
  EXPECT_TRUE(f.writable);
  EXPECT_EQ(createFileAt(folder.get(), "NEW", 0666, f), Why::Taken);
  ASSERT_EQ(::symlink(dir.file("target").c_str(), dir.file("LINK").c_str()), 0);
  EXPECT_EQ(createFileAt(folder.get(), "LINK", 0666, f), Why::Taken);
  EXPECT_FALSE(fs::exists(dir.file("target")));
  EXPECT_EQ(openOrCreateFile(dir.file("LINK"), Access::ReadWrite, 0666, f), Why::Link);
}

TEST(DoorIo, SmallFilesAreReadWholeWithinTheirLimit) {
  test_support::ScratchFolder dir("door");
  put(dir.file("a"), std::string(1000, 'a'));
  std::string out;
  EXPECT_EQ(readSmallFile(dir.file("a"), out, 1000), Why::None);
  EXPECT_EQ(out.size(), 1000u);
  EXPECT_EQ(readSmallFile(dir.file("a"), out, 999), Why::Failed);
  EXPECT_EQ(lastErrno(), EFBIG);
}

// --- replacing --------------------------------------------------------------------------------

TEST(DoorReplace, NewFileTakesTheOldOnesModeAndOnlyTheFileOpenedIsReplaced) {
  test_support::ScratchFolder dir("door");
  std::string path = dir.file("PROFILE");
  put(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  EXPECT_EQ(replaceFileWith(path, "new"), Why::None);
  EXPECT_EQ(slurp(path), "new");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  // Someone swaps another file in between the open and the commit: it stays, and so does hers.
  Opened old;
  ASSERT_EQ(openFile(path, Access::Read, old), Why::None);
  Replacement r;
  ASSERT_EQ(r.begin(path, &old.st), Why::None);
  ASSERT_TRUE(writeAll(r.fd(), "mine", 4));
  put(dir.file("hers"), "hers");
  ASSERT_EQ(::rename(dir.file("hers").c_str(), path.c_str()), 0);
  EXPECT_EQ(r.commit(), Why::Changed);
  EXPECT_EQ(slurp(path), "hers");
  r.abandon();
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  // Where nothing stood, a file that came meanwhile is not replaced either.
  Replacement fresh;
  ASSERT_EQ(fresh.begin(dir.file("NEW"), nullptr), Why::None);
  put(dir.file("NEW"), "came");
  EXPECT_EQ(fresh.commit(), Why::Changed);
  EXPECT_EQ(slurp(dir.file("NEW")), "came");
}

TEST(DoorReplace, ALinkOrAnotherObjectAtTheNameIsRefusedAndLeftAlone) {
  test_support::ScratchFolder dir("door");
  put(dir.file("target"), "secret");
  ASSERT_EQ(::symlink(dir.file("target").c_str(), dir.file("LINK").c_str()), 0);
  EXPECT_EQ(replaceFileWith(dir.file("LINK"), "x"), Why::Link);
  ASSERT_EQ(::mkfifo(dir.file("FIFO").c_str(), 0666), 0);
  EXPECT_EQ(replaceFileWith(dir.file("FIFO"), "x"), Why::NotAFile);
  ASSERT_EQ(::link(dir.file("target").c_str(), dir.file("TWO").c_str()), 0);
  EXPECT_EQ(replaceFileWith(dir.file("TWO"), "x"), Why::SeveralNames);
  EXPECT_EQ(slurp(dir.file("target")), "secret");
  EXPECT_TRUE(fs::is_symlink(dir.file("LINK")));
  EXPECT_TRUE(fs::is_fifo(dir.file("FIFO")));
}

// --- build folders: what is removed and what is not ---------------------------------------------

// A build of `target` in a child process that ends without cleaning up, as a killed one would.
void killedBuild(const std::string& target) {
  pid_t pid = ::fork();
  if (pid == 0) {
    BuildFolder* b = new BuildFolder;  // never destroyed
    Opened f;
    _exit(b->make(target) == Why::None && createFileAt(b->fd(), b->fileName(), 0666, f) == Why::None ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(DoorBuildFolder, OnlyAKilledBuildsOwnFolderIsRemovedNeverAUsersLookAlike) {
  test_support::ScratchFolder dir("door");
  std::string target = dir.file("FM70.DAT");
  // The user's own things at names a build could use: a file, a folder with a note, and a copy of a
  // build folder (which names another folder in its mark).
  put(dir.file("FM70.DAT.new"), "my copy");
  ASSERT_EQ(::mkdir(dir.file("FM70.DAT.new-backup").c_str(), 0700), 0);
  put(dir.file("FM70.DAT.new-backup/note"), "keep");
  killedBuild(target);
  std::string leftover;
  for (const auto& e : fs::directory_iterator(dir.path()))
    if (e.is_directory() && e.path().filename() != "FM70.DAT.new-backup") leftover = e.path().string();
  ASSERT_FALSE(leftover.empty());
  fs::copy(leftover, dir.file("FM70.DAT.new-copy00"), fs::copy_options::recursive);
  ASSERT_EQ(::chmod(dir.file("FM70.DAT.new-copy00").c_str(), 0700), 0);

  EXPECT_EQ(removeLeftoverBuilds(target), 1u);
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_EQ(slurp(dir.file("FM70.DAT.new")), "my copy");
  EXPECT_EQ(slurp(dir.file("FM70.DAT.new-backup/note")), "keep");
  EXPECT_TRUE(fs::exists(dir.file("FM70.DAT.new-copy00")));

  // A live build is left alone, and a second build takes another name beside it.
  BuildFolder live, second;
  ASSERT_EQ(live.make(target), Why::None);
  ASSERT_EQ(second.make(target), Why::None);
  EXPECT_NE(live.path(), second.path());
  EXPECT_EQ(removeLeftoverBuilds(target), 0u);
  second.discard();
  live.discard();
  EXPECT_EQ(slurp(dir.file("FM70.DAT.new")), "my copy");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

TEST(DoorBuildFolder, AFolderHoldingMoreThanABuildsFilesStays) {
  test_support::ScratchFolder dir("door");
  std::string target = dir.file("FX01.DAT");
  killedBuild(target);
  std::string leftover = dir.file("FX01.DAT.new");
  ASSERT_TRUE(fs::is_directory(leftover));
  put(leftover + "/FX01.DAT.bak", "a copy the user put there");
  EXPECT_EQ(removeLeftoverBuilds(target), 0u);
  EXPECT_TRUE(fs::exists(leftover + "/FX01.DAT.bak"));
}

// --- locks ----------------------------------------------------------------------------------------

TEST(DoorLock, ARangeLockExcludesAnotherOpenAndAWaitEndsWithinItsBound) {
  test_support::ScratchFolder dir("door");
  put(dir.file("F"), "x");
  Opened a, b;
  ASSERT_EQ(openFile(dir.file("F"), Access::ReadWrite, a), Why::None);
  ASSERT_EQ(openFile(dir.file("F"), Access::ReadWrite, b), Why::None);
  ASSERT_TRUE(tryLock(a.fd.get(), LockKind::Exclusive, 100, 1));
  EXPECT_FALSE(tryLock(b.fd.get(), LockKind::Shared, 100, 1));
  EXPECT_TRUE(lockedByOther(b.fd.get(), LockKind::Shared, 100, 1));
  EXPECT_FALSE(lockWithin(b.fd.get(), LockKind::Exclusive, 100, 1, std::chrono::milliseconds(20)));
  unlock(a.fd.get(), 100, 1);
  EXPECT_TRUE(lockWithin(b.fd.get(), LockKind::Exclusive, 100, 1, std::chrono::milliseconds(20)));
}

// A wait for a lock that stays held ends early when its caller says so, and in a program that was
// told to end its waits (its signal handler did) at once, however long its bound.
TEST(DoorLock, AWaitEndsWhenItsCallerOrTheProgramEndsIt) {
  test_support::ScratchFolder dir("door");
  put(dir.file("F"), "x");
  Opened a, b;
  ASSERT_EQ(openFile(dir.file("F"), Access::ReadWrite, a), Why::None);
  ASSERT_EQ(openFile(dir.file("F"), Access::ReadWrite, b), Why::None);
  ASSERT_TRUE(tryLock(a.fd.get(), LockKind::Exclusive, 7, 1));
  int asked = 0;
  EXPECT_FALSE(lockWithin(b.fd.get(), LockKind::Shared, 7, 1, std::chrono::hours(1), [&] { return ++asked < 3; }));
  EXPECT_EQ(asked, 3);
  // The flag is the process's: set in a child, so that the other tests here still wait.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGUSR1, [](int) { endWaits(); });
    ::raise(SIGUSR1);
    bool got = lockWithin(b.fd.get(), LockKind::Shared, 7, 1, std::chrono::hours(1));
    ::_exit(!got && waitsEnded() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(waitsEnded());
}

}  // namespace
}  // namespace platform::door

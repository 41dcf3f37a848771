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
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/door/build_folder.h"
#include "platform/door/io.h"
#include "platform/door/lock.h"
#include "platform/door/open.h"
#include "platform/door/own_folder.h"
#include "platform/door/place.h"
#include "platform/door/replace.h"
#include "testing/planted.h"
#include "testing/scratch_folder.h"

namespace platform::door {
namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string modeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? std::to_string(st.st_mode & 07777) : "none";
}

using test_support::plant;
using Object = test_support::Planted;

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
    EXPECT_EQ(refusalAt(path), c.read) << path;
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

// A file is removed only while its name names the file the caller saw; nothing else is.
TEST(DoorRemove, OnlyTheFileSeenIsRemoved) {
  test_support::ScratchFolder dir("door");
  std::string path = dir.file("F-wal");
  put(path, "log");
  struct stat seen {};
  ASSERT_EQ(lookAt(path, seen), Why::None);
  put(dir.file("other"), "other");
  ASSERT_EQ(::rename(dir.file("other").c_str(), path.c_str()), 0);
  EXPECT_EQ(removeFile(path, seen), Why::Changed);
  EXPECT_EQ(slurp(path), "other");
  ASSERT_EQ(lookAt(path, seen), Why::None);
  EXPECT_EQ(removeFile(path, seen), Why::None);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(removeFile(path, seen), Why::None) << "nothing there";
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  ASSERT_EQ(lookAt(path, seen), Why::None);
  EXPECT_EQ(removeFile(path, seen), Why::NotAFile);
  EXPECT_TRUE(fs::is_directory(path));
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

// A file of attributes of its own (output for its user) replaces what stood there, a link too,
// without following it, and keeps its mode; a folder at the name is refused.
TEST(DoorReplace, AnOwnFileKeepsItsModeWhateverStoodThere) {
  test_support::ScratchFolder dir("door");
  put(dir.file("victim"), "bleibt");
  put(dir.file("old.pdf"), "alt");
  ASSERT_EQ(::chmod(dir.file("old.pdf").c_str(), 0644), 0);
  ASSERT_EQ(::symlink(dir.file("victim").c_str(), dir.file("link.pdf").c_str()), 0);
  for (const char* name : {"old.pdf", "link.pdf", "new.pdf"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    struct stat standing {};
    const bool stands = lookAt(path, standing) == Why::None;
    Replacement r;
    ASSERT_EQ(r.beginOwn(path, stands ? &standing : nullptr, 0600), Why::None);
    ASSERT_TRUE(writeAll(r.fd(), "neu", 3));
    EXPECT_EQ(r.commit(), Why::None);
    EXPECT_EQ(slurp(path), "neu");
    EXPECT_EQ(modeOf(path), std::to_string(0600));
  }
  EXPECT_EQ(slurp(dir.file("victim")), "bleibt");
  ASSERT_EQ(::mkdir(dir.file("ordner.pdf").c_str(), 0700), 0);
  struct stat folder {};
  ASSERT_EQ(lookAt(dir.file("ordner.pdf"), folder), Why::None);
  Replacement r;
  EXPECT_EQ(r.beginOwn(dir.file("ordner.pdf"), &folder, 0600), Why::NotAFile);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 5);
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

// A build killed between the making of its folder and the end of its mark leaves a folder of the
// mode it is made with (01700), empty or with a mark cut short: that goes too. A user's own empty
// folder, or one of that mode with something else in it, stays.
TEST(DoorBuildFolder, AFolderOfABuildKilledBeforeItsMarkGoesAndAUsersEmptyFolderStays) {
  test_support::ScratchFolder dir("door");
  std::string target = dir.file("FX01.DAT");
  auto folder = [&](const std::string& name, mode_t mode) {
    std::string path = dir.file(name);
    EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  };
  std::string empty = folder("FX01.DAT.new", 01700), cut = folder("FX01.DAT.new-Ab12Cd", 01700);
  struct stat st {};
  ASSERT_EQ(::stat(cut.c_str(), &st), 0);
  put(cut + "/.tarmik-build", "tarmik build " + std::to_string(st.st_dev) + ":");
  std::string users = folder("FX01.DAT.new-mine00", 0700), other = folder("FX01.DAT.new-note00", 01700);
  put(other + "/note", "keep");
  EXPECT_EQ(removeLeftoverBuilds(target), 2u);
  EXPECT_FALSE(fs::exists(empty));
  EXPECT_FALSE(fs::exists(cut));
  EXPECT_TRUE(fs::is_directory(users));
  EXPECT_EQ(slurp(other + "/note"), "keep");
}

// A program ended by SIGTERM removes its live builds in its handler (after a hundred builds made
// and dropped, whose places in the table are free again): a replacement under way, and a build of
// several files with the build of one of them inside it. Nothing else goes: not a build of the
// parent process, not a user's folder put at the name of a build that was moved away meanwhile.
TEST(DoorBuildFolder, ASignalsHandlerRemovesTheLiveBuildsOfItsProcessAndNothingElse) {
  test_support::ScratchFolder dir("door");
  BuildFolder parents;
  ASSERT_EQ(parents.make(dir.file("P.DAT")), Why::None);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    struct sigaction act {};
    act.sa_handler = [](int sig) {
      discardLiveBuilds();
      ::signal(sig, SIG_DFL);
      ::raise(sig);
    };
    ::sigaction(SIGTERM, &act, nullptr);
    bool ok = true;
    for (int i = 0; i < 100 && ok; ++i) {
      BuildFolder dropped;
      ok = dropped.make(dir.file("FX01.DAT")) == Why::None;
    }
    // Never destroyed: only the handler removes them.
    auto* replacement = new Replacement;
    auto* installation = new BuildFolder;
    auto* inner = new BuildFolder;
    auto* moved = new BuildFolder;
    Opened a, m;
    ok = ok && replacement->begin(dir.file("NEU.DAT"), nullptr) == Why::None && writeAll(replacement->fd(), "neu", 3) &&
         installation->make(dir.file("inst"), {"A.DAT", "B.CFG"}) == Why::None &&
         createFileAt(installation->fd(), "A.DAT", 0666, a) == Why::None &&
         inner->make(installation->path() + "/B.CFG") == Why::None &&
         moved->make(dir.file("M.DAT")) == Why::None && createFileAt(moved->fd(), "M.DAT", 0666, m) == Why::None;
    if (!ok || ::write(ready[1], "x", 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c = 0;
  bool started = ::read(ready[0], &c, 1) == 1;
  ::close(ready[0]);
  bool movedAway = started && ::rename(dir.file("M.DAT.new").c_str(), dir.file("woanders").c_str()) == 0 &&
                   ::mkdir(dir.file("M.DAT.new").c_str(), 0700) == 0;  // a user's folder at its name now
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(started && movedAway);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"M.DAT.new", "P.DAT.new", "woanders"}));
  EXPECT_TRUE(fs::is_empty(dir.file("woanders"))) << "its files went through the descriptor";
  EXPECT_TRUE(fs::is_empty(dir.file("M.DAT.new")));
}

// --- own folders --------------------------------------------------------------------------------

TEST(DoorOwnFolder, GoesWithAllItHoldsAndNothingElse) {
  test_support::ScratchFolder dir("door");
  put(dir.file("outside"), "keep");
  ASSERT_EQ(::mkdir(dir.file("outside-folder").c_str(), 0700), 0);
  put(dir.file("outside-folder/note"), "keep");
  OwnFolder own;
  ASSERT_EQ(own.make(dir.path().string(), "bench"), Why::None);
  struct stat st {};
  ASSERT_EQ(::lstat(own.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // What a run leaves: files, links to things outside, a FIFO, folders, one of them read-only.
  put(own.path() + "/FM70.DAT", "x");
  ASSERT_EQ(::symlink(dir.file("outside").c_str(), (own.path() + "/link").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("outside-folder").c_str(), (own.path() + "/folder-link").c_str()), 0);
  ASSERT_EQ(::mkfifo((own.path() + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((own.path() + "/work").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((own.path() + "/work/deeper").c_str(), 0700), 0);
  put(own.path() + "/work/deeper/SRT1.DAT", "y");
  ASSERT_EQ(::chmod((own.path() + "/work").c_str(), 0500), 0);
  const std::string path = own.path();
  EXPECT_EQ(own.remove(), Why::None);
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  EXPECT_EQ(slurp(dir.file("outside")), "keep");
  EXPECT_EQ(slurp(dir.file("outside-folder/note")), "keep");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);

  // Moved away and a look-alike put at its name: that one is somebody else's and stays.
  OwnFolder moved;
  ASSERT_EQ(moved.make(dir.path().string(), "bench"), Why::None);
  ASSERT_EQ(::rename(moved.path().c_str(), dir.file("elsewhere").c_str()), 0);
  ASSERT_EQ(::mkdir(moved.path().c_str(), 0700), 0);
  put(moved.path() + "/hers", "hers");
  const std::string lookAlike = moved.path();
  moved.remove();
  EXPECT_EQ(slurp(lookAlike + "/hers"), "hers");
}

// A killed build of several files (an installation) left its folder with a file and the build
// folder of another of its files inside: the next build of it removes both, and nothing else.
TEST(DoorBuildFolder, AKilledBuildOfSeveralFilesGoesWithTheBuildsOfItsFiles) {
  test_support::ScratchFolder dir("door");
  const std::vector<std::string> files{"A.DAT", "B.CFG"};
  put(dir.file("inst.new-keep00"), "a user's file at a build name");
  pid_t pid = ::fork();
  if (pid == 0) {
    auto* b = new BuildFolder;  // never destroyed
    auto* inner = new BuildFolder;
    Opened f, g;
    bool ok = b->make(dir.file("inst"), files) == Why::None && createFileAt(b->fd(), "A.DAT", 0666, f) == Why::None &&
              inner->make(b->path() + "/B.CFG") == Why::None &&
              createFileAt(inner->fd(), inner->fileName(), 0666, g) == Why::None;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(fs::exists(dir.file("inst.new/B.CFG.new/B.CFG")));
  EXPECT_EQ(removeLeftoverBuilds(dir.file("inst")), 0u) << "a build of one file holds no other";
  EXPECT_EQ(removeLeftoverBuilds(dir.file("inst"), files), 1u);
  EXPECT_FALSE(fs::exists(dir.file("inst.new")));
  EXPECT_EQ(slurp(dir.file("inst.new-keep00")), "a user's file at a build name");
}

// An installation's files placed all or none: a name taken meanwhile undoes every file placed
// before it, old ones and their logs back as they were; placed whole, the new files stand there
// with the old ones' modes, and no old log beside them.
// In a folder with the setgid bit a new file gets the folder's group, as one made there directly
// would, though it is built in a build folder that has lost the bit: a replacement of nothing, an
// own file (output for its user), and a placed file.
TEST(DoorReplace, ANewFileInASetgidFolderGetsTheFoldersGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder another group needs root";
  test_support::ScratchFolder dir("door");
  constexpr gid_t kGroup = 41000;
  ASSERT_EQ(::chown(dir.path().c_str(), static_cast<uid_t>(-1), kGroup), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 02775), 0);
  auto groupOf = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_gid : static_cast<gid_t>(-1);
  };
  Replacement fresh;
  ASSERT_EQ(fresh.begin(dir.file("NEU.DAT"), nullptr), Why::None);
  EXPECT_EQ(fresh.commit(), Why::None);
  EXPECT_EQ(groupOf(dir.file("NEU.DAT")), kGroup);
  Replacement own;
  ASSERT_EQ(own.beginOwn(dir.file("liste.pdf"), nullptr, 0600), Why::None);
  EXPECT_EQ(own.commit(), Why::None);
  EXPECT_EQ(groupOf(dir.file("liste.pdf")), kGroup);
  BuildFolder b;
  ASSERT_EQ(b.make(dir.file("SUITE.CFG")), Why::None);
  put(b.filePath(), "neu");
  Placing placing(b);
  ASSERT_EQ(placing.place("SUITE.CFG", nullptr), Why::None);
  placing.keep();
  EXPECT_EQ(groupOf(dir.file("SUITE.CFG")), kGroup);
}

TEST(DoorPlacing, AllFilesOrNoneAndAnOldLogGoesWithItsFile) {
  test_support::ScratchFolder dir("door");
  put(dir.file("A.DAT"), "old a");
  put(dir.file("A.DAT-wal"), "old log");
  ASSERT_EQ(::chmod(dir.file("A.DAT").c_str(), 0640), 0);
  struct stat oldA {};
  ASSERT_EQ(lookAt(dir.file("A.DAT"), oldA), Why::None);
  const std::vector<std::string> files{"A.DAT", "B.CFG", "C.CFG"};
  auto build = [&](BuildFolder& b) {
    ASSERT_EQ(b.make(dir.file("inst"), files), Why::None);
    for (const auto& f : files) put(b.path() + "/" + f, "new " + f);
  };
  {
    BuildFolder b;
    build(b);
    put(dir.file("C.CFG"), "came meanwhile");
    Placing placing(b);
    EXPECT_EQ(placing.place("A.DAT", &oldA), Why::None);
    EXPECT_EQ(slurp(dir.file("A.DAT")), "new A.DAT");
    EXPECT_FALSE(fs::exists(dir.file("A.DAT-wal")));
    EXPECT_EQ(placing.place("B.CFG", nullptr), Why::None);
    EXPECT_EQ(placing.place("C.CFG", nullptr), Why::Changed);
    placing.undo();
    EXPECT_EQ(slurp(dir.file("A.DAT")), "old a");
    EXPECT_EQ(slurp(dir.file("A.DAT-wal")), "old log");
    EXPECT_FALSE(fs::exists(dir.file("B.CFG")));
    EXPECT_EQ(slurp(dir.file("C.CFG")), "came meanwhile");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
  ASSERT_EQ(::unlink(dir.file("C.CFG").c_str()), 0);
  {
    BuildFolder b;
    build(b);
    Placing placing(b);
    for (const auto& f : files) ASSERT_EQ(placing.place(f, f == "A.DAT" ? &oldA : nullptr), Why::None) << f;
    placing.keep();
  }
  for (const auto& f : files) EXPECT_EQ(slurp(dir.file(f)), "new " + f);
  EXPECT_EQ(modeOf(dir.file("A.DAT")), std::to_string(0640));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

TEST(DoorOpen, FoldersMadeGoAgainOnlyWhenStillTheSameAndEmpty) {
  test_support::ScratchFolder dir("door");
  std::vector<MadeFolder> made;
  ASSERT_EQ(makeFolders(dir.file("a/b/c"), 0777, &made), Why::None);
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made.front().path, dir.file("a"));
  // A folder that another put in its place stays.
  ASSERT_EQ(::rename(dir.file("a/b/c").c_str(), dir.file("a/c-moved").c_str()), 0);
  ASSERT_EQ(::mkdir(dir.file("a/b/c").c_str(), 0777), 0);
  EXPECT_EQ(removeMadeFolder(made.back()), Why::Changed);
  EXPECT_TRUE(fs::is_directory(dir.file("a/b/c")));
  // One that holds something stays; the rest go.
  ASSERT_EQ(::rmdir(dir.file("a/b/c").c_str()), 0);
  ASSERT_EQ(::rename(dir.file("a/c-moved").c_str(), dir.file("a/b/c").c_str()), 0);
  put(dir.file("a/b/note"), "keep");
  for (auto it = made.rbegin(); it != made.rend(); ++it) removeMadeFolder(*it);
  EXPECT_FALSE(fs::exists(dir.file("a/b/c")));
  EXPECT_EQ(slurp(dir.file("a/b/note")), "keep");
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

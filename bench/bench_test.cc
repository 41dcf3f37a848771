// The benchmarks work in a folder of their own: the folder they are given keeps what it holds,
// someone else's files included, and a stopped run leaves nothing behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include "bench/bench_folder.h"
#include "testing/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

struct Seen {
  std::string content;
  ino_t inode;
  uid_t owner;
  bool operator==(const Seen&) const = default;
};

// Every entry of the folder with its content, inode and owner.
std::map<std::string, Seen> snapshot(const fs::path& folder) {
  std::map<std::string, Seen> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    std::ifstream in(e.path(), std::ios::binary);
    out[e.path().filename().string()] = {{std::istreambuf_iterator<char>(in), {}}, st.st_ino, st.st_uid};
  }
  return out;
}

int run(const std::string& command) {
  int rc = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(Benchmarks, LeaveTheFolderTheyAreGivenAsItWas) {
  test_support::ScratchFolder folder("bench");
  const fs::path dir = folder.path();
  std::ofstream(dir / "notes.txt") << "Notizen";
  std::ofstream(dir / "FX00.DAT") << "Benutzer";
  std::ofstream(dir / "FM70.DAT") << "offene Posten";
  // As root, the files are someone else's.
  if (::geteuid() == 0) {
    for (const char* name : {"FX00.DAT", "FM70.DAT"}) ASSERT_EQ(::chown((dir / name).c_str(), 65534, 65534), 0);
  }
  auto before = snapshot(dir);
  const std::string bin = BENCH_BIN_DIR;
  EXPECT_EQ(run(bin + "/bench_files --dir " + dir.string() + " --counts 1000"), 0);
  EXPECT_EQ(run(bin + "/bench_reorg " + dir.string() + " f70-5"), 0);
  EXPECT_EQ(snapshot(dir), before);
  // A folder that is not there, or a case that is not known: nothing runs.
  EXPECT_EQ(run(bin + "/bench_files --dir " + (dir / "none").string() + " --counts 1000"), 1);
  EXPECT_EQ(run(bin + "/bench_reorg " + (dir / "none").string() + " f70-5"), 1);
  EXPECT_EQ(run(bin + "/bench_reorg " + dir.string() + " none"), 2);
  EXPECT_EQ(snapshot(dir), before);
}

// A case that cannot be measured for want of room (here files may not grow beyond 1 MiB) says
// so with the program's name, and the run ends with exit code 1; the folder stays as it was.
TEST(Benchmarks, ACaseWithoutRoomFailsTheRunWithItsLine) {
  test_support::ScratchFolder folder("bench");
  const fs::path dir = folder.path();
  std::ofstream(dir / "notes.txt") << "Notizen";
  auto before = snapshot(dir);
  const std::string err = (folder.path() / "err.txt").string();
  int rc = std::system(("sh -c 'ulimit -f 2048; trap \"\" XFSZ; exec " + std::string(BENCH_BIN_DIR) +
                        "/bench_reorg " + dir.string() + " f70-5' >/dev/null 2>" + err).c_str());
  std::ifstream in(err);
  std::string said{std::istreambuf_iterator<char>(in), {}};
  std::filesystem::remove(err);
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 1) << said;
  EXPECT_EQ(said.rfind("bench_reorg: FM70.DAT kann nicht angelegt werden (Status ", 0), 0u) << said;
  EXPECT_EQ(snapshot(dir), before);
}

// A run stopped by SIGTERM (sent to the benchmark's process, not to the run) ends by that signal,
// and its folder is gone with what the run wrote there; the processes it started end too.
TEST(Benchmarks, AStoppedRunLeavesNothingBehind) {
  test_support::ScratchFolder folder("bench");
  const fs::path dir = folder.path();
  std::ofstream(dir / "notes.txt") << "Notizen";
  pid_t bench = fork();
  if (bench == 0) {
    int rc = bench::runInFreshFolder("bench_test", dir.string(), [](const std::string& own) {
      pid_t parent = getpid();
      if (fork() == 0) {  // a program of the run, which ends with it
        if (!bench::diesWithParent(parent)) _exit(1);
        std::ofstream(own + "/child.txt") << "läuft";
        pause();
        _exit(0);
      }
      std::ofstream(own + "/big.dat") << std::string(1 << 20, 'x');
      pause();
      return 0;
    });
    _exit(rc);
  }
  // Wait until the run has written its files.
  fs::path own;
  for (int i = 0; i < 2000 && own.empty(); ++i) {
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().starts_with("bench_test-") && fs::exists(e.path() / "big.dat") &&
          fs::exists(e.path() / "child.txt"))
        own = e.path();
    if (own.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(own.empty());
  ASSERT_EQ(::kill(bench, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(bench, &status, 0), bench);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_FALSE(fs::exists(own));
  EXPECT_EQ(snapshot(dir).size(), 1u);
}

}  // namespace

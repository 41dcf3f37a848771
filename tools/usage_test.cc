// Every program of the build answers "--help" and wrong arguments with its usage on stderr and a
// non-zero exit code, and does nothing else: no file or folder appears in its current folder, its
// home or its temporary folder, and no window opens (a program that would open one does not end
// and fails the test by its time). A program that opens a window, started without a display,
// ends with one German line naming what is missing and exit code 1.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

struct Program {
  const char* name;
  bool print;  // one of the print half, built only with it
  std::vector<std::vector<std::string>> wrong;  // argument lists besides {"--help"}
  std::vector<std::vector<std::string>> window = {};  // argument lists that open a window
};

// The reorganisation programs' rows follow from the build's one list of them (REBUILD_PROGRAMS):
// each refuses a folder given like any argument.
const std::vector<Program> kPrograms = [] {
  std::vector<Program> programs = {
    {"bench_files", false, {{"--counts", "x"}, {"--dir"}, {"--dir", "missing", "--counts"}}},
    {"bench_reorg", false, {{".", "none"}, {".", "f70-5", "x"}}},
    {"gravil", false, {}},
    {"tarmik", false, {}},
    {"kzfprint", true, {{"job.kzf"}, {"job.kzf", "--help"}, {"job.kzf", "out.pdf", "-3"}}},
    {"kzres_images", true, {{}, {"-x"}, {"a", "b"}}},
    {"mkdemo", false, {{}, {"demo", "WRONG"}, {"-x", "demo"}, {"demo", "TARMIK", "x"}}},
    {"mpx01demo", false, {{"--rows"}, {"--rows", "x"}, {"x"}}},
    {"px07_bench", false, {{"x"}, {"-5"}, {"5", "5"}}},
    {"qor30kzq_bench", true, {{"x"}, {"0"}}},
    {"qorcntrl", true, {{"-x"}, {"a", "b"}}, {{}, {"job.kzf"}}},
    {"qorctl32", true, {{"-x"}, {"a", "b"}}, {{}, {"job.kzf"}}},
    {"qorctl32_xbench", true, {{"x"}, {"0"}, {"5", "5"}}},
    {"rftool", false, {{}, {"frob"}, {"create", "F.DAT"}, {"load", "F.DAT"}, {"dump"}, {"create", "F.DAT", "8", "0:2", "-x"}}},
    {"shell_bench", false, {{"0"}, {"x"}}},
    {"terminal_probe", false, {{"x"}}},
  };
  for (const char* name : {REBUILD_PROGRAMS}) programs.push_back({name, false, {{"."}}});
  return programs;
}();

std::string contentOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> entriesOf(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(folder)) names.insert(e.path().string());
  return names;
}

struct Outcome {
  bool ended = false;
  int status = 0;
  std::string err;
};

// Variables set (or, with nullptr, unset) for a run besides those that every run gets.
using Environment = std::vector<std::pair<const char*, const char*>>;

// Runs the program with `args` in `cwd`, with its home and temporary folder there too, no display
// and Qt's offscreen platform (unless `env` says otherwise); kills it when it has not ended after
// a while.
Outcome run(const std::string& path, const std::vector<std::string>& args, const fs::path& cwd,
            const fs::path& output, const Environment& env = {}) {
  pid_t pid = fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) _exit(126);
    setenv("HOME", (cwd / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (cwd / "home/.config").c_str(), 1);
    setenv("TMPDIR", (cwd / "tmp").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("TEMP$");
    for (const auto& [name, value] : env) {
      if (value) setenv(name, value, 1);
      else unsetenv(name);
    }
    freopen("/dev/null", "r", stdin);
    freopen((output / "out.txt").c_str(), "w", stdout);
    freopen((output / "err.txt").c_str(), "w", stderr);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  Outcome out;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    if (waitpid(pid, &out.status, WNOHANG) == pid) {
      out.ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!out.ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  out.err = contentOf(output / "err.txt");
  return out;
}

TEST(Programs, HelpAndWrongArgumentsGetTheUsageAndNothingElse) {
  std::set<std::string> listed;
  for (const auto& p : kPrograms) {
    listed.insert(p.name);
    std::string path = std::string(TARMIK_BIN_DIR) + "/" + p.name;
    if (p.print && !TARMIK_WITH_PRINT) continue;
    ASSERT_TRUE(fs::exists(path)) << path;
    std::vector<std::vector<std::string>> cases{{"--help"}};
    cases.insert(cases.end(), p.wrong.begin(), p.wrong.end());
    for (const auto& args : cases) {
      std::string shown = p.name;
      for (const auto& a : args) shown += " " + a;
      SCOPED_TRACE(shown);
      test_support::ScratchFolder folder("usage"), output("usage-out");
      fs::create_directories(folder.path() / "home/.config");
      fs::create_directories(folder.path() / "tmp");
      auto before = entriesOf(folder.path());
      Outcome out = run(path, args, folder.path(), output.path());
      ASSERT_TRUE(out.ended) << "still running: it took the arguments as work";
      ASSERT_TRUE(WIFEXITED(out.status)) << "ended by signal " << WTERMSIG(out.status) << "\n" << out.err;
      EXPECT_NE(WEXITSTATUS(out.status), 0) << out.err;
      EXPECT_NE(out.err.find(std::string("Aufruf: ") + p.name), std::string::npos) << out.err;
      EXPECT_EQ(entriesOf(folder.path()), before);
      EXPECT_EQ(contentOf(output.path() / "out.txt"), "");
    }
    // Without a display (as over ssh, in a root shell without a runtime folder): one German line
    // that names what is missing, exit code 1, no core, no line of the toolkit's.
    struct Display {
      Environment env;
      std::string says;  // what the line says after the program's name
    };
    const std::string noX = "kein X-Server erreichbar (DISPLAY ist nicht gesetzt)\n";
    const std::vector<Display> displays = {
        {{}, noX},
        {{{"DISPLAY", ":9999"}}, "kein X-Server erreichbar (DISPLAY=:9999)\n"},
        // A Wayland session: Wayland first (the toolkit's plugin may be missing, or the server), then X.
        {{{"XDG_SESSION_TYPE", "wayland"}}, "Wayland"},
    };
    for (const auto& args : p.window) {
      for (const Display& d : displays) {
        std::string shown = p.name;
        for (const auto& a : args) shown += " " + a;
        for (const auto& [name, value] : d.env) shown += std::string(" ") + name + "=" + value;
        SCOPED_TRACE(shown + " without a display");
        test_support::ScratchFolder folder("usage"), output("usage-out");
        fs::create_directories(folder.path() / "home/.config");
        fs::create_directories(folder.path() / "tmp");
        auto before = entriesOf(folder.path());
        Environment env{{"QT_QPA_PLATFORM", nullptr}, {"XDG_RUNTIME_DIR", nullptr}, {"XDG_SESSION_TYPE", nullptr}};
        env.insert(env.end(), d.env.begin(), d.env.end());
        Outcome out = run(path, args, folder.path(), output.path(), env);
        ASSERT_TRUE(out.ended) << "still running";
        ASSERT_TRUE(WIFEXITED(out.status)) << "ended by signal " << WTERMSIG(out.status) << "\n" << out.err;
        EXPECT_EQ(WEXITSTATUS(out.status), 1) << out.err;
        EXPECT_EQ(out.err.find(std::string(p.name) + ": "), 0u) << out.err;
        EXPECT_EQ(std::count(out.err.begin(), out.err.end(), '\n'), 1) << out.err;
        if (d.says == "Wayland") {
          EXPECT_NE(out.err.find("Wayland"), std::string::npos) << out.err;
          EXPECT_TRUE(out.err.ends_with("; " + noX)) << out.err;
        } else {
          EXPECT_EQ(out.err, std::string(p.name) + ": " + d.says);
        }
        // What the toolkit makes in the temporary folder without a runtime folder is its own.
        auto after = entriesOf(folder.path());
        std::erase_if(after, [](const std::string& e) { return e.find("/tmp/runtime-") != std::string::npos; });
        EXPECT_EQ(after, before);
        EXPECT_EQ(contentOf(output.path() / "out.txt"), "");
      }
    }
  }
  // Every program of the build has its row (fuzz targets aside, which are libFuzzer's).
  for (const auto& e : fs::directory_iterator(TARMIK_BIN_DIR)) {
    std::string name = e.path().filename().string();
    if (!e.is_regular_file() || ::access(e.path().c_str(), X_OK) != 0 || name.ends_with("_fuzzer")) continue;
    EXPECT_TRUE(listed.count(name)) << name << " has no row in this test";
  }
}

// A program that makes its Qt application where XDG_RUNTIME_DIR is not set (a root shell, su)
// does its work without a word about it.
TEST(Programs, WithoutARuntimeFolderQtSaysNothing) {
  if (!TARMIK_WITH_PRINT) GTEST_SKIP() << "built without the print programs";
  test_support::ScratchFolder folder("usage"), output("usage-out");
  fs::create_directories(folder.path() / "home/.config");
  fs::create_directories(folder.path() / "tmp");
  Outcome out = run(std::string(TARMIK_BIN_DIR) + "/kzres_images", {"bilder"}, folder.path(), output.path(),
                    {{"XDG_RUNTIME_DIR", nullptr}});
  ASSERT_TRUE(out.ended);
  ASSERT_TRUE(WIFEXITED(out.status));
  EXPECT_EQ(WEXITSTATUS(out.status), 0) << out.err;
  EXPECT_EQ(out.err, "");
  EXPECT_TRUE(fs::exists(folder.path() / "bilder/icons"));
}

}  // namespace

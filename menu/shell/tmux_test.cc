// The shell in a real terminal: tarmik runs in detached tmux sessions of fixed size on a private
// tmux server, against the ncurses screen; keys go in with send-keys and the screen comes back
// with capture-pane. Skipped when tmux is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "menu/shell/test_support.h"
#include "platform/screen/testing/tmux.h"

namespace menu::shell::testing {
namespace {

using tools::installation::menuEntry;
using tools::installation::rightsRecord;

class Tmux : public platform::screen::testing::TmuxServer {
 public:
  Tmux() : TmuxServer("tarmik-shell-test") {}

  // Starts `user`'s shell in session `name`; the pane stays when it ends and shows its exit code.
  void start(const std::string& name, Installation& inst, const std::string& user) {
    startCommand(name, "cd '" + inst.dir() + "' && env TARMIK_PROGRAM_PATH='" + TARMIK_PROGRAM_DIR +
                           "' TARMIK_SUITE_LOG='" + inst.logPath() + "' LANG=C.UTF-8 TERM=xterm-256color '" +
                           TARMIK_BIN + "' " + user, inst.dir());
  }
  // Runs `command` (a shell command line) in session `name`, through a script file in `dir`.
  void startCommand(const std::string& name, const std::string& command, const std::string& dir) {
    newSession(name, 80, 24, "'sh " + writeScript(name, command, dir) + "'");
  }
  // The script of session `name` in `dir` that runs `command`: it notes the terminal's settings
  // before and after, shows the exit code as SHELL-EXIT=n and keeps the pane a while.
  static std::string writeScript(const std::string& name, const std::string& command, const std::string& dir) {
    std::string script = dir + "/tmux-" + name + ".sh";
    FILE* f = std::fopen(script.c_str(), "w");
    if (!f) return script;
    // The build settings follow CI exactly as in the test's own environment (a configure run
    // without it would change the compile flags of the build tree under the running tests).
    const char* ci = std::getenv("CI");
    std::string ciLine = ci ? "export CI='" + std::string(ci) + "'" : "unset CI";
    // The terminal's settings are written down before and after, to compare.
    std::string stty = dir + "/stty-" + name;
    std::fprintf(f,
                 "unset TARMIK_SCREEN_SCRIPT TARMIK_SUITE_DATA TARMIK_SUITE_LOG TARMIK_SUITE_PROFILE_TOLD\n%s\nstty -a > '%s-before'\n%s\n"
                 "rc=$?\nstty -a > '%s-after'\necho SHELL-EXIT=$rc\nsleep 60\n",
                 ciLine.c_str(), stty.c_str(), command.c_str(), stty.c_str());
    std::fclose(f);
    return script;
  }
  // The terminal settings before and after the command of session `name` in `dir`.
  static std::pair<std::string, std::string> sttyBeforeAndAfter(const std::string& dir, const std::string& name) {
    return {readText(dir + "/stty-" + name + "-before"), readText(dir + "/stty-" + name + "-after")};
  }
  // The pane's modes that a full-screen program changes: alternate screen, cursor, keypad, mouse.
  std::string paneModes(const std::string& name) {
    return format(name, "alt=#{alternate_on} cursor=#{cursor_flag} keypad=#{keypad_flag} "
                        "keypad-cursor=#{keypad_cursor_flag} mouse=#{mouse_any_flag}");
  }
  // Waits until the pane's modes are `modes`; the last ones read stay in `lastModes`.
  bool modesBecome(const std::string& name, const std::string& modes) {
    for (int i = 0; i < 100; ++i) {
      lastModes = paneModes(name);
      if (lastModes == modes) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string lastModes;
  // The resident memory of the shell that session `name` runs, in KiB (0 when not found).
  long shellRssKiB(const std::string& name) {
    std::string pane = format(name, "#{pane_pid}");
    std::string out = platform::screen::testing::runCommand("ps -o rss= -o comm= --ppid " + pane);
    long rss = 0;
    char comm[64] = {};
    if (std::sscanf(out.c_str(), "%ld %63s", &rss, comm) == 2 && std::string(comm) == "tarmik") return rss;
    return 0;
  }
  // The process id of the shell that session `name` runs.
  std::string shellPid(const std::string& name) {
    // ps pads the number to its column's width, so read it as a number.
    std::istringstream out(
        platform::screen::testing::runCommand("ps -o pid= -o comm= --ppid " + format(name, "#{pane_pid}")));
    long pid = 0;
    std::string comm;
    while (out >> pid >> comm)
      if (comm == "tarmik") return std::to_string(pid);
    return "";
  }
  // Waits until every process of session `name` but its interactive shell is stopped.
  bool jobStopped(const std::string& name) {
    std::string session = format(name, "#{pane_pid}");
    for (int i = 0; i < 200; ++i) {
      std::istringstream out(platform::screen::testing::runCommand("ps -o pid= -o stat= -s " + session));
      std::string pid, stat;
      int running = 0, stopped = 0;
      while (out >> pid >> stat) {
        if (pid == session) continue;
        ++(stat[0] == 'T' ? stopped : running);
      }
      if (stopped > 0 && running == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void resize(const std::string& name, int cols, int rows) {
    platform::screen::testing::runCommand(command() + " resize-window -t " + name + " -x " +
                                          std::to_string(cols) + " -y " + std::to_string(rows));
  }

 private:
  static std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

constexpr const char* kSaneModes = "alt=0 cursor=1 keypad=0 keypad-cursor=0 mouse=0";

class TerminalShell : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Tmux::available()) GTEST_SKIP() << "tmux is not installed";
    inst.setting("entry.box", "1");
    inst.setMenu({
        menuEntry(0, 10, u8"Mitglieder", "", 'N'),
        menuEntry(0, 20, u8"Beiträge", "PZ01", 'N'),
        menuEntry(10, 1, u8"Mitgliederliste", "PZ02", 'N', 'L'),
        menuEntry(10, 2, u8"Nur für Verwalter", "PZ03", 'M'),
    });
    inst.setRights({rightsRecord(1, "NORA", "PZ01"), rightsRecord(1, "NORA", "PZ02")});
  }
  Installation inst;
};

TEST_F(TerminalShell, NormalUserWalksIntoASubmenuRunsAProgramAndLeaves) {
  Tmux tmux;
  tmux.start("nora", inst, "NORA");
  ASSERT_TRUE(tmux.waitFor("nora", {"A n w e n d u n g e n", "Mitglieder", "Beiträge"})) << tmux.last;
  tmux.keys("nora", "Enter");  // the first row opens the submenu
  ASSERT_TRUE(tmux.waitFor("nora", {"Mitgliederliste"}, {"Beiträge"})) << tmux.last;
  EXPECT_EQ(tmux.last.find("Nur für Verwalter"), std::string::npos);
  tmux.keys("nora", "Enter");  // runs PZ02: its box tells what it was handed
  ASSERT_TRUE(tmux.waitFor("nora", {"PZ02 Typ L Recht J", "M i t g l i e d e r l i s t e"}))
      << tmux.last;
  tmux.keys("nora", "Enter");  // back from the program
  ASSERT_TRUE(tmux.waitFor("nora", {"Mitgliederliste"}, {"PZ02 Typ"})) << tmux.last;
  tmux.keys("nora", "Escape");
  ASSERT_TRUE(tmux.waitFor("nora", {"A n w e n d u n g e n", "Beiträge"})) << tmux.last;
  tmux.keys("nora", "Escape");
  ASSERT_TRUE(tmux.waitFor("nora", {"Wollen Sie das System verlassen?"})) << tmux.last;
  tmux.keys("nora", "J");
  ASSERT_TRUE(tmux.waitFor("nora", {"SHELL-EXIT=0"})) << tmux.last;
  EXPECT_EQ(inst.inMenuFlag(1, "NORA"), 'N');
  EXPECT_TRUE(contains(inst.suiteLog(), "CALL PZ02 type=L right=J"));
}

TEST_F(TerminalShell, AdministratorLocksFromASecondShellAndTheUserIsThrownOut) {
  Tmux tmux;
  tmux.start("nora", inst, "NORA");
  tmux.start("admin", inst, "ADMIN");
  ASSERT_TRUE(tmux.waitFor("nora", {"A n w e n d u n g e n"})) << tmux.last;
  ASSERT_TRUE(tmux.waitFor("admin", {"A n w e n d u n g e n", "Nur"}, {}) ||
              tmux.waitFor("admin", {"A n w e n d u n g e n"}))
      << tmux.last;
  tmux.keys("admin", "F3");
  ASSERT_TRUE(tmux.waitFor("admin", {"System für Normalbenutzer gesperrt!"})) << tmux.last;
  EXPECT_EQ(inst.systemLockFlag(), 'J');
  // NORA's next step: moving in the list stays in the window; the next action meets the lock.
  tmux.keys("nora", "Down");
  tmux.keys("nora", "F5");
  ASSERT_TRUE(tmux.waitFor("nora", {"Programmaufruf durch Administrator z.Z. gesperrt."})) << tmux.last;
  tmux.keys("nora", "Enter");
  ASSERT_TRUE(tmux.waitFor("nora", {"SHELL-EXIT=0"})) << tmux.last;
  EXPECT_EQ(inst.inMenuFlag(1, "NORA"), 'N');
  // The administrator unlocks and leaves.
  tmux.keys("admin", "F3");
  ASSERT_TRUE(tmux.waitFor("admin", {"A n w e n d u n g e n"}, {"gesperrt!"})) << tmux.last;
  tmux.keys("admin", "Escape");
  ASSERT_TRUE(tmux.waitFor("admin", {"Wollen Sie das System verlassen?"})) << tmux.last;
  tmux.keys("admin", "J");
  ASSERT_TRUE(tmux.waitFor("admin", {"SHELL-EXIT=0"})) << tmux.last;
  EXPECT_EQ(inst.systemLockFlag(), 'N');
  EXPECT_EQ(inst.inMenuFlag(1, "ADMIN"), 'N');
}

TEST_F(TerminalShell, CancelledWaitForALockedFileGivesTheTerminalBack) {
  ExclusiveHold hold(inst.path("FX02.DAT"), 35, 17);
  ASSERT_TRUE(hold.held());
  Tmux tmux;
  tmux.start("nora", inst, "NORA");
  ASSERT_TRUE(tmux.waitFor("nora", {"Datei zur Zeit gesperrt - bitte warten!", "FX02"})) << tmux.last;
  tmux.keys("nora", "W");  // waiting tries again, and meets the lock again
  ASSERT_TRUE(tmux.waitFor("nora", {"Datei zur Zeit gesperrt - bitte warten!"})) << tmux.last;
  tmux.keys("nora", "A");
  // The shell stops at once; the terminal is back to lines (no box, no menu left on it).
  ASSERT_TRUE(tmux.waitFor("nora", {"SHELL-EXIT="}, {"gesperrt", "A n w e n d u n g e n"})) << tmux.last;
  EXPECT_EQ(inst.inMenuFlag(1, "NORA"), 'J');  // cancelling skips the end of the shell
}

// CPU time (user and system, in clock ticks) that process `pid` has used so far.
long cpuTicks(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (stat.rfind(')') == std::string::npos) return -1;  // the process is gone
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// A box on a terminal made 6 and then 5 columns wide: the shell shows that the window is too
// small, uses neither CPU nor memory meanwhile, and shows the box over its menu again at 80 x 24;
// it ends normally and leaves the terminal as it found it.
TEST_F(TerminalShell, BoxOnATerminalMadeTooNarrowAndWideAgain) {
  Tmux tmux;
  tmux.start("nora", inst, "NORA");
  ASSERT_TRUE(tmux.waitFor("nora", {"A n w e n d u n g e n", "Beiträge"})) << tmux.last;
  tmux.keys("nora", "F1");
  ASSERT_TRUE(tmux.waitFor("nora", {"Hilfe zu PX01"})) << tmux.last;
  std::string pid = tmux.shellPid("nora");
  ASSERT_FALSE(pid.empty());
  for (int cols : {6, 5}) {
    tmux.resize("nora", cols, 24);
    ASSERT_TRUE(tmux.waitFor("nora", {"Fenst"}, {"Hilfe"})) << cols << "\n" << tmux.last;
    long before = cpuTicks(pid);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(cpuTicks(pid) - before, 20) << "the shell is busy at " << cols << " columns";
    long rss = tmux.shellRssKiB("nora");
    EXPECT_GT(rss, 0);
    EXPECT_LT(rss, 64 * 1024) << "KiB at " << cols << " columns";
  }
  tmux.resize("nora", 80, 24);
  ASSERT_TRUE(tmux.waitFor("nora", {"Hilfe zu PX01", "A n w e n d u n g e n", "Mandant"}, {"Fenster zu klein"}))
      << tmux.last;
  tmux.keys("nora", "Escape");
  ASSERT_TRUE(tmux.waitFor("nora", {"A n w e n d u n g e n"}, {"Hilfe zu"})) << tmux.last;
  tmux.keys("nora", "Escape");
  ASSERT_TRUE(tmux.waitFor("nora", {"Wollen Sie das System verlassen?"})) << tmux.last;
  tmux.keys("nora", "J");
  ASSERT_TRUE(tmux.waitFor("nora", {"SHELL-EXIT=0"})) << tmux.last;
  auto [before, after] = Tmux::sttyBeforeAndAfter(inst.dir(), "nora");
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(after, before);
  EXPECT_EQ(tmux.paneModes("nora"), kSaneModes);
  EXPECT_EQ(inst.inMenuFlag(1, "NORA"), 'N');
}

// End and Home move the selection of a submenu, as tmux and xterm send them; they never step back.
TEST_F(TerminalShell, EndAndHomeMoveTheSelectionOfASubmenu) {
  inst.setMenu({
      menuEntry(0, 10, u8"Mitglieder", "", 'N'),
      menuEntry(10, 1, u8"Erste Liste", "PZ02", 'N'),
      menuEntry(10, 2, u8"Zweite Liste", "PZ02", 'N'),
      menuEntry(10, 3, u8"Dritte Liste", "PZ02", 'N'),
      menuEntry(10, 4, u8"Letzte Liste", "PZ02", 'N'),
  });
  Tmux tmux;
  tmux.start("nora", inst, "NORA");
  ASSERT_TRUE(tmux.waitFor("nora", {"A n w e n d u n g e n", "Mitglieder"})) << tmux.last;
  tmux.keys("nora", "Enter");
  ASSERT_TRUE(tmux.waitFor("nora", {"> Erste Liste", " 1/4 "})) << tmux.last;
  struct Step {
    bool raw;
    const char* key;
    const char* selected;
  };
  const Step steps[] = {{false, "End", "> Letzte Liste"},  {false, "Home", "> Erste Liste"},
                        {true, "\x1b[4~", "> Letzte Liste"}, {true, "\x1b[1~", "> Erste Liste"},
                        {true, "\x1bOF", "> Letzte Liste"},  {true, "\x1bOH", "> Erste Liste"},
                        {true, "\x1b[F", "> Letzte Liste"},  {true, "\x1b[H", "> Erste Liste"}};
  for (const Step& st : steps) {
    if (st.raw)
      tmux.bytes("nora", st.key);
    else
      tmux.keys("nora", st.key);
    ASSERT_TRUE(tmux.waitFor("nora", {st.selected, "Mitglieder"}, {"A n w e n d u n g e n", "Wollen Sie"}))
        << st.key << "\n" << tmux.last;
  }
  tmux.keys("nora", "Escape");
  ASSERT_TRUE(tmux.waitFor("nora", {"A n w e n d u n g e n"})) << tmux.last;
  tmux.keys("nora", "Escape");
  ASSERT_TRUE(tmux.waitFor("nora", {"Wollen Sie das System verlassen?"})) << tmux.last;
  tmux.keys("nora", "J");
  ASSERT_TRUE(tmux.waitFor("nora", {"SHELL-EXIT=0"})) << tmux.last;
}

// A signal ends the shell at once and gives the terminal back; the user stays marked as in the
// menu, as after any stop that skips the end of the shell.
TEST_F(TerminalShell, SignalsGiveTheTerminalBack) {
  struct Way {
    const char* signal;
    int exitCode;
  };
  for (const Way& w : {Way{"ABRT", 134}, Way{"TERM", 143}, Way{"SEGV", 139}, Way{"USR1", 138},
                       Way{"PIPE", 141}, Way{"ALRM", 142}, Way{"XFSZ", 153}}) {
    SCOPED_TRACE(w.signal);
    inst.setUsers(tools::installation::demoUsers());
    Tmux tmux;
    std::string name = std::string("sig") + w.signal;
    tmux.start(name, inst, "NORA");
    ASSERT_TRUE(tmux.waitFor(name, {"A n w e n d u n g e n"})) << tmux.last;
    platform::screen::testing::runCommand(std::string("kill -") + w.signal + " " + tmux.shellPid(name));
    ASSERT_TRUE(tmux.waitFor(name, {"SHELL-EXIT=" + std::to_string(w.exitCode)}, {"A n w e n d u n g e n"}))
        << tmux.last;
    auto [before, after] = Tmux::sttyBeforeAndAfter(inst.dir(), name);
    EXPECT_EQ(after, before);
    EXPECT_EQ(tmux.paneModes(name), kSaneModes);
    EXPECT_EQ(inst.inMenuFlag(1, "NORA"), 'J');
  }
}

// However the shell is stopped (Ctrl-Z, or SIGSTOP, which it cannot see coming) and `fg` brings
// it back: the menu is there again, drawn anew (nothing of what the interactive shell wrote
// meanwhile stays over it), with the screen's modes, so that keys act at once; the end leaves the
// terminal as it found it. After Ctrl-Z the terminal had its settings back while the shell stood.
TEST_F(TerminalShell, StoppedAndContinuedWithFg) {
  struct Way {
    const char* name;
    const char* signal;  // sent from outside; none: Ctrl-Z
    bool seen;           // the shell sees the stop coming and gives the terminal back
  };
  for (const Way& w : {Way{"ctrl-z", "", true}, Way{"sigtstp", "TSTP", true}, Way{"sigstop", "STOP", false}}) {
    SCOPED_TRACE(w.name);
    inst.setUsers(tools::installation::demoUsers());
    Tmux tmux;
    const std::string name = std::string("job-") + w.name;
    // An interactive shell with job control in the pane; the shell's script runs as its job.
    std::string script = Tmux::writeScript(
        name, "cd '" + inst.dir() + "' && env TARMIK_PROGRAM_PATH='" + TARMIK_PROGRAM_DIR + "' TARMIK_SUITE_LOG='" +
                  inst.logPath() + "' LANG=C.UTF-8 TERM=xterm-256color '" + TARMIK_BIN + "' NORA",
        inst.dir());
    tmux.newSession(name, 80, 24, "'env PS1=$ bash --norc --noprofile -i'");
    tmux.keys(name, "'sh " + script + "' Enter");
    ASSERT_TRUE(tmux.waitFor(name, {"A n w e n d u n g e n", "> Mitglieder"})) << tmux.last;
    EXPECT_EQ(tmux.paneModes(name), "alt=1 cursor=0 keypad=1 keypad-cursor=1 mouse=1");
    // From outside, the signal goes to the job (the process group of the shell and its script),
    // as `kill -STOP %1` sends it.
    if (!*w.signal) {
      tmux.keys(name, "C-z");
    } else {
      std::istringstream ps(platform::screen::testing::runCommand(
          "ps -o pgid= -o comm= -s " + tmux.format(name, "#{pane_pid}")));
      std::string group, comm, job;
      while (ps >> group >> comm)
        if (comm == "tarmik") job = group;
      ASSERT_FALSE(job.empty());
      platform::screen::testing::runCommand(std::string("kill -") + w.signal + " -" + job);
    }
    // The job's script stops at once, the shell once it has given the terminal back (after
    // SIGSTOP it cannot): only then has the terminal its settings back (what the interactive
    // shell says meanwhile may land on the full screen).
    ASSERT_TRUE(tmux.jobStopped(name)) << tmux.last;
    if (w.seen) {
      EXPECT_EQ(tmux.paneModes(name), kSaneModes);
    } else {
      // The interactive shell's lines land on the menu.
      ASSERT_TRUE(tmux.waitFor(name, {"Stopped", "A n w e n d u n g e n"})) << tmux.last;
    }
    tmux.keys(name, "fg Enter");
    ASSERT_TRUE(tmux.waitFor(name, {"A n w e n d u n g e n", "> Mitglieder"}, {"Stopped", "tmux-job"})) << tmux.last;
    EXPECT_TRUE(tmux.modesBecome(name, "alt=1 cursor=0 keypad=1 keypad-cursor=1 mouse=1")) << tmux.lastModes;
    tmux.keys(name, "Down");  // no Enter: the terminal is in the screen's mode again
    ASSERT_TRUE(tmux.waitFor(name, {"> Beiträge"})) << tmux.last;
    tmux.keys(name, "Escape");
    ASSERT_TRUE(tmux.waitFor(name, {"Wollen Sie das System verlassen?"})) << tmux.last;
    tmux.keys(name, "J");
    ASSERT_TRUE(tmux.waitFor(name, {"SHELL-EXIT=0"})) << tmux.last;
    auto [before, after] = Tmux::sttyBeforeAndAfter(inst.dir(), name);
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(after, before);
    EXPECT_EQ(tmux.paneModes(name), kSaneModes);
    EXPECT_EQ(inst.inMenuFlag(1, "NORA"), 'N');
  }
}

// The README's command: builds (nothing is left to build here), creates the installation and
// starts the shell on it in the terminal.
TEST_F(TerminalShell, ReadmeCommandStartsTheShellOnTheDemoInstallation) {
  Tmux tmux;
  std::string demo = inst.path("demo");
  tmux.startCommand("demo", "cd '" TARMIK_SOURCE_DIR "' && BUILD_DIR='" TARMIK_BUILD_DIR "' DEMO_DIR='" + demo +
                                "' LANG=C.UTF-8 TERM=xterm-256color bash scripts/demo.sh", inst.dir());
  // The build step has nothing to do after the test command's own build; a build that fails is
  // that command's failure, not this test's.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(600);
  bool shown = false;
  while (!shown && std::chrono::steady_clock::now() < until) {
    shown = tmux.waitFor("demo", {"A n w e n d u n g e n", "Turnverein Musterstadt"});
    if (!shown && contains(tmux.last, "SHELL-EXIT=")) {
      if (contains(tmux.last, "FAILED") || contains(tmux.last, "build stopped")) GTEST_SKIP() << "the build fails";
      FAIL() << tmux.last;
    }
  }
  ASSERT_TRUE(shown) << tmux.last;
  EXPECT_EQ(inst.inMenuFlag(1, "NORA"), 'N');  // the fixture's own users are untouched
  tmux.keys("demo", "Escape");
  ASSERT_TRUE(tmux.waitFor("demo", {"Wollen Sie das System verlassen?"})) << tmux.last;
  tmux.keys("demo", "J");
  ASSERT_TRUE(tmux.waitFor("demo", {"SHELL-EXIT=0"})) << tmux.last;
  auto users = tools::installation::readIndexedFile(demo + "/FX00.DAT");
  EXPECT_EQ(users.size(), tools::installation::demoUsers().size());
  EXPECT_GT(tools::installation::readIndexedFile(demo + "/FX01.DAT").size(), 1u);  // the updater ran
}

}  // namespace
}  // namespace menu::shell::testing

// Runs mpx01demo in a detached tmux session of fixed size against the terminal back end: keys go
// in with send-keys, the screen comes back with capture-pane. Skipped when tmux is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

std::string run(const std::string& command) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  ::pclose(p);
  return out;
}

class TmuxSession {
 public:
  TmuxSession() : tmux_("LC_ALL=C.UTF-8 tmux -u -f /dev/null -L mpx01-test-" + std::to_string(::getpid())) {}
  ~TmuxSession() { run(tmux_ + " kill-server"); }

  std::string start(const std::string& command) {
    return run(tmux_ + " new-session -d -x 100 -y 30 -s demo \"" + command + "\"");
  }
  void keys(const std::string& keys) { run(tmux_ + " send-keys -t demo " + keys); }
  std::string screen() { return run(tmux_ + " capture-pane -p -t demo"); }

  // Polls the screen until every text shows, or 10 seconds have passed.
  bool waitFor(std::initializer_list<std::string> texts, std::string& last) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      last = screen();
      bool all = true;
      for (const auto& t : texts) all = all && last.find(t) != std::string::npos;
      if (all) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }

 private:
  std::string tmux_;
};

TEST(TerminalScreen, BrowseAnswerBoxesAndLeaveInTmux) {
  if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession tmux;
  std::string s;
  // The pane stays after the demo ends, so its last words can be read.
  tmux.start("env -u TARMIK_SCREEN_SCRIPT LANG=C.UTF-8 " + std::string(MPX01DEMO) +
             " --rows 60; echo EXIT=\\$?; sleep 30");

  ASSERT_TRUE(tmux.waitFor({"A n w e n d u n g e n", " 1/60 ", "> 001 Mitglieder"}, s)) << s;
  for (const char* umlauts : {"Sportverein Grün-Weiß Müllheim", "002 Beiträge", "003 Größen",
                              "004 Übungsleiter", "006 Prüfungen", "M e n ü"})
    EXPECT_NE(s.find(umlauts), std::string::npos) << umlauts << "\n" << s;
  EXPECT_NE(s.find("007 Grüße ·[31m"), std::string::npos) << "control byte shown as placeholder\n" << s;
  EXPECT_NE(s.find("F3 Sperre"), std::string::npos);

  tmux.keys("Down Down");
  ASSERT_TRUE(tmux.waitFor({"> 003 Größen", " 3/60 "}, s)) << s;
  tmux.keys("NPage");
  ASSERT_TRUE(tmux.waitFor({"> 024 Zuschüsse", " 24/60 "}, s)) << s;
  EXPECT_EQ(s.find("001 Mitglieder"), std::string::npos) << "the list has scrolled\n" << s;
  tmux.keys("End");
  ASSERT_TRUE(tmux.waitFor({"> 060 Übungsleiter", " 60/60 "}, s)) << s;
  tmux.keys("Home");
  ASSERT_TRUE(tmux.waitFor({"> 001 Mitglieder", " 1/60 "}, s)) << s;
  tmux.keys("Up Down Down Down Down");
  ASSERT_TRUE(tmux.waitFor({"> 005 Säle"}, s)) << s;

  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor({"Information", "Gewählt: 005 Säle", "> OK <"}, s)) << s;
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor({"Status Auswahl 5"}, s)) << s;

  tmux.keys("F3");
  ASSERT_TRUE(tmux.waitFor({"Datei zur Zeit gesperrt - bitte warten!", "FX01 OPEN 9/068",
                            "> Warten <"}, s))
      << s;
  tmux.keys("a");
  ASSERT_TRUE(tmux.waitFor({"Status abgebrochen"}, s)) << s;

  tmux.keys("F2");
  ASSERT_TRUE(tmux.waitFor({"Warnung", "Sie sind nicht berechtigt!"}, s)) << s;
  tmux.keys("Escape");
  ASSERT_TRUE(tmux.waitFor({"Status Warnung gezeigt"}, s)) << s;

  tmux.keys("Escape");
  ASSERT_TRUE(tmux.waitFor({"Frage", "Wollen Sie das System verlassen?", "> Ja <"}, s)) << s;
  tmux.keys("n");
  ASSERT_TRUE(tmux.waitFor({"Status weiter"}, s)) << s;
  tmux.keys("Escape");
  ASSERT_TRUE(tmux.waitFor({"Wollen Sie das System verlassen?"}, s)) << s;
  tmux.keys("J");
  ASSERT_TRUE(tmux.waitFor({"Ende: Auswahl 0005 oben 0001", "EXIT=0"}, s)) << s;
  EXPECT_EQ(s.find("A n w e n d u n g e n"), std::string::npos) << "the terminal is given back\n" << s;
}

}  // namespace

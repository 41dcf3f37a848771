// Runs mpx01demo in a detached tmux session of fixed size against the terminal back end: keys go
// in with send-keys, the screen comes back with capture-pane. Skipped when tmux is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/screen/testing/tmux.h"
#include "testing/scratch_folder.h"

namespace {

using platform::screen::testing::TmuxServer;

TEST(TerminalScreen, BrowseAnswerBoxesAndLeaveInTmux) {
  if (!TmuxServer::available()) GTEST_SKIP() << "tmux is not installed";
  TmuxServer tmux("mpx01-test");
  const std::string& s = tmux.last;
  // The pane stays after the demo ends, so its last words can be read.
  tmux.newSession("demo", 100, 30, "\"env -u TARMIK_SCREEN_SCRIPT LANG=C.UTF-8 " + std::string(MPX01DEMO) +
             " --rows 60; echo EXIT=\\$?; sleep 30\"");

  ASSERT_TRUE(tmux.waitFor("demo", {"A n w e n d u n g e n", " 1/60 ", "> 001 Mitglieder"})) << s;
  for (const char* umlauts : {"Sportverein Grün-Weiß Müllheim", "002 Beiträge", "003 Größen",
                              "004 Übungsleiter", "006 Prüfungen", "M e n ü"})
    EXPECT_NE(s.find(umlauts), std::string::npos) << umlauts << "\n" << s;
  EXPECT_NE(s.find("007 Grüße ·[31m"), std::string::npos) << "control byte shown as placeholder\n" << s;
  EXPECT_NE(s.find("F3 Sperre"), std::string::npos);

  tmux.keys("demo", "Down Down");
  ASSERT_TRUE(tmux.waitFor("demo", {"> 003 Größen", " 3/60 "})) << s;
  tmux.keys("demo", "NPage");
  ASSERT_TRUE(tmux.waitFor("demo", {"> 024 Zuschüsse", " 24/60 "})) << s;
  EXPECT_EQ(s.find("001 Mitglieder"), std::string::npos) << "the list has scrolled\n" << s;
  tmux.keys("demo", "End");
  ASSERT_TRUE(tmux.waitFor("demo", {"> 060 Übungsleiter", " 60/60 "})) << s;
  tmux.keys("demo", "Home");
  ASSERT_TRUE(tmux.waitFor("demo", {"> 001 Mitglieder", " 1/60 "})) << s;
  tmux.keys("demo", "Up Down Down Down Down");
  ASSERT_TRUE(tmux.waitFor("demo", {"> 005 Säle"})) << s;

  tmux.keys("demo", "Enter");
  ASSERT_TRUE(tmux.waitFor("demo", {"Information", "Gewählt: 005 Säle", "> OK <"})) << s;
  tmux.keys("demo", "Enter");
  ASSERT_TRUE(tmux.waitFor("demo", {"Status Auswahl 5"})) << s;

  tmux.keys("demo", "F3");
  ASSERT_TRUE(tmux.waitFor("demo", {"Datei zur Zeit gesperrt - bitte warten!", "FX01 OPEN 9/068",
                            "> Warten <"}))
      << s;
  tmux.keys("demo", "a");
  ASSERT_TRUE(tmux.waitFor("demo", {"Status abgebrochen"})) << s;

  tmux.keys("demo", "F2");
  ASSERT_TRUE(tmux.waitFor("demo", {"Warnung", "Sie sind nicht berechtigt!"})) << s;
  tmux.keys("demo", "Escape");
  ASSERT_TRUE(tmux.waitFor("demo", {"Status Warnung gezeigt"})) << s;

  tmux.keys("demo", "Escape");
  ASSERT_TRUE(tmux.waitFor("demo", {"Frage", "Wollen Sie das System verlassen?", "> Ja <"})) << s;
  tmux.keys("demo", "n");
  ASSERT_TRUE(tmux.waitFor("demo", {"Status weiter"})) << s;
  tmux.keys("demo", "Escape");
  ASSERT_TRUE(tmux.waitFor("demo", {"Wollen Sie das System verlassen?"})) << s;
  tmux.keys("demo", "J");
  ASSERT_TRUE(tmux.waitFor("demo", {"Ende: Auswahl 0005 oben 0001", "EXIT=0"})) << s;
  EXPECT_EQ(s.find("A n w e n d u n g e n"), std::string::npos) << "the terminal is given back\n" << s;
}

// Keys arrive as the raw sequences of xterm, VT220, rxvt and the Linux console, under terminal
// descriptions that know only some of them: each gives its key, and no sequence is taken as Esc.
TEST(TerminalScreen, RawKeySequencesWhateverTheTerminalDescriptionSays) {
  if (!TmuxServer::available()) GTEST_SKIP() << "tmux is not installed";
  for (const char* term : {"xterm-256color", "vt220", "rxvt"}) {
    SCOPED_TRACE(term);
    TmuxServer tmux(std::string("mpx01-keys-") + term);
    const std::string& s = tmux.last;
    tmux.newSession("k", 100, 30, "\"env -u TARMIK_SCREEN_SCRIPT LANG=C.UTF-8 TERM=" + std::string(term) + " " +
                                      MPX01DEMO + " --rows 60; echo EXIT=\\$?; sleep 30\"");
    ASSERT_TRUE(tmux.waitFor("k", {"> 001 Mitglieder", " 1/60 "})) << s;
    // End and Home in each form, one after the other.
    const char* ends[] = {"\x1b[4~", "\x1b[8~", "\x1bOF", "\x1b[F"};
    const char* homes[] = {"\x1b[1~", "\x1b[7~", "\x1bOH", "\x1b[H"};
    for (int i = 0; i < 4; ++i) {
      tmux.bytes("k", ends[i]);
      ASSERT_TRUE(tmux.waitFor("k", {" 60/60 "})) << i << "\n" << s;
      tmux.bytes("k", homes[i]);
      ASSERT_TRUE(tmux.waitFor("k", {" 1/60 "})) << i << "\n" << s;
    }
    tmux.bytes("k", "\x1b[6~");
    ASSERT_TRUE(tmux.waitFor("k", {" 22/60 "})) << s;  // a page of 21 rows
    tmux.bytes("k", "\x1b[5~");
    ASSERT_TRUE(tmux.waitFor("k", {" 1/60 "})) << s;
    // rxvt's arrows with Shift or Ctrl, its editing keys with Ctrl, Shift or both, and the keypad
    // in application mode: the plain keys.
    struct Step {
      const char* bytes;
      const char* shows;
    };
    const Step rxvtForms[] = {
        {"\x1b[b", " 2/60 "},  {"\x1bOb", " 3/60 "},   {"\x1b[a", " 2/60 "},  {"\x1bOa", " 1/60 "},
        {"\x1bOr", " 2/60 "},  {"\x1b[6^", " 23/60 "}, {"\x1bOx", " 22/60 "}, {"\x1b[5$", " 1/60 "},
        {"\x1b[8@", " 60/60 "}, {"\x1bOw", " 1/60 "},  {"\x1bOs", " 22/60 "}, {"\x1bOy", " 1/60 "},
        {"\x1bOq", " 60/60 "}, {"\x1b[7^", " 1/60 "},
    };
    for (const Step& st : rxvtForms) {
      tmux.bytes("k", st.bytes);
      ASSERT_TRUE(tmux.waitFor("k", {st.shows}, {"Wollen Sie"})) << "ESC" << (st.bytes + 1) << "\n" << s;
    }
    // In the value field the keypad's keys are its digits.
    tmux.keys("k", "Tab");
    tmux.bytes("k", "\x1bOr\x1bOx\x1bOu");
    ASSERT_TRUE(tmux.waitFor("k", {"Wert +2850 0000", " 1/60 "})) << s;
    tmux.keys("k", "Tab");
    // Function keys show their event in the status field; sequences that name no key of ours
    // (Insert, Delete, unknown ones, Alt and a letter) change nothing and are no Esc.
    struct FKey {
      const char* bytes;
      const char* status;
    };
    const FKey fkeys[] = {
        {"\x1bOP", "Ereignis 1 "},    {"\x1b[17~", "Ereignis 6 "},  {"\x1b[11~", "Ereignis 1 "},
        {"\x1b[18~", "Ereignis 7 "},  {"\x1b[[A", "Ereignis 1 "},   {"\x1b[19~", "Ereignis 8 "},
        {"\x1b[20~", "Ereignis 9 "},  {"\x1b[21~", "Ereignis 10"},  {"\x1b[23~", "Ereignis 91"},
        {"\x1b[24~", "Ereignis 92"},  {"\x1b[18;2~", "Ereignis 53"}, {"\x1b[17~", "Ereignis 6 "},
    };
    for (const FKey& f : fkeys) {
      tmux.bytes("k", "\x1b[2~\x1b[3~\x1b[99~\x1b[200~\x1bj");
      tmux.bytes("k", f.bytes);
      ASSERT_TRUE(tmux.waitFor("k", {std::string("Status ") + f.status}, {"Wollen Sie"})) << f.status << "\n" << s;
    }
    EXPECT_NE(s.find(" 1/60 "), std::string::npos) << s;
    tmux.bytes("k", "\x1b");  // Esc alone is Esc
    ASSERT_TRUE(tmux.waitFor("k", {"Wollen Sie das System verlassen?"})) << s;
    tmux.keys("k", "J");
    ASSERT_TRUE(tmux.waitFor("k", {"EXIT=0"})) << s;
  }
}

// Keys with Shift, Ctrl or Alt (as tmux sends them, in xterm's forms) mean their plain key, and
// shifted function keys their shifted key, whether the terminal description knows the sequence
// (xterm) or not (the others).
TEST(TerminalScreen, ModifiedKeysMeanTheSameUnderEveryTerminalDescription) {
  if (!TmuxServer::available()) GTEST_SKIP() << "tmux is not installed";
  for (const char* term : {"xterm", "xterm-256color", "screen", "linux", "vt100", "rxvt"}) {
    SCOPED_TRACE(term);
    TmuxServer tmux(std::string("mpx01-modkeys-") + term);
    const std::string& s = tmux.last;
    tmux.newSession("k", 100, 30, "\"env -u TARMIK_SCREEN_SCRIPT LANG=C.UTF-8 TERM=" + std::string(term) + " " +
                                      MPX01DEMO + " --rows 60; echo EXIT=\\$?; sleep 30\"");
    ASSERT_TRUE(tmux.waitFor("k", {"> 001 Mitglieder", " 1/60 "})) << s;
    struct Step {
      const char* key;
      const char* shows;
    };
    const Step steps[] = {
        {"C-End", " 60/60 "},   {"C-Home", " 1/60 "},  {"S-Down", " 2/60 "},  {"C-Down", " 3/60 "},
        {"M-Down", " 4/60 "},   {"S-Up", " 3/60 "},    {"S-End", " 60/60 "},  {"S-Home", " 1/60 "},
        {"C-NPage", " 22/60 "}, {"C-PPage", " 1/60 "}, {"S-NPage", " 22/60 "}, {"M-Home", " 1/60 "},
        {"S-F7", "Status Ereignis 53"}, {"C-F6", "Status Ereignis 6 "}, {"S-F8", "Status Ereignis 54"},
        {"M-F9", "Status Ereignis 9 "},
    };
    for (const Step& st : steps) {
      tmux.keys("k", st.key);
      ASSERT_TRUE(tmux.waitFor("k", {st.shows}, {"Wollen Sie"})) << st.key << "\n" << s;
    }
    tmux.keys("k", "Escape");
    ASSERT_TRUE(tmux.waitFor("k", {"Wollen Sie das System verlassen?"})) << s;
    tmux.keys("k", "J");
    ASSERT_TRUE(tmux.waitFor("k", {"EXIT=0"})) << s;
  }
}

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// However the program ends (normally, an exception nobody catches, an abort, a crash signal), the
// terminal is given back: the line settings are those from before and the pane has left the full
// screen, shows the cursor and has keypad and mouse reports off.
TEST(TerminalScreen, EveryWayTheProgramEndsGivesTheTerminalBack) {
  if (!TmuxServer::available()) GTEST_SKIP() << "tmux is not installed";
  test_support::ScratchFolder folder("mpx01-probe");
  const std::string dir = folder.path().string();
  struct Way {
    char key;
    int exitCode;
    const char* says;
  };
  for (const Way& w : {Way{'x', 0, ""}, Way{'t', 134, "Programmabbruch: Probe-Ausnahme"}, Way{'a', 134, ""},
                       Way{'s', 139, ""}}) {
    SCOPED_TRACE(std::string(1, w.key));
    TmuxServer tmux(std::string("mpx01-probe-") + w.key);
    std::string script = dir + "/probe.sh";
    std::ofstream(script) << "stty -a > " << dir << "/before\nLANG=C.UTF-8 TERM=xterm-256color " << TERMINAL_PROBE
                          << " 2> " << dir << "/err\nrc=$?\nstty -a > " << dir << "/after\necho EXIT=$rc\nsleep 30\n";
    tmux.newSession("p", 80, 24, "'sh " + script + "'");
    ASSERT_TRUE(tmux.waitFor("p", {"Probe bereit"})) << tmux.last;
    EXPECT_EQ(tmux.format("p", "#{alternate_on} #{keypad_cursor_flag}"), "1 1");
    tmux.keys("p", std::string(1, w.key));
    ASSERT_TRUE(tmux.waitFor("p", {"EXIT=" + std::to_string(w.exitCode)}, {"Probe bereit"})) << tmux.last;
    EXPECT_EQ(readText(dir + "/after"), readText(dir + "/before"));
    EXPECT_EQ(tmux.format("p", "alt=#{alternate_on} cursor=#{cursor_flag} keypad=#{keypad_flag} "
                               "keypad-cursor=#{keypad_cursor_flag} mouse=#{mouse_any_flag}"),
              "alt=0 cursor=1 keypad=0 keypad-cursor=0 mouse=0");
    EXPECT_NE(readText(dir + "/err").find(w.says), std::string::npos) << readText(dir + "/err");
  }
}

}  // namespace

// Runs mpx01demo in a detached tmux session of fixed size against the terminal back end: keys go
// in with send-keys, the screen comes back with capture-pane. Skipped when tmux is missing.
#include <gtest/gtest.h>

#include <string>

#include "platform/screen/testing/tmux.h"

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

}  // namespace

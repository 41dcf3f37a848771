/*
 * Tests drive Progress through a screen that records every Show call and a clock lambda whose
 * seconds the test sets, then check what was drawn and how many bar cells are filled. They also
 * check that TerminalScreen writes nothing to a stream that is not a terminal, and that timeOfDay
 * answers eight digits.
 */
#include "reorg/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "records/cp850.h"

namespace reorg {
namespace {

struct Shown {
  int row, column;
  std::string text;
};

// Keeps every Show call in order, so a test can check both how many draws happened and each one's
// row, column and text.
class RecordingScreen : public Screen {
 public:
  void Show(int row, int column, std::string_view text) override {
    shown.push_back({row, column, std::string(text)});
  }
  std::vector<Shown> shown;
};

// A clock that answers the seconds it is told, as HHMMSShh.
struct FakeClock {
  int seconds = 0;
  std::string operator()() const {
    char buf[16];
    // The seconds are taken modulo 60, so seconds 61 gives "12300100", the same text as seconds 1.
    std::snprintf(buf, sizeof buf, "1230%02d00", seconds % 60);
    return buf;
  }
};

const Progress::Message kMessage = records::cp850Field<60>(u8"Die FR52-Datei wird reorganisiert - bitte warten!");

TEST(Progress, MessageClearsRowOneThenShowsTheMessage) {
  RecordingScreen screen;
  FakeClock clock;
  // The lambda captures the clock by reference, so each later change to clock.seconds reaches
  // Progress.
  Progress p(kMessage, screen, [&] { return clock(); });
  p.ShowMessage();
  ASSERT_EQ(screen.shown.size(), 2u);
  EXPECT_EQ(screen.shown[0].text, std::string(75, ' '));
  EXPECT_EQ(screen.shown[1].row, 1);
  EXPECT_EQ(screen.shown[1].column, 1);
  EXPECT_EQ(screen.shown[1].text, std::string(reinterpret_cast<const char*>(kMessage.data()), 60));
}

TEST(Progress, TickAdvancesOncePerSecondAndWrapsAfterTwelve) {
  RecordingScreen screen;
  FakeClock clock;
  Progress p(kMessage, screen, [&] { return clock(); });
  EXPECT_EQ(p.filledCells(), 1);
  p.Tick();  // "99" never equals the clock
  EXPECT_EQ(p.filledCells(), 2);
  ASSERT_EQ(screen.shown.size(), 2u);
  // The message stays in columns 1-60, cells 1 to 11 of the bar fill columns 64-74.
  EXPECT_EQ(screen.shown[0].column, 1);
  EXPECT_EQ(screen.shown[0].text.size(), 60u);
  EXPECT_EQ(screen.shown[1].column, 64);
  // The bar text is 11 characters: two filled cells for filledCells() 2, then nine blanks.
  EXPECT_EQ(screen.shown[1].text, "\xFE\xFE" + std::string(9, ' '));

  p.Tick();  // same second: nothing
  EXPECT_EQ(p.filledCells(), 2);
  EXPECT_EQ(screen.shown.size(), 2u);

  // Each increment gives the clock a new text, so each Tick fills one more cell, up to 12.
  for (int n = 3; n <= 12; ++n) {
    ++clock.seconds;
    p.Tick();
    EXPECT_EQ(p.filledCells(), n);
  }
  EXPECT_EQ(screen.shown.back().text, std::string(11, '\xFE'));  // cell 12 is not shown
  ++clock.seconds;
  p.Tick();
  // The thirteenth distinct second wraps the count back to one.
  EXPECT_EQ(p.filledCells(), 1);
  EXPECT_EQ(screen.shown.back().text, "\xFE" + std::string(10, ' '));
}

TEST(Progress, SixtySecondsLaterIsTheSameSecond) {
  RecordingScreen screen;
  FakeClock clock;
  Progress p(kMessage, screen, [&] { return clock(); });
  p.Tick();
  // Seconds 60 gives "12300000", the same text as seconds 0, so this Tick does not advance past 2.
  clock.seconds += 60;
  p.Tick();
  EXPECT_EQ(p.filledCells(), 2);
}

TEST(TerminalScreen, DrawsNothingWhenNotATerminal) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  {
    TerminalScreen screen(f);
    EXPECT_FALSE(screen.drawing());
    screen.Show(1, 1, "text");
  }
  // Position 0 means nothing was written, including by the screen's destructor at the end of the
  // block.
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);
}

TEST(TimeOfDay, IsEightDigits) {
  std::string t = timeOfDay();
  ASSERT_EQ(t.size(), 8u);
  for (char c : t) EXPECT_TRUE(c >= '0' && c <= '9') << t;
}

}  // namespace
}  // namespace reorg

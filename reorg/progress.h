// Row 1 of the reorganisation programs: the program's message and a twelve-cell progress bar that
// grows by one cell for each new second of the clock.
//
// The bar is drawn into a Screen: TerminalScreen positions the cursor with plain ANSI sequences and
// draws nothing when standard output is not a terminal; tests record what was shown. The clock is
// injectable; it answers the time of day as eight digits HHMMSShh.
//
//   Progress p(message, screen, timeOfDay);
//   p.ShowMessage();            // clears row 1, then shows the message in columns 1-60
//   for (...) p.Tick();         // at most one display per second
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace reorg {

// Where row 1 is drawn. `text` is code page 850.
class Screen {
 public:
  virtual ~Screen() = default;
  virtual void Show(int row, int column, std::string_view text) = 0;
};

// ANSI cursor positioning on a terminal; nothing at all when `out` is not a terminal. Between two
// drawings of row 1 the cursor waits below it (from row 2 on): each drawing saves the cursor and
// puts it back, so that every line written to the terminal meanwhile, ours and those of the layers
// below (the line about an unset TEMP$), stands on rows of its own under row 1, one after the other.
class TerminalScreen : public Screen {
 public:
  explicit TerminalScreen(std::FILE* out = stdout);
  void Show(int row, int column, std::string_view text) override;
  bool drawing() const { return drawing_; }

 private:
  std::FILE* out_;
  bool drawing_;
  bool started_ = false;
};

using Clock = std::function<std::string()>;  // "HHMMSShh"
std::string timeOfDay();

inline constexpr std::size_t kMessageLength = 60;
inline constexpr std::uint8_t kFilledCell = 0xFE;  // a filled square in code page 850

class Progress {
 public:
  using Message = std::array<std::uint8_t, kMessageLength>;

  Progress(const Message& message, Screen& screen, Clock clock);

  // Clears row 1 and shows the message line there.
  void ShowMessage();
  // ProgressTick: on a new second of the clock, advance the bar and show the status line.
  void Tick();
  // Shows row 1 again as it stands (after something else was written on the screen).
  void Redraw();

  const std::array<std::uint8_t, 12>& bar() const { return ProgressBar; }
  int filledCells() const;

 private:
  void BuildMessageLine();
  void BuildStatusLine();
  void ShowStatusLine();

  Screen& screen_;
  Clock clock_;
  Message ReorgMessage;
  std::array<std::uint8_t, 75> messageLine_;
  std::array<std::uint8_t, 73> StatusLine;
  std::array<std::uint8_t, 12> ProgressBar;
  std::string SavedSeconds = "99";
  bool messageShown_ = false, statusShown_ = false;
};

}  // namespace reorg

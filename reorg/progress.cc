/*
 * Draws row 1 of the reorganisation programs through a Screen and supplies the default clock.
 * Progress keeps three buffers: the message line, the status line (message, a blank, then the
 * bar), and the twelve-cell bar itself. Tick changes the bar only on a new second and rebuilds the
 * status line from the message and bar before drawing it. TerminalScreen turns each drawing into
 * ANSI cursor moves around code page 850 text.
 */
#include "reorg/progress.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "records/cp850.h"

namespace reorg {

// Whether to draw is decided once, here; redirecting the stream later does not change it.
TerminalScreen::TerminalScreen(std::FILE* out) : out_(out), drawing_(isatty(fileno(out)) == 1) {}

void TerminalScreen::Show(int row, int column, std::string_view text) {
  if (!drawing_) return;
  if (!started_) {
    std::fputs("\x1b[2;1H", out_);  // the lines' place, below row 1
    started_ = true;
  }
  // ESC 7 and ESC 8 save and restore the cursor, so drawing row 1 leaves the cursor where later
  // output continues below it.
  std::fprintf(out_, "\x1b" "7\x1b[%d;%dH%s\x1b" "8", row, column, records::fromCp850(text).c_str());
  std::fflush(out_);
}

std::string timeOfDay() {
  // Called before every record: the local time is worked out once per second only.
  static thread_local time_t lastSecond = -1;
  static thread_local char hhmmss[6];
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec != lastSecond) {
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    int parts[3] = {local.tm_hour, local.tm_min, local.tm_sec};
    for (int i = 0; i < 3; ++i) {
      hhmmss[2 * i] = static_cast<char>('0' + parts[i] / 10 % 10);
      hhmmss[2 * i + 1] = static_cast<char>('0' + parts[i] % 10);
    }
    lastSecond = ts.tv_sec;
  }
  // Nanoseconds over 10^7 give hundredths: 456,000,000 ns gives 45.
  int hundredths = static_cast<int>(ts.tv_nsec / 10000000L) % 100;
  std::string out(hhmmss, 6);
  out += static_cast<char>('0' + hundredths / 10);
  out += static_cast<char>('0' + hundredths % 10);
  return out;
}

Progress::Progress(const Message& message, Screen& screen, Clock clock)
    : screen_(screen), clock_(std::move(clock)), ReorgMessage(message) {
  messageLine_.fill(' ');
  StatusLine.fill(' ');
  ProgressBar.fill(' ');
  ProgressBar[0] = kFilledCell;
}

namespace {
std::string_view view(const auto& bytes, std::size_t from, std::size_t length) {
  return {reinterpret_cast<const char*>(bytes.data()) + from, length};
}
}  // namespace

void Progress::ShowMessage() {
  screen_.Show(1, 1, view(messageLine_, 0, messageLine_.size()));  // still blank: clears row 1
  BuildMessageLine();
  screen_.Show(1, 1, view(messageLine_, 0, kMessageLength));
  messageShown_ = true;
}

void Progress::Redraw() {
  if (statusShown_)
    ShowStatusLine();
  else if (messageShown_)
    screen_.Show(1, 1, view(messageLine_, 0, kMessageLength));
}

void Progress::Tick() {
  std::string now = clock_();
  // Characters 4-5 of HHMMSShh are the seconds: "12345607" gives "56". SavedSeconds starts as
  // "99", which no clock second matches, so the first Tick always draws.
  std::string seconds = now.size() >= 6 ? now.substr(4, 2) : now;
  if (seconds == SavedSeconds) return;
  SavedSeconds = seconds;

  int filled = filledCells();  // rightmost filled cell, 0 when none
  // A full bar restarts with only its first cell filled.
  if (filled == 12) {
    ProgressBar.fill(' ');
    ProgressBar[0] = kFilledCell;
  } else {
    // Index `filled` is the cell just after the rightmost filled one: with 3 filled, index 3
    // becomes the fourth.
    ProgressBar[static_cast<std::size_t>(filled)] = kFilledCell;
  }
  BuildStatusLine();
  ShowStatusLine();
}

void Progress::ShowStatusLine() {
  // The message again in columns 1-60, and cells 1-11 of the bar in the field at columns 64-74.
  screen_.Show(1, 1, view(StatusLine, 0, kMessageLength));
  // Skips the blank at index 60 and shows bytes 61-71, so the bar's twelfth cell is never drawn.
  screen_.Show(1, 64, view(StatusLine, kMessageLength + 1, 11));
  statusShown_ = true;
}

int Progress::filledCells() const {
  for (int n = 12; n >= 1; --n)
    if (ProgressBar[static_cast<std::size_t>(n - 1)] == kFilledCell) return n;
  return 0;
}

void Progress::BuildMessageLine() {
  messageLine_.fill(' ');
  std::copy(ReorgMessage.begin(), ReorgMessage.end(), messageLine_.begin());
}

void Progress::BuildStatusLine() {
  std::copy(ReorgMessage.begin(), ReorgMessage.end(), StatusLine.begin());
  StatusLine[kMessageLength] = ' ';
  std::copy(ProgressBar.begin(), ProgressBar.end(), StatusLine.begin() + kMessageLength + 1);
}

}  // namespace reorg

/*
 * Writes console text to standard error, or to a test stream set through setConsoleStreams,
 * flushing after each write so the text appears at once, and reads single bytes from a test stream
 * or from standard input.
 */
#include "platform/runtime/console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "records/field.h"

namespace platform::runtime {

namespace {
std::istream* g_in = nullptr;
std::ostream* g_out = nullptr;
std::ostream& out() { return g_out ? *g_out : std::cerr; }
}  // namespace

void setConsoleStreams(std::istream* in, std::ostream* o) {
  g_in = in;
  g_out = o;
}

void consoleShowText(std::string_view utf8) { out() << utf8 << std::flush; }

void consoleShowField(std::span<const std::uint8_t> cp850) {
  out() << records::printable(cp850) << std::flush;
}

void consoleNewLine() { out() << '\n' << std::flush; }

std::uint8_t consoleReadChar() {
  if (g_in) {
    char c;
    if (!g_in->get(c)) return 0;
    return static_cast<std::uint8_t>(c);
  }
  // On a terminal one key is enough: no line editing while we wait.
  termios saved{};
  bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (tty) {
    termios raw = saved;
    // Only canonical mode is turned off, so echo and signal keys stay as they were; VMIN 1 with
    // VTIME 0 makes read wait for exactly one byte, and the saved settings are put back after it.
    raw.c_lflag &= static_cast<tcflag_t>(~ICANON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  unsigned char c = 0;
  ssize_t n;
  do {
    n = ::read(STDIN_FILENO, &c, 1);
  } while (n < 0 && errno == EINTR);
  if (tty) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return n == 1 ? c : 0;
}

}  // namespace platform::runtime

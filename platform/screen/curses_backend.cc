// The terminal back end (ncurses, wide characters, UTF-8). The terminal is given back at close,
// at every stop of the run, on every signal whose default action ends the process (SIGABRT and the
// crash signals included; one the process was started with ignored stays ignored) and when an
// exception escapes. When the process goes on after a stop (Ctrl-Z, or SIGSTOP, which nobody can
// catch, and `fg`), the screen comes back as it was, with the terminal's modes of the screen.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <langinfo.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "platform/door/io.h"
#include "platform/runtime/stop.h"
#include "platform/screen/backend.h"

namespace platform::screen {

namespace {

SCREEN* g_screen = nullptr;  // at most one terminal screen per process
volatile std::sig_atomic_t g_open = 0;

// The signals whose default action ends the process, the real-time ones included.
struct EndingSignals {
  int list[64];
  std::size_t count = 0;
  EndingSignals() {
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
                    SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGSYS})
      list[count++] = sig;
#ifdef SIGSTKFLT
    list[count++] = SIGSTKFLT;
#endif
#if defined(SIGPWR) && SIGPWR != SIGIO
    list[count++] = SIGPWR;
#endif
    for (int sig = SIGRTMIN; sig <= SIGRTMAX && count < std::size(list); ++sig) list[count++] = sig;
  }
};
const EndingSignals& endingSignals() {
  static const EndingSignals s;
  return s;
}
struct sigaction g_saved[64];
bool g_caught[64];
struct sigaction g_cursesStop;  // the terminal library's own handler of SIGTSTP
bool g_wrapsStop = false;
struct sigaction g_savedContinue;
bool g_caughtContinue = false;
volatile std::sig_atomic_t g_continued = 0;  // SIGCONT came: the screen is to be taken back
std::terminate_handler g_savedTerminate = nullptr;

// What a signal handler writes to give the terminal back (it may not call ncurses): the line
// settings from before the screen opened, and the terminal's own sequences that leave the full
// screen, show the cursor, end the keypad mode and the mouse reports and reset the attributes.
struct termios g_shellModes;
bool g_haveShellModes = false;
char g_resetBytes[256];
std::size_t g_resetLength = 0;
// What switches the keypad on again after a stop: the terminal library ends the keypad mode when
// it stops, and does not turn it on again when the run goes on.
char g_keypadBytes[64];
std::size_t g_keypadLength = 0;

const char* capabilityString(const char* capability) {
  const char* s = tigetstr(const_cast<char*>(capability));
  return !s || s == reinterpret_cast<const char*>(-1) ? nullptr : s;
}

void addReset(const char* capability) {
  const char* s = capabilityString(capability);
  if (!s) return;
  std::size_t n = std::strlen(s);
  if (g_resetLength + n > sizeof g_resetBytes) return;
  std::memcpy(g_resetBytes + g_resetLength, s, n);
  g_resetLength += n;
}

void prepareReset(bool mouse) {
  g_resetLength = 0;
  addReset("sgr0");
  addReset("cnorm");
  addReset("rmkx");
  if (mouse) {
    static const char kMouseOff[] = "\033[?1006l\033[?1002l\033[?1000l";
    if (g_resetLength + sizeof kMouseOff - 1 <= sizeof g_resetBytes) {
      std::memcpy(g_resetBytes + g_resetLength, kMouseOff, sizeof kMouseOff - 1);
      g_resetLength += sizeof kMouseOff - 1;
    }
  }
  addReset("rmcup");
  g_keypadLength = 0;
  if (const char* s = capabilityString("smkx"); s && std::strlen(s) <= sizeof g_keypadBytes) {
    g_keypadLength = std::strlen(s);
    std::memcpy(g_keypadBytes, s, g_keypadLength);
  }
}

void writeAll(const char* bytes, std::size_t length) { platform::door::writeAll(STDOUT_FILENO, bytes, length); }

// The normal way back (not from a signal handler).
void giveBack() {
  if (g_open) {
    g_open = 0;
    endwin();
  }
}

// The way back from a signal handler: async-signal-safe calls only.
void giveBackFromSignal() {
  if (!g_open) return;
  g_open = 0;
  writeAll(g_resetBytes, g_resetLength);
  if (g_haveShellModes) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_shellModes);
}

extern "C" void onSignal(int sig) {
  giveBackFromSignal();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Ctrl-Z: the terminal library gives the terminal back, stops the process and, once it goes on,
// draws the screen again; the keypad mode is switched on here.
extern "C" void onStopSignal(int sig) {
  int savedErrno = errno;
  if (g_cursesStop.sa_flags & SA_SIGINFO)
    g_cursesStop.sa_sigaction(sig, nullptr, nullptr);
  else
    g_cursesStop.sa_handler(sig);
  if (g_open) writeAll(g_keypadBytes, g_keypadLength);
  errno = savedErrno;
}

// The process goes on after a stop. The read of a key that waits is interrupted (no SA_RESTART),
// so that the screen is taken back at once (takeBackScreen), not at the next key.
extern "C" void onContinue(int) { g_continued = 1; }

// An exception that nobody catches: the terminal first, then what it was, then the abort.
[[noreturn]] void onTerminate() {
  giveBack();
  std::string what = "unbekannte Ausnahme";
  if (auto e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      what = ex.what();
    } catch (...) {
    }
  }
  std::cerr << "Programmabbruch: " << what << std::endl;
  std::abort();
}

void atExit() { giveBack(); }

// ncurses needs a UTF-8 locale to show code page 850's characters.
void useUtf8Locale() {
  std::setlocale(LC_ALL, "");
  const char* cs = nl_langinfo(CODESET);
  if (cs && std::strcmp(cs, "UTF-8") == 0) return;
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "en_US.UTF-8");
}

class CursesBackend : public Backend {
 public:
  CursesBackend() {
    static bool once = [] { return std::atexit(atExit) == 0; }();
    (void)once;
    stop_hook_ = runtime::atStop([this] { close(); });
    const EndingSignals& ending = endingSignals();
    for (std::size_t i = 0; i < ending.count; ++i) {
      g_caught[i] = false;
      if (sigaction(ending.list[i], nullptr, &g_saved[i]) != 0 || g_saved[i].sa_handler == SIG_IGN) continue;
      struct sigaction sa{};
      sa.sa_handler = onSignal;
      sigemptyset(&sa.sa_mask);
      g_caught[i] = sigaction(ending.list[i], &sa, nullptr) == 0;
    }
    struct sigaction current{};
    g_wrapsStop = false;
    if (sigaction(SIGTSTP, nullptr, &current) == 0 && current.sa_handler != SIG_DFL &&
        current.sa_handler != SIG_IGN) {
      g_cursesStop = current;
      struct sigaction sa = current;
      sa.sa_flags &= ~SA_SIGINFO;
      sa.sa_handler = onStopSignal;
      g_wrapsStop = sigaction(SIGTSTP, &sa, nullptr) == 0;
    }
    struct sigaction cont{};
    cont.sa_handler = onContinue;
    sigemptyset(&cont.sa_mask);
    g_continued = 0;
    g_caughtContinue = sigaction(SIGCONT, &cont, &g_savedContinue) == 0;
    g_savedTerminate = std::set_terminate(onTerminate);
  }
  ~CursesBackend() override { close(); }

  Size size() const override {
    int r = 24, c = 80;
    if (g_open) getmaxyx(stdscr, r, c);
    return {r, c};
  }

  void begin(std::string_view) override {}

  void show(const Canvas& canvas, Rect) override {
    if (!g_open) return;
    int rows = 0, cols = 0;
    getmaxyx(stdscr, rows, cols);
    erase();
    for (int r = 0; r < canvas.rows() && r < rows; ++r) {
      int width = std::min(canvas.cols(), cols);
      if (r == rows - 1) --width;  // the last cell would scroll the screen
      for (int c = 0; c < width;) {
        std::uint8_t attr = canvas.attrAt(r, c);
        std::wstring run;
        int start = c;
        while (c < width && canvas.attrAt(r, c) == attr) run += static_cast<wchar_t>(canvas.at(r, c++));
        attr_t a = A_NORMAL;
        if (attr & kReverse) a |= A_REVERSE;
        if (attr & kBold) a |= A_BOLD;
        attrset(a);
        mvaddnwstr(r, start, run.c_str(), static_cast<int>(run.size()));
      }
    }
    attrset(A_NORMAL);
    move(rows - 1, 0);
    refresh();
  }

  std::optional<KeyEvent> readKey() override {
    for (;;) {
      if (!g_open) return std::nullopt;
      if (g_continued) takeBackScreen();
      wint_t ch = 0;
      int kind = get_wch(&ch);
      if (kind == ERR && g_continued) continue;  // the wait was interrupted by SIGCONT
      if (kind == ERR) return std::nullopt;  // input gone
      if (kind == OK) {
        switch (ch) {
          case L'\n': case L'\r': return KeyEvent{Key::Enter};
          case 27:
            if (auto k = afterEscape()) return *k;
            continue;
          case L'\t': return KeyEvent{Key::Tab};
          case 8: case 127: return KeyEvent{Key::Backspace};
          default:
            if (ch >= 0x20) return KeyEvent{Key::Char, static_cast<char32_t>(ch)};
            continue;
        }
      }
      if (auto k = fromKeyCode(static_cast<int>(ch))) return *k;
    }
  }

  void note(std::string_view) override {}

  void invalidate() override {
    if (g_open) clearok(curscr, TRUE);
  }

  void close() override {
    if (closed_) return;
    closed_ = true;
    runtime::removeAtStop(stop_hook_);
    giveBack();
    if (g_screen) {
      delscreen(g_screen);
      g_screen = nullptr;
    }
    const EndingSignals& ending = endingSignals();
    for (std::size_t i = 0; i < ending.count; ++i)
      if (g_caught[i]) sigaction(ending.list[i], &g_saved[i], nullptr);
    if (g_wrapsStop) sigaction(SIGTSTP, &g_cursesStop, nullptr);
    g_wrapsStop = false;
    if (g_caughtContinue) sigaction(SIGCONT, &g_savedContinue, nullptr);
    g_caughtContinue = false;
    std::set_terminate(g_savedTerminate);
  }

 private:
  // After a stop the terminal is the shell's: it has its own modes (cooked, echo, no keypad
  // mode) and whatever was written meanwhile. Leaving the screen and entering it again sets the
  // screen's modes (cbreak, no echo, the full screen, the mouse), then every cell is drawn anew;
  // the keypad mode is switched on here (the library ends it when it leaves and does not turn it
  // on again). After Ctrl-Z the library has done most of this already; once more does no harm.
  // The interrupted read left a failure in the library's queue of input, which goes with what
  // was typed while the process stood (as the library does after Ctrl-Z).
  void takeBackScreen() {
    g_continued = 0;
    flushinp();
    endwin();
    clearok(curscr, TRUE);
    refresh();
    keypad(stdscr, TRUE);
  }

  // The next input within `ms` milliseconds: OK, KEY_CODE_YES or ERR (none).
  int readWithin(int ms, wint_t& ch) {
    timeout(ms);
    int kind = get_wch(&ch);
    timeout(-1);
    return kind;
  }

  // ESC came as a character: either the Esc key, or the start of a sequence that the terminal
  // description does not know. Such a sequence is decoded here or else dropped whole.
  std::optional<KeyEvent> afterEscape() {
    wint_t ch = 0;
    int kind = readWithin(kFirstByteMs, ch);
    if (kind == ERR) return KeyEvent{Key::Escape};
    if (kind == KEY_CODE_YES) {  // Alt and a key the description knows: the key alone
      ungetch(static_cast<int>(ch));
      return std::nullopt;
    }
    if (ch == 27) {  // a second ESC starts its own key
      unget_wch(ch);
      return std::nullopt;
    }
    if (ch > 0x7E) return std::nullopt;  // Alt and a character
    std::string seq(1, static_cast<char>(ch));
    while (!sequenceComplete(seq)) {
      kind = readWithin(kNextByteMs, ch);
      if (kind == ERR) return std::nullopt;
      if (kind == KEY_CODE_YES) {
        ungetch(static_cast<int>(ch));
        return std::nullopt;
      }
      if (ch > 0x7E) return std::nullopt;
      seq += static_cast<char>(ch);
    }
    return decodeSequence(seq);
  }

  std::optional<KeyEvent> fromKeyCode(int k) {
    switch (k) {
      case KEY_UP: return KeyEvent{Key::Up};
      case KEY_DOWN: return KeyEvent{Key::Down};
      case KEY_PPAGE: return KeyEvent{Key::PageUp};
      case KEY_NPAGE: return KeyEvent{Key::PageDown};
      case KEY_HOME: case KEY_FIND: return KeyEvent{Key::Home};
      case KEY_END: case KEY_LL: case KEY_SELECT: return KeyEvent{Key::End};
      // The keypad's corners, as the description names them: what their sequence means (the key
      // with its digit), else the key they bear.
      case KEY_A1: return boundKey(k).value_or(KeyEvent{Key::Home});
      case KEY_C1: return boundKey(k).value_or(KeyEvent{Key::End});
      case KEY_IC: return KeyEvent{Key::Insert};
      case KEY_DC: return KeyEvent{Key::Delete};
      case KEY_LEFT: return KeyEvent{Key::Left};
      case KEY_RIGHT: return KeyEvent{Key::Right};
      case KEY_ENTER: return KeyEvent{Key::Enter};
      case KEY_BACKSPACE: return KeyEvent{Key::Backspace};
      case KEY_RESIZE: return KeyEvent{Key::Resize};
      case KEY_MOUSE: {
        MEVENT m{};
        if (getmouse(&m) != OK) return std::nullopt;
        if (m.bstate & BUTTON1_DOUBLE_CLICKED) return KeyEvent{Key::DoubleClick, 0, 0, m.y, m.x};
        if (m.bstate & (BUTTON1_CLICKED | BUTTON1_RELEASED)) return KeyEvent{Key::Click, 0, 0, m.y, m.x};
        if (m.bstate & BUTTON4_PRESSED) return KeyEvent{Key::WheelUp};
#ifdef BUTTON5_PRESSED
        if (m.bstate & BUTTON5_PRESSED) return KeyEvent{Key::WheelDown};
#endif
        return std::nullopt;
      }
      default:
        if (k >= KEY_F(1) && k <= KEY_F(12)) return KeyEvent{Key::F, 0, k - KEY_F(0)};
        return boundKey(k);
    }
  }

  // A key that the terminal description names beyond the plain ones (shifted function keys, keys
  // with Shift, Ctrl or Alt): the meaning of the sequence it stands for, so that a key means the
  // same whether the description knows its sequence or not (keys.h).
  static std::optional<KeyEvent> boundKey(int k) {
    char* bound = keybound(k, 0);
    if (!bound) return std::nullopt;
    std::optional<KeyEvent> key;
    if (bound[0] == '\033') key = decodeSequence(bound + 1);
    std::free(bound);
    return key;
  }

  static constexpr int kFirstByteMs = 25;  // after the terminal library's own wait for ESC
  static constexpr int kNextByteMs = 100;
  int stop_hook_ = 0;
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<Backend> openCursesBackend(std::string& error) {
  const char* term = std::getenv("TERM");
  if (!term || !*term || std::strcmp(term, "dumb") == 0) {
    error = "kein brauchbares Terminal (TERM ist nicht gesetzt oder \"dumb\")";
    return nullptr;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "kein Terminal an Ein- und Ausgabe (zum Testen TARMIK_SCREEN_SCRIPT setzen)";
    return nullptr;
  }
  if (g_screen) {
    error = "Bildschirm ist schon geöffnet";
    return nullptr;
  }
  useUtf8Locale();
  g_haveShellModes = ::tcgetattr(STDIN_FILENO, &g_shellModes) == 0;
  g_screen = newterm(nullptr, stdout, stdin);
  if (!g_screen) {
    error = std::string("Terminal \"") + term + "\" ist unbekannt";
    return nullptr;
  }
  set_term(g_screen);
  g_open = 1;
  auto backend = std::make_unique<CursesBackend>();
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(50);
  curs_set(0);
  mmask_t mouse = mousemask(BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED | BUTTON4_PRESSED
#ifdef BUTTON5_PRESSED
                                | BUTTON5_PRESSED
#endif
                            ,
                            nullptr);
  mouseinterval(300);
  prepareReset(mouse != 0);
  return backend;
}

}  // namespace platform::screen

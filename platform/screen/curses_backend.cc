// The terminal back end (ncurses, wide characters, UTF-8). The terminal is given back at close,
// at every stop of the run and on the usual terminating signals.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/runtime/stop.h"
#include "platform/screen/backend.h"

namespace platform::screen {

namespace {

SCREEN* g_screen = nullptr;  // at most one terminal screen per process
volatile std::sig_atomic_t g_open = 0;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction g_saved[std::size(kSignals)];

void giveBack() {
  if (g_open) {
    g_open = 0;
    endwin();
  }
}

extern "C" void onSignal(int sig) {
  giveBack();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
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
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
      struct sigaction sa{};
      sa.sa_handler = onSignal;
      sigemptyset(&sa.sa_mask);
      sigaction(kSignals[i], &sa, &g_saved[i]);
    }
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
      wint_t ch = 0;
      int kind = get_wch(&ch);
      if (kind == ERR) return std::nullopt;  // input gone
      if (kind == OK) {
        switch (ch) {
          case L'\n': case L'\r': return KeyEvent{Key::Enter};
          case 27: return KeyEvent{Key::Escape};
          case L'\t': return KeyEvent{Key::Tab};
          case 8: case 127: return KeyEvent{Key::Backspace};
          default:
            if (ch >= 0x20) return KeyEvent{Key::Char, static_cast<char32_t>(ch)};
            continue;
        }
      }
      int k = static_cast<int>(ch);
      switch (k) {
        case KEY_UP: return KeyEvent{Key::Up};
        case KEY_DOWN: return KeyEvent{Key::Down};
        case KEY_PPAGE: return KeyEvent{Key::PageUp};
        case KEY_NPAGE: return KeyEvent{Key::PageDown};
        case KEY_HOME: case KEY_A1: return KeyEvent{Key::Home};
        case KEY_END: case KEY_C1: case KEY_LL: return KeyEvent{Key::End};
        case KEY_LEFT: return KeyEvent{Key::Left};
        case KEY_RIGHT: return KeyEvent{Key::Right};
        case KEY_ENTER: return KeyEvent{Key::Enter};
        case KEY_BACKSPACE: return KeyEvent{Key::Backspace};
        case KEY_RESIZE: return KeyEvent{Key::Resize};
        case KEY_MOUSE: {
          MEVENT m{};
          if (getmouse(&m) != OK) continue;
          if (m.bstate & BUTTON1_DOUBLE_CLICKED) return KeyEvent{Key::DoubleClick, 0, 0, m.y, m.x};
          if (m.bstate & (BUTTON1_CLICKED | BUTTON1_RELEASED))
            return KeyEvent{Key::Click, 0, 0, m.y, m.x};
          if (m.bstate & BUTTON4_PRESSED) return KeyEvent{Key::WheelUp};
#ifdef BUTTON5_PRESSED
          if (m.bstate & BUTTON5_PRESSED) return KeyEvent{Key::WheelDown};
#endif
          continue;
        }
        default:
          if (k >= KEY_F(1) && k <= KEY_F(12)) return KeyEvent{Key::F, 0, k - KEY_F(0)};
          // Shifted function keys arrive as F13 to F24 on most terminals.
          if (k >= KEY_F(13) && k <= KEY_F(24)) return KeyEvent{Key::ShiftF, 0, k - KEY_F(12)};
          continue;
      }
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
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &g_saved[i], nullptr);
  }

 private:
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
  mousemask(BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED | BUTTON4_PRESSED
#ifdef BUTTON5_PRESSED
                | BUTTON5_PRESSED
#endif
            ,
            nullptr);
  mouseinterval(300);
  return backend;
}

}  // namespace platform::screen

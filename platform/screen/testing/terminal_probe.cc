// terminal_probe: a test program that opens the terminal back end, shows one line and ends the
// way its first key says: "t" an exception that nobody catches, "a" an abort, "s" a crash
// signal, anything else a normal close. The terminal tests check that each gives the terminal back.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>

#include "platform/screen/backend.h"

int main(int argc, char**) {
  if (argc > 1) {
    std::cerr << "Aufruf: terminal_probe  (ohne Argumente; ein Prüfprogramm der Terminaltests)" << std::endl;
    return 2;
  }
  std::string error;
  auto backend = platform::screen::openCursesBackend(error);
  if (!backend) {
    std::cerr << error << std::endl;
    return 2;
  }
  platform::screen::Size size = backend->size();
  platform::screen::Canvas c(size.rows, size.cols);
  c.putText(0, 0, "Probe bereit");
  backend->show(c, c.whole());
  auto key = backend->readKey();
  char what = key && key->key == platform::screen::Key::Char ? static_cast<char>(key->ch) : ' ';
  if (what == 't') throw std::runtime_error("Probe-Ausnahme");
  if (what == 'a') std::abort();
  if (what == 's') std::raise(SIGSEGV);
  backend->close();
  return 0;
}

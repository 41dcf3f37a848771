// The start of Qt in our programs: where Qt would end the process with English lines and a core
// dump because it finds no display, the program ends with one German line naming what is missing
// and exit code 1; Qt's notes on its way to a display are held back, and its warning about an
// unset XDG_RUNTIME_DIR (a root shell, su) is never shown.
//
//   platform::windows::qt::QtStart start;   // before the application object
//   QApplication app(argc, argv);           // e.g. "qorctl32: kein X-Server erreichbar (DISPLAY ist nicht gesetzt)"
//   start.done();                           // (or at the end of its scope)
//
// The filter stays for the whole process; Qt's other messages go on to the handler that was
// installed before.
#pragma once

#include <string>

namespace platform::windows::qt {

class QtStart {
 public:
  QtStart();
  ~QtStart() { done(); }
  QtStart(const QtStart&) = delete;
  QtStart& operator=(const QtStart&) = delete;

  // The application object exists: from now on Qt's messages pass (but the runtime folder's).
  void done();
};

// What Qt would need and does not find, as the environment tells it: for each platform Qt tries
// (QT_QPA_PLATFORM, or Wayland in a Wayland session and X), e.g. "kein X-Server erreichbar
// (DISPLAY ist nicht gesetzt)", joined by "; ".
std::string MissingDisplay();

}  // namespace platform::windows::qt

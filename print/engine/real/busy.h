// The wait cursor while the engine works and the user waits: set at construction, restored at the
// end of the scope. Without a GUI application (the engine's tests, a run without windows) nothing
// is set.
//
//   { BusyCursor busy; readTheFile(); }
#pragma once

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace print::engine {

class BusyCursor {
 public:
  BusyCursor() : shown_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    if (shown_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~BusyCursor() {
    if (shown_) QGuiApplication::restoreOverrideCursor();
  }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

  // False without a GUI application.
  bool shown() const { return shown_; }

 private:
  bool shown_;
};

}  // namespace print::engine

// The two back ends of the screen run time: the terminal (ncurses) for a person and the key script
// with a transcript for tests. The screenset draws into a Canvas and asks for keys; a back end
// shows the canvas and hands out keys.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/screen/canvas.h"
#include "platform/screen/keys.h"

namespace platform::screen {

struct Size {
  int rows = 24, cols = 80;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual Size size() const = 0;
  // A new procedure begins: the transcript gets a "=== <title>" line and the next picture.
  virtual void begin(std::string_view title) = 0;
  // Shows `canvas`; `focus` is the part worth a picture in the transcript (a box: just the box).
  virtual void show(const Canvas& canvas, Rect focus) = 0;
  // The next key; nullopt when no key can come any more (script at its end, terminal gone).
  virtual std::optional<KeyEvent> readKey() = 0;
  // The next show() repaints every cell (something else may have written to the terminal).
  virtual void invalidate() {}
  // One line of the transcript (keys and results); the terminal ignores it.
  virtual void note(std::string_view line) = 0;
  // Gives the terminal back (idempotent).
  virtual void close() = 0;
};

// The terminal back end. nullptr and `error` when the terminal cannot be used.
std::unique_ptr<Backend> openCursesBackend(std::string& error);
// The scripted back end: keys from the file `scriptPath`, transcript appended to
// `transcriptPath` (none when empty); `size` the screen size. nullptr and `error` when the
// script cannot be read or holds a word that is no key.
std::unique_ptr<Backend> openScriptBackend(const std::string& scriptPath,
                                           const std::string& transcriptPath, Size size,
                                           std::string& error);

}  // namespace platform::screen

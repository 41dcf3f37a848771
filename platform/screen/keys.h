// Keys as the screenset sees them, from either back end, and their names in key scripts and
// transcripts ("DOWN", "F7", "S-F7", "DCLICK:5", "J").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::screen {

enum class Key {
  Char,  // a plain character in `ch`
  Up, Down, PageUp, PageDown, Home, End, Left, Right,
  Enter, Escape, Tab, Backspace,
  F,          // function key `number` 1..12
  ShiftF,     // shifted function key `number` (7 and 8 mean something)
  Click,      // mouse click on screen cell (row, col); for scripts on list row `number`
  DoubleClick,
  WheelUp, WheelDown,
  Resize,     // the terminal changed its size
};

struct KeyEvent {
  Key key = Key::Char;
  char32_t ch = 0;
  int number = 0;  // function key, or list row of a scripted click (1-based)
  int row = -1;    // screen cell of a mouse event (-1: not a screen position)
  int col = -1;
};

// The name used in scripts and transcripts.
std::string keyName(const KeyEvent& k);
// Parses one script token; nullopt when it is not a key.
std::optional<KeyEvent> parseKeyToken(std::string_view token);

}  // namespace platform::screen

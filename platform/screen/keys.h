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
  Enter, Escape, Tab, Backspace, Insert, Delete,
  F,          // function key `number` 1..12
  ShiftF,     // shifted function key `number` (7 and 8 mean something)
  Click,      // mouse click on screen cell (row, col); for scripts on list row `number`
  DoubleClick,
  WheelUp, WheelDown,
  Resize,     // the terminal changed its size
};

struct KeyEvent {
  Key key = Key::Char;
  // The character; for a key of the keypad that is both a digit and a cursor or editing key
  // (Down and '2'), the digit, for a field that takes digits.
  char32_t ch = 0;
  int number = 0;  // function key, or list row of a scripted click (1-based)
  int row = -1;    // screen cell of a mouse event (-1: not a screen position)
  int col = -1;
};

// Escape sequences that a terminal sends for its keys, decoded whatever its terminal description
// says: the common xterm, VT220, rxvt and Linux console forms, keys with Shift, Ctrl or Alt as the
// plain key. `afterEsc` is what follows ESC.
// sequenceComplete: whether `afterEsc` holds a whole sequence (a lone other byte counts as one:
// ESC and a character is Alt with that character). decodeSequence: the key of a whole sequence,
// nullopt for one that names no key of ours (it is then ignored, never taken as Esc).
bool sequenceComplete(std::string_view afterEsc);
std::optional<KeyEvent> decodeSequence(std::string_view afterEsc);

// The name used in scripts and transcripts.
std::string keyName(const KeyEvent& k);
// Parses one script token; nullopt when it is not a key.
std::optional<KeyEvent> parseKeyToken(std::string_view token);

}  // namespace platform::screen

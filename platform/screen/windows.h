// The windows of the screenset "MPX01": the menu window and the five message boxes. Each is drawn
// into a Canvas and run against a Backend until the user has acted. They work on plain values
// (record text stays code page 850 bytes); the DSGRUN entry moves them from and to the data block.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen/backend.h"
#include "platform/screen/canvas.h"

namespace platform::screen {

// The selection of a list and its first row shown, both 1-based; selection 0 is "none".
struct ListCursor {
  int count = 0, selection = 0, top = 1, height = 1;

  void normalize();  // clamps both and keeps the selection in view
  void move(int delta);
  void page(int direction);  // +1 a page down, -1 up
  void home();
  void end();
  void pick(int row);  // a row chosen with the mouse
};

// Everything the menu window shows; text fields are code page 850 bytes.
struct MenuView {
  std::string titleLine, programLabel, typeField, headerField, clientField, entryText;
  std::string rightField, dateField, boxTitle, lockBanner, statusField, programField;
  std::array<std::string, 9> captions;  // F1 to F9
  std::vector<std::string> rows;        // the list, any number of rows
  int selection = 0, top = 1;
  std::string value = "00000000";       // 4 signed digits (sign in the 4th) and 4 digits
};

// The outcome of a window: the event code, or a failure (no more keys).
struct Outcome {
  bool ok = true;
  int event = 0;
  char answer = ' ';
};

// Draws the menu window for a screen of `size`; `cursor` gives the list height in use.
Canvas drawMenu(const MenuView& view, Size size, ListCursor& cursor, bool editingValue = false,
                int valuePos = 0);

// Runs the menu window until an event: 0 Esc, 1-10 F1-F10, 48 select, 53/54 Shift-F7/F8, 91/92
// F11/F12. Updates view.selection, view.top and view.value. The last picture goes to `shown`.
Outcome runMenu(Backend& backend, MenuView& view, Canvas& shown);

enum class BoxKind { Question, ErrorOk, ErrorRetry, Information, Warning };

// Runs a box over `background` with the 100-character box text (code page 850). The answer:
// Question "J"/"N", ErrorRetry "W"/"C", the others "J".
Outcome runBox(Backend& backend, BoxKind kind, const std::string& boxText, const Canvas& background);

// The value field as shown: "+0012 0034" (sign, four digits, blank, four digits).
std::string showValue(const std::string& value);

}  // namespace platform::screen

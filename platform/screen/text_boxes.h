// The text boxes of the screenset "MPX01": the menu window and the five message boxes. Each is drawn
// into a Canvas and run against a Backend until the user has acted. They work on plain values
// (record text stays code page 850 bytes); the DSGRUN entry moves them from and to the data block.
#pragma once

#include <array>
#include <functional>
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

// The smallest screen the windows are drawn on: 80 columns hold the header row (client, type, the
// 40-character header and the date side by side) and a box's 70-character message on one line;
// 12 rows hold the four header rows, the list frame with three rows, the status row and the key
// bar. On a smaller screen the windows show kTooSmallText alone (drawTooSmall, wrapped where the
// screen is narrower than the text) and wait until the terminal has been made large enough.
inline constexpr Size kMinimumSize{12, 80};
inline constexpr const char* kTooSmallText = "Fenster zu klein - mindestens 80 x 12";
bool fitsWindows(Size size);
Canvas drawTooSmall(Size size);
// Shows kTooSmallText while the screen is smaller than kMinimumSize, ignoring keys, until it is
// large enough (true) or no key can come any more (false).
bool waitForRoom(Backend& backend);

// Draws the menu window for a screen of `size`; `cursor` gives the list height in use.
Canvas drawMenu(const MenuView& view, Size size, ListCursor& cursor, bool editingValue = false,
                int valuePos = 0);

// Runs the menu window until an event: 0 Esc, 1-10 F1-F10, 48 select, 53/54 Shift-F7/F8, 91/92
// F11/F12. Updates view.selection, view.top and view.value. The last picture goes to `shown`.
Outcome runMenu(Backend& backend, MenuView& view, Canvas& shown);

enum class BoxKind { Question, ErrorOk, ErrorRetry, Information, Warning };

// Runs a box with the 100-character box text (code page 850) over what `background` draws for
// the screen's size (drawn again when the size changes). The answer: Question "J"/"N",
// ErrorRetry "W"/"C", the others "J".
Outcome runBox(Backend& backend, BoxKind kind, const std::string& boxText,
               const std::function<Canvas(Size)>& background);

// The message of a box (bytes 0-69 of the box text) cut into lines of at most `width` (at least
// one) characters, at blanks where it can.
std::vector<std::string> wrapMessage(const std::string& message, int width);
// The detail line of a box from bytes 70-99 of the box text: the file id (or program name), the
// operation and the status, each separated by one blank, blank parts left out; a handler status
// ("9" and a binary byte) reads "9/068".
std::string boxDetails(const std::string& boxText);

// The value field as shown: "+0012 0034" (sign, four digits, blank, four digits).
std::string showValue(const std::string& value);

}  // namespace platform::screen

// The screen run time DSGRUN and its one screenset "MPX01".
//
// DSGRUN(control, data) is called by name with the two blocks of records/screen_blocks.h:
//   - DialogCommand "N" and a blank DialogProcedure: the start call; opens the screenset named in
//     ScreensetName ("MPX01"; block constant 76, version constant 2) and the screen.
//   - DialogProcedure holding a name: runs that procedure on the data block and returns when the
//     user has acted: "NEUSTART" (the menu window), the boxes "BOX-FRAGE", "BOX-FEHLER-OK",
//     "BOX-FEHLER-RC", "BOX-INFO", "BOX-WARNUNG", "MAUS-WARTEN" (returns at once) and
//     "SETZEN-DESKTOP-WINDOW" (redraws the desktop, returns at once). It leaves the event in
//     ScreenEvent, a box's answer in BoxAnswer ("J"/"N" after BOX-FRAGE, "W" wait or "C" cancel
//     after BOX-FEHLER-RC, "J" after the other boxes) and the user's changes in MenuValueField,
//     MenuListSelection and MenuListTop.
//   - DialogCommand "Q": the end call; closes the screenset and gives the terminal back.
//   - A box asked for before the start call is a failure (kDialogErrorNotStarted), unless
//     DialogCommand is "W" (records::kDialogCommandWhenStarted): then the box is kept, the call
//     returns 0 at once, and the next start call shows it right after the screen has opened (its
//     answer goes nowhere). Kept boxes that never get a screen (the start fails, the run stops
//     first) are told on standard error.
// The data block is in the layout of the shell's build that the executable registered DSGRUN for
// (registerDsgrun): each build's screenset is made for its own data block.
// The start call puts the screen's columns and rows into WindowValues (two 4-byte numbers).
// A failure leaves DialogError non-zero (records::kDialogError...) with two details in the control
// block, shows one clear line on standard error and returns the error number; success returns 0.
//
// Events (records::screen_event): 0 Esc, 1-10 F1-F10, 48 select (Enter or a double click on a
// row), 53/54 Shift-F7/F8, 91/92 F11/F12. In the menu window the arrows, PgUp/PgDn, Home/End (and the mouse wheel) move the
// selection and keep it in view; Tab moves into the value field and back (digits, '-' for the
// sign, Backspace). Boxes: question J/N (Enter = the button in focus, Esc = N, Left/Right move the
// focus); retry box W or Enter = wait, A or Esc = cancel; the other boxes Enter or Esc.
//
// Back ends (chosen at the start call):
//   - ncurses, for a person at a terminal (UTF-8 output; code page 850 shown as UTF-8, control
//     bytes as a visible placeholder). The terminal is put back at the end call, at every stop of
//     the run (platform/runtime/stop.h), on every signal whose default action ends the process
//     (unless it was ignored from the start), and when an exception escapes; after Ctrl-Z and
//     `fg` the screen and the keypad mode come back. Keys with Ctrl, Alt or Shift mean what
//     keys.h decodes from their sequence, whatever TERM names. Below 80 x 12 the windows show
//     only that the terminal is too small and wait until it is large enough (text_boxes.h).
//     A missing or dumb
//     TERM, or no terminal on standard input/output, is a failure (kDialogErrorNoTerminal).
//   - scripted, for tests, when the setting TARMIK_SCREEN_SCRIPT names a key script. Keys come
//     from the script; every screen and box is written to the transcript file named by
//     TARMIK_SCREEN_TRANSCRIPT (appended; no transcript when unset). TARMIK_SCREEN_SIZE=COLSxROWS
//     sets the screen size (default 80x24). A key wanted after the end of the script is a failure
//     (kDialogErrorScript), so a script that runs short never hangs a test.
//
// Script format: keys separated by blanks or line ends; "#" starts a comment up to the line end.
//   UP DOWN PGUP PGDN HOME END LEFT RIGHT ENTER ESC TAB BACKSPACE INS DEL
//   F1 ... F12  S-F7 S-F8          function keys
//   CLICK:n  DCLICK:n              a click / double click on list row n (1-based)
//   SHOT                           writes a picture of the current screen to the transcript
//   any single character           that key (J N W A digits - ...); "SPACE" is a blank
//
// Transcript format (UTF-8 text; each part starts with a "===" line):
//   === START MPX01 80x24
//   === NEUSTART                    then the picture of the window, each line prefixed "| ",
//                                   trailing blanks cut; the selected row is marked ">", the
//                                   list frame ends in "selected/count", the value shows as
//                                   "Wert +0012 0034"
//   key DOWN -> sel 0002 top 0001   one line per key in the menu window (with "value +0012 0034"
//                                   while the value field is edited)
//   === SHOT                        a picture on request
//   === BOX-FRAGE                   then the picture of the box only: its title (Frage, Fehler,
//                                   Information, Warnung), BoxText bytes 0-69, then bytes 70-99
//                                   as they stand (a status "9" + byte as "9/068"), the buttons
//                                   with the one in focus as "> Ja <"
//   key J
//   --> event 48 answer J sel 0002 top 0001 value 00000000
//                                   the result of every procedure (menu and boxes)
//   === SETZEN-DESKTOP-WINDOW / === MAUS-WARTEN
//   === END
//   === FAILURE <error> <detail1> <detail2> <text>
#pragma once

#include <cstdint>

#include "records/screen_blocks.h"

namespace platform::screen {

// The entry as a program called by name: params[0] the control block, params[1] the data block in
// the layout of tarmik's shell (records::kShellDataLayout).
extern "C" int DSGRUN(int count, std::uint8_t** params);

// The same, typed, for a data block of `layout`.
int dsgrun(std::uint8_t* control, std::uint8_t* data, const records::DialogDataLayout& layout);

// Makes "DSGRUN" a program linked into the executable (platform/runtime/call.h), for data blocks
// of `layout` (records::kShellDataLayout or records::kGravilDataLayout): the executable names the
// data block of its build once, at its start, as a build of the shell brings the screenset made
// for its own data block. A later call replaces the earlier one.
void registerDsgrun(const records::DialogDataLayout& layout);

namespace testing {
// Ends an open screenset without a call (the back end closed, no transcript line), for tests
// that run several start calls in one process.
void reset();
}  // namespace testing

}  // namespace platform::screen

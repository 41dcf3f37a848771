// mpx01demo: tries the screenset "MPX01" by hand (and drives the terminal test).
//
//   mpx01demo [--rows N]
//
// Shows a menu window of N rows (default 40) through DSGRUN with the shell's data block. Enter
// (or a double click) shows the chosen row in an information box; Esc asks whether to leave
// (J ends); F2 shows a warning, F3 the retry box of a locked file, F4 the error box of a program
// that cannot be loaded, F5 resets the desktop. Every other key event is shown in the status
// field. With N above 99 the list is longer than the data block holds: the demo then shows it
// through the screenset's window directly, on the same back end.
// TARMIK_SCREEN_SCRIPT / TARMIK_SCREEN_TRANSCRIPT select the scripted back end as for DSGRUN.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/call.h"
#include "platform/runtime/stop.h"
#include "platform/screen/backend.h"
#include "platform/screen/dsgrun.h"
#include "platform/screen/text_boxes.h"
#include "records/cp850.h"
#include "records/field.h"
#include "records/screen_blocks.h"

namespace {

using namespace platform;
using records::DialogControlLayout;
const records::DialogDataLayout& L = records::kShellDataLayout;

std::string rowText(int i) {
  static const char* words[] = {"Mitglieder", "Beiträge", "Größen", "Übungsleiter", "Säle",
                                "Prüfungen", "Grüße", "Zuschüsse"};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%03d %s", i, words[(i - 1) % 8]);
  std::string t = records::toCp850(buf);
  if (i == 7) t += " \x1B[31m";  // a stray control sequence: shown harmlessly
  return t;
}

struct Blocks {
  records::DialogControlBlock control;
  std::vector<std::uint8_t> data = std::vector<std::uint8_t>(L.kSize, ' ');

  int call() {
    auto r = runtime::callProgram("DSGRUN", {control.data(), data.data()}, runtime::NotFound::Stop);
    records::fill(control, DialogControlLayout::DialogProcedure, ' ');
    if (records::binaryBE(control, DialogControlLayout::DialogError) != 0) runtime::stopRun(r.returnCode);
    return data[L.ScreenEvent.offset];
  }
  int run(const char* procedure, const std::string& boxText = "") {
    records::setText(control, DialogControlLayout::DialogProcedure, procedure);
    records::setText(data, L.BoxText, boxText);
    return call();
  }
  void status(const std::string& utf8) { records::setText(data, L.MenuStatusField, records::toCp850(utf8)); }
};

// The control block and the data block as the shell fills them before its first call.
void fillBlocks(Blocks& b, int rows) {
  records::fill(b.control, {0, 20}, 0);
  records::setBinaryBE(b.control, DialogControlLayout::BlockConstant, 76);
  records::setBinaryBE(b.control, DialogControlLayout::VersionConstant, 2);
  records::setText(b.control, DialogControlLayout::ScreensetName, "MPX01");
  records::setText(b.control, DialogControlLayout::DialogCommand, "N");
  records::setText(b.control, DialogControlLayout::DialogProcedure, "");
  auto& d = b.data;
  records::setText(d, L.TitleLine, "TARMIK 000 - 034 - 13.12.2022");
  records::setText(d, L.ProgramLabel, "PX01 - 013");
  records::setText(d, L.ProgramField, "PX01 ");
  records::setText(d, L.TypeField, "TARMIK");
  records::setText(d, L.HeaderField, records::toCp850("Sportverein Grün-Weiß Müllheim"));
  records::setText(d, L.ClientField, "001");
  records::setText(d, L.EntryTextField, records::toCp850("M e n ü"));
  records::setText(d, L.RightField, "J");
  records::setText(d, L.DateField, "17.12.26");
  records::setText(d, L.BoxTitle, "A n w e n d u n g e n");
  records::setText(d, L.MenuValueField, "00000000");
  const char* captions[] = {"", " Info ", "Sperre", "Rechn.", "Desktp", "Kalend", "", "", "Hilfe"};
  for (std::size_t k = 1; k <= 9; ++k) records::setText(d, L.fkeyCaption(k), captions[k - 1]);
  for (int i = 1; i <= rows; ++i) records::setText(d, L.menuListText(static_cast<std::size_t>(i)), rowText(i));
  records::setDigits(d, L.MenuListCount, static_cast<std::uint64_t>(rows));
  records::setDigits(d, L.MenuListSelection, 1);
  records::setDigits(d, L.MenuListTop, 1);
}

// A box with `text` (the message, padded to its 70 bytes) followed by `details` (file id, operation,
// status).
std::string boxText(const std::string& text, const std::string& details) {
  std::string t = text;
  t.resize(records::BoxTextLayout::MessageLine.length, ' ');
  return t + details;
}

// What the demo does with one event of the menu window; false when the user leaves.
bool answerEvent(Blocks& b, int event) {
  auto& d = b.data;
  int sel = static_cast<int>(records::digits(d, L.MenuListSelection).value_or(0));
  switch (event) {
    case 0:
      b.run("BOX-FRAGE", records::toCp850("Wollen Sie das System verlassen?"));
      if (d[L.BoxAnswer.offset] == 'J') return false;
      b.status("weiter");
      break;
    case 48: {
      std::string text = sel > 0 ? records::trimmedText(d, L.menuListText(static_cast<std::size_t>(sel))) : "";
      b.run("BOX-INFO", records::toCp850("Gewählt: ") + text);
      b.status("Auswahl " + std::to_string(sel));
      break;
    }
    case 2: {
      std::string t = records::toCp850("Sie sind nicht berechtigt!");
      t.resize(records::BoxTextLayout::MessageStatus.offset, ' ');
      b.run("BOX-WARNUNG", t + "23");
      b.status("Warnung gezeigt");
      break;
    }
    case 3:
      b.run("BOX-FEHLER-RC",
            boxText(records::toCp850("Datei zur Zeit gesperrt - bitte warten!"), "FX01 OPEN9" + std::string(1, 68)));
      b.status(d[L.BoxAnswer.offset] == 'C' ? "abgebrochen" : "warten");
      break;
    case 4:
      b.run("BOX-FEHLER-OK", boxText("Programm kann nicht geladen werden. - ENTER", "PX99 "));
      b.status("Fehler bestätigt");
      break;
    case 5:
      b.run("SETZEN-DESKTOP-WINDOW");
      b.status("Desktop neu");
      break;
    default: b.status("Ereignis " + std::to_string(event));
  }
  return true;
}

int dataBlockDemo(int rows) {
  Blocks b;
  fillBlocks(b, rows);
  b.call();  // start
  while (answerEvent(b, b.run("NEUSTART"))) {
  }
  records::setText(b.control, DialogControlLayout::DialogCommand, "Q");
  b.call();
  auto& d = b.data;
  std::cout << "Ende: Auswahl " << records::text(d, L.MenuListSelection) << " oben "
            << records::text(d, L.MenuListTop) << " Wert " << records::text(d, L.MenuValueField)
            << std::endl;
  return 0;
}

int longListDemo(int rows) {
  std::string error;
  std::unique_ptr<screen::Backend> backend;
  if (const char* script = std::getenv("TARMIK_SCREEN_SCRIPT"); script && *script) {
    const char* transcript = std::getenv("TARMIK_SCREEN_TRANSCRIPT");
    backend = screen::openScriptBackend(script, transcript ? transcript : "", {24, 80}, error);
  } else {
    backend = screen::openCursesBackend(error);
  }
  if (!backend) {
    std::cerr << "mpx01demo: " << error << std::endl;
    return 2;
  }
  screen::MenuView v;
  v.titleLine = "TARMIK 000 - Liste";
  v.boxTitle = records::toCp850("Lange Liste (Esc beendet)");
  for (int i = 1; i <= rows; ++i) v.rows.push_back(rowText(i));
  v.selection = 1;
  backend->begin("LISTE");
  screen::Canvas shown(1, 1);
  for (;;) {
    auto o = screen::runMenu(*backend, v, shown);
    if (!o.ok || o.event == 0) break;
  }
  backend->close();
  std::cout << "Ende: Auswahl " << v.selection << " oben " << v.top << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int rows = 40;
  for (int i = 1; i < argc; ++i) {
    std::string_view n = i + 1 < argc ? argv[i + 1] : "";
    if (std::strcmp(argv[i], "--rows") == 0 && !n.empty() && n.size() <= 4 &&
        n.find_first_not_of("0123456789") == std::string_view::npos) {
      rows = std::atoi(argv[++i]);
    } else {
      std::cerr << "Aufruf: mpx01demo [--rows N]" << std::endl;
      return 2;
    }
  }
  screen::registerDsgrun(L);
  return rows > 99 ? longListDemo(rows) : dataBlockDemo(rows);
}

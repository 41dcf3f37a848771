// The DSGRUN entry: reads the control block, opens and closes the screenset, and runs its
// procedures on the data block through the text boxes of text_boxes.h.
#include "platform/screen/dsgrun.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/call.h"
#include "platform/runtime/stop.h"
#include "platform/screen/backend.h"
#include "platform/screen/text_boxes.h"
#include "records/text.h"

namespace platform::screen {

namespace {

using records::DialogControlLayout;
using records::DialogDataLayout;

// A box that a program asked for before the screenset was started, to be shown once it starts.
struct KeptBox {
  std::string procedure;
  std::string text;  // the box text, code page 850
};

struct Screenset {
  std::unique_ptr<Backend> backend;
  std::optional<MenuView> menu;  // the menu window last shown: drawn again behind the boxes
  std::vector<KeptBox> kept;
  int keptHook = 0;  // tells the kept boxes on the console when the run stops without a screen
};

Screenset& screenset() {
  static Screenset s;
  return s;
}

// The desktop for a screen of `size`: the last menu window, drawn anew for that size.
Canvas desktop(Size size) {
  Screenset& s = screenset();
  if (!fitsWindows(size)) return drawTooSmall(size);
  if (!s.menu) return Canvas(size.rows, size.cols);
  ListCursor cursor{static_cast<int>(s.menu->rows.size()), s.menu->selection, s.menu->top, 1};
  return drawMenu(*s.menu, size, cursor);
}

// A field's bytes as they stand.
std::string fieldText(records::ConstBytes block, records::Field f) { return std::string(records::text(block, f)); }

// A field of digits; -1 when it holds anything else.
int digitsOf(records::ConstBytes block, records::Field f) {
  return static_cast<int>(records::digits(block, f).value_or(-1));
}

void closeScreen() {
  Screenset& s = screenset();
  if (s.backend) s.backend->close();
  s.backend.reset();
  s.menu.reset();
}

std::string printableText(const std::string& cp850) {
  return records::printable(
      records::ConstBytes(reinterpret_cast<const std::uint8_t*>(cp850.data()), cp850.size()));
}

// Kept boxes that will not be shown go to the console, so that no message is lost.
void tellKeptBoxes() {
  Screenset& s = screenset();
  for (const KeptBox& k : s.kept) std::cerr << "Bildschirm MPX01: Meldung: " << printableText(k.text) << std::endl;
  s.kept.clear();
  if (s.keptHook) runtime::removeAtStop(s.keptHook);
  s.keptHook = 0;
}

void keepBox(const std::string& procedure, const std::string& text) {
  Screenset& s = screenset();
  s.kept.push_back({procedure, text});
  if (!s.keptHook) s.keptHook = runtime::atStop([] { tellKeptBoxes(); });
}

// Sets DialogError and the details, gives the terminal back and says what failed in one line.
int fail(records::Bytes control, unsigned error, unsigned detail1, unsigned detail2,
         const std::string& text) {
  Screenset& s = screenset();
  if (s.backend) {
    s.backend->note("=== FAILURE " + std::to_string(error) + " " + std::to_string(detail1) + " " +
                    std::to_string(detail2) + " " + text);
  }
  closeScreen();
  records::setBinaryBE(control, DialogControlLayout::DialogError, error);
  records::setBinaryBE(control, DialogControlLayout::ErrorDetail1, detail1);
  records::setBinaryBE(control, DialogControlLayout::ErrorDetail2, detail2);
  std::cerr << "Bildschirm MPX01: " << text << std::endl;
  tellKeptBoxes();
  return static_cast<int>(error);
}

// The failure when the keys ran out (`detail`: 2 a menu, 3 a box): the script ended, or the
// terminal gives no more input.
int failLostInput(records::Bytes control, unsigned detail) {
  bool scripted = std::getenv("TARMIK_SCREEN_SCRIPT") != nullptr;
  return fail(control, scripted ? records::kDialogErrorScript : records::kDialogErrorNoTerminal, detail, 0,
              scripted ? "Tastenskript ist zu Ende" : "keine Eingabe mehr vom Terminal");
}

std::optional<BoxKind> boxKind(const std::string& name) {
  if (name == "BOX-FRAGE") return BoxKind::Question;
  if (name == "BOX-FEHLER-OK") return BoxKind::ErrorOk;
  if (name == "BOX-FEHLER-RC") return BoxKind::ErrorRetry;
  if (name == "BOX-INFO") return BoxKind::Information;
  if (name == "BOX-WARNUNG") return BoxKind::Warning;
  return std::nullopt;
}

Size scriptedSize() {
  Size size;
  if (const char* s = std::getenv("TARMIK_SCREEN_SIZE")) {
    int c = 0, r = 0;
    if (std::sscanf(s, "%dx%d", &c, &r) == 2 && c >= 40 && r >= 12 && c <= 500 && r <= 300)
      size = {r, c};
  }
  return size;
}

int start(records::Bytes control, records::Bytes data, const DialogDataLayout& L) {
  Screenset& s = screenset();
  if (records::binaryBE(control, DialogControlLayout::BlockConstant) != 76 ||
      records::binaryBE(control, DialogControlLayout::VersionConstant) != 2)
    return fail(control, records::kDialogErrorBadControl, 1, 0,
                "Steuerblock ungültig (Konstanten 76 und 2 fehlen)");
  std::string name =
      records::trimRight(fieldText(control, DialogControlLayout::ScreensetName), records::kBlankOrNul);
  if (name != "MPX01")
    return fail(control, records::kDialogErrorBadControl, 2, 0,
                "Maskensatz \"" + name + "\" ist nicht vorhanden");
  if (!s.backend) {  // a second start call goes on with the open screenset
    std::string error;
    const char* script = std::getenv("TARMIK_SCREEN_SCRIPT");
    if (script && *script) {
      const char* transcript = std::getenv("TARMIK_SCREEN_TRANSCRIPT");
      s.backend = openScriptBackend(script, transcript ? transcript : "", scriptedSize(), error);
      if (!s.backend) return fail(control, records::kDialogErrorScript, 1, 0, error);
    } else {
      s.backend = openCursesBackend(error);
      if (!s.backend) return fail(control, records::kDialogErrorNoTerminal, 1, 0, error);
    }
  }
  Size size = s.backend->size();
  s.backend->begin("START MPX01 " + std::to_string(size.cols) + "x" + std::to_string(size.rows));
  records::setBinaryBE(data, {L.WindowValues.offset, 4}, static_cast<std::uint64_t>(size.cols));
  records::setBinaryBE(data, {L.WindowValues.offset + 4, 4}, static_cast<std::uint64_t>(size.rows));
  s.backend->show(desktop(size), {0, 0, 0, 0});
  // The boxes that waited for the screen; their answers have nobody to go to.
  while (!s.kept.empty()) {
    KeptBox k = s.kept.front();
    s.kept.erase(s.kept.begin());
    Backend& b = *s.backend;
    b.begin(k.procedure);
    Outcome o = runBox(b, *boxKind(k.procedure), k.text, desktop);
    if (!o.ok) return failLostInput(control, 3);
    b.note("--> event " + std::to_string(o.event) + " answer " + std::string(1, o.answer));
    b.show(desktop(b.size()), {0, 0, 0, 0});
  }
  tellKeptBoxes();  // none left: only drops the hook
  return 0;
}

MenuView menuView(records::ConstBytes d, const DialogDataLayout& L) {
  MenuView v;
  v.titleLine = fieldText(d, L.TitleLine);
  v.programLabel = fieldText(d, L.ProgramLabel);
  v.typeField = fieldText(d, L.TypeField);
  v.headerField = fieldText(d, L.HeaderField);
  v.clientField = fieldText(d, L.ClientField);
  v.entryText = fieldText(d, L.EntryTextField);
  v.rightField = fieldText(d, L.RightField);
  v.dateField = fieldText(d, L.DateField);
  v.boxTitle = fieldText(d, L.BoxTitle);
  v.lockBanner = fieldText(d, L.LockBannerField);
  v.statusField = fieldText(d, L.MenuStatusField);
  v.programField = fieldText(d, L.ProgramField);
  for (std::size_t k = 1; k <= 9; ++k) v.captions[k - 1] = fieldText(d, L.fkeyCaption(k));
  // The list holds at most its 99 texts; a count beyond them, or one that is not a number, is
  // cut to what the field holds.
  int count = digitsOf(d, L.MenuListCount);
  count = std::clamp(count, 0, static_cast<int>(DialogDataLayout::kListRows));
  for (int i = 1; i <= count; ++i) v.rows.push_back(fieldText(d, L.menuListText(static_cast<std::size_t>(i))));
  v.selection = std::max(0, digitsOf(d, L.MenuListSelection));
  v.top = std::max(1, digitsOf(d, L.MenuListTop));
  v.value = fieldText(d, L.MenuValueField);
  return v;
}

std::string resultLine(int event, records::ConstBytes d, const DialogDataLayout& L) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "--> event %d answer %c sel %s top %s value %s", event,
                d[L.BoxAnswer.offset], fieldText(d, L.MenuListSelection).c_str(),
                fieldText(d, L.MenuListTop).c_str(), fieldText(d, L.MenuValueField).c_str());
  return buf;
}

int procedure(records::Bytes control, records::Bytes d, const DialogDataLayout& L, const std::string& name,
              char command) {
  Screenset& s = screenset();
  auto kind = boxKind(name);
  if (!s.backend && kind && command == records::kDialogCommandWhenStarted) {
    keepBox(name, fieldText(d, L.BoxText));
    return 0;
  }
  if (!s.backend) {
    std::string what = "Maskensatz ist nicht gestartet, \"" + name + "\" kann nicht gezeigt werden";
    if (kind) {
      std::string text = records::trimRight(fieldText(d, L.BoxText), records::kBlankOrNul);
      what += "; Meldung: " + records::printable(records::ConstBytes(
                                   reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    return fail(control, records::kDialogErrorNotStarted, 0, 0, what);
  }
  Backend& b = *s.backend;
  if (name == "NEUSTART") {
    b.begin(name);
    MenuView v = menuView(d, L);
    Canvas shown(1, 1);
    Outcome o = runMenu(b, v, shown);
    s.menu = v;
    if (!o.ok) return failLostInput(control, 2);
    records::setDigits(d, L.MenuListSelection, static_cast<std::uint64_t>(v.selection));
    records::setDigits(d, L.MenuListTop, static_cast<std::uint64_t>(v.top));
    records::setText(d, L.MenuValueField, v.value);
    records::setBinaryBE(d, L.EventField, static_cast<std::uint64_t>(o.event));
    b.note(resultLine(o.event, d, L));
    return 0;
  }
  if (kind) {
    b.begin(name);
    Outcome o = runBox(b, *kind, fieldText(d, L.BoxText), desktop);
    if (!o.ok) return failLostInput(control, 3);
    d[L.BoxAnswer.offset] = static_cast<std::uint8_t>(o.answer);
    records::setBinaryBE(d, L.EventField, static_cast<std::uint64_t>(o.event));
    b.note(resultLine(o.event, d, L));
    b.show(desktop(b.size()), {0, 0, 0, 0});  // the box is gone
    return 0;
  }
  if (name == "SETZEN-DESKTOP-WINDOW" || name == "MAUS-WARTEN") {
    b.begin(name);
    if (name == "SETZEN-DESKTOP-WINDOW") {
      b.invalidate();  // a program that ran meanwhile may have written over the screen
      b.show(desktop(b.size()), {0, 0, 0, 0});
    }
    return 0;
  }
  return fail(control, records::kDialogErrorNoProcedure, 0, 0,
              "Prozedur \"" + records::printable(records::ConstBytes(
                                  reinterpret_cast<const std::uint8_t*>(name.data()), name.size())) +
                  "\" gibt es im Maskensatz nicht");
}

}  // namespace

int dsgrun(std::uint8_t* controlBlock, std::uint8_t* dataBlock, const DialogDataLayout& layout) {
  records::Bytes control(controlBlock, DialogControlLayout::kSize);
  records::Bytes data(dataBlock, layout.kSize);
  records::setBinaryBE(control, DialogControlLayout::DialogError, 0);
  records::setBinaryBE(control, DialogControlLayout::ErrorDetail1, 0);
  records::setBinaryBE(control, DialogControlLayout::ErrorDetail2, 0);
  char command = static_cast<char>(control[DialogControlLayout::DialogCommand.offset]);
  std::string name =
      records::trimRight(fieldText(control, DialogControlLayout::DialogProcedure), records::kBlankOrNul);
  if (command == 'Q') {
    Screenset& s = screenset();
    if (s.backend) s.backend->begin("END");
    closeScreen();
    return 0;
  }
  if (name.empty()) {
    if (command == 'N') return start(control, data, layout);
    return fail(control, records::kDialogErrorBadCommand, static_cast<unsigned char>(command), 0,
                "unbekannter Befehl im Steuerblock");
  }
  return procedure(control, data, layout, name, command);
}

namespace {

// The entry called by name for data blocks of `Layout`.
template <const DialogDataLayout& Layout>
int dsgrunFor(int count, std::uint8_t** params) {
  if (count < 2 || !params || !params[0] || !params[1]) {
    std::cerr << "Bildschirm MPX01: Steuer- und Datenblock fehlen" << std::endl;
    return records::kDialogErrorBadControl;
  }
  return dsgrun(params[0], params[1], Layout);
}

}  // namespace

extern "C" int DSGRUN(int count, std::uint8_t** params) { return dsgrunFor<records::kShellDataLayout>(count, params); }

void registerDsgrun(const DialogDataLayout& layout) {
  runtime::registerLinkedProgram("DSGRUN", &layout == &records::kGravilDataLayout
                                               ? dsgrunFor<records::kGravilDataLayout>
                                               : dsgrunFor<records::kShellDataLayout>);
}

namespace testing {
void reset() {
  closeScreen();
  Screenset& s = screenset();
  s.kept.clear();
  if (s.keptHook) runtime::removeAtStop(s.keptHook);
  s.keptHook = 0;
}
}  // namespace testing

}  // namespace platform::screen

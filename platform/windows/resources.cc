/*
 * Reads a resource file into a ResourceData: a header line "KZRES 1", then one statement per line
 * for strings, menus, accelerator tables, dialogs, icons and bitmaps. ReadResourceFile reads the
 * bytes and the folder beside them, ParseResources hands them to a Parser that tokenizes each line
 * and sends it to the handler of the block that is open. LoadResourceLibrary keeps each parsed
 * file in a process-wide registry under a small numeric handle, and AfxSetResourceHandle picks
 * which of them is current. LoadString, LoadMenu, LoadAccelerators, FindDialogTemplate, LoadIcon
 * and BitmapFile all look in that current module.
 */
#include "platform/windows/resources.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "platform/door/io.h"
#include "platform/windows/wnd.h"
#include "records/text.h"

namespace platform::windows {

namespace {

// Checked twice: by the read in ReadResourceFile and again by parseAll for text handed straight to
// ParseResources.
constexpr std::size_t kMaxFileSize = 8 * 1024 * 1024;
// menus_ holds the root menu plus one entry per open popup, and a popup is refused once it holds
// 8, so a menu takes at most 7 popup levels below its root.
constexpr int kMaxMenuDepth = 8;

using Token = records::Word;

// One Parser is made per parse and used for a single run(); its fields carry the state from one
// line to the next.
class Parser {
 public:
  Parser(std::string_view text, std::string name, std::string folder)
      : text_(text), name_(std::move(name)), folder_(std::move(folder)) {}

  // data_ is a plain pointer into the shared ResourceData that the statement handlers fill; on
  // failure only the error is returned and the partly filled data is dropped with the shared
  // pointer.
  ResourceParse run() {
    ResourceParse r;
    auto data = std::make_shared<ResourceData>();
    data->folder = folder_;
    data_ = data.get();
    if (!parseAll()) {
      r.error = error_;
      return r;
    }
    r.ok = true;
    r.data = std::move(data);
    return r;
  }

 private:
  bool fail(const std::string& message) {
    error_ = name_ + ":" + std::to_string(line_) + ": " + message;
    return false;
  }

  // The escapes of a quoted text: \" \\ \n \t and \x with two hex digits (not 00).
  static std::size_t escape(std::string_view rest, std::string& out, std::string& error) {
    // rest begins just after the backslash; the result is how many of its characters were used (1
    // for a one-letter escape, 3 for x and two digits), and 0 means an error, with its text in
    // error.
    switch (rest[0]) {
      case '"': out.push_back('"'); return 1;
      case '\\': out.push_back('\\'); return 1;
      case 'n': out.push_back('\n'); return 1;
      case 't': out.push_back('\t'); return 1;
      case 'x': {
        // substr takes at most two characters, so a \x near the end of the line gives a shorter
        // input, which the size check rejects.
        auto byte = records::hexBytes(rest.substr(1, 2));
        if (!byte || byte->size() != 1) {
          error = "\\x braucht zwei Hexadezimalziffern";
          return 0;
        }
        int v = byte->front();
        if (v == 0) {
          error = "\\x00 ist in Texten nicht erlaubt";
          return 0;
        }
        out.push_back(static_cast<char>(v));
        return 3;
      }
      default: error = std::string("unbekannte Escape-Folge \\") + rest[0]; return 0;
    }
  }

  bool tokenize(std::string_view line, std::vector<Token>* out) {
    static const records::WordRules rules{" \t\r", true, false, &Parser::escape};
    std::string error;
    switch (records::splitWords(line, rules, *out, &error)) {
      case records::WordError::None: return true;
      case records::WordError::LoneBackslash: return fail("Text endet mit einem einzelnen \\");
      case records::WordError::BadEscape: return fail(error);
      case records::WordError::Unclosed:
      // Both of these mean a quote that is not properly closed, and share the message below.
      case records::WordError::NoBlankAfterQuote: break;
    }
    return fail("Text ohne schlie\xC3\x9F" "endes Anf\xC3\xBChrungszeichen");
  }

  // Reads decimal, or hex after 0x/0X: "0x1F" gives 1*16+15 = 31. "0x" alone has no third
  // character, stays decimal and fails on the x; a sign is never a digit, so negative numbers are
  // rejected. At most 9 digits after the prefix bound the value before the range check.
  bool number(const Token& t, long min, long max, const char* what, long* out) {
    if (t.quoted || t.text.empty()) return fail(std::string(what) + ": Zahl erwartet");
    const std::string& s = t.text;
    int base = 10;
    std::size_t start = 0;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      base = 16;
      start = 2;
    }
    if (s.size() - start > 9) return fail(std::string(what) + ": Zahl zu gro\xC3\x9F: " + s);
    long v = 0;
    for (std::size_t i = start; i < s.size(); ++i) {
      char c = s[i];
      int d = (c >= '0' && c <= '9') ? c - '0'
              : (base == 16 && c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (base == 16 && c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                       : -1;
      if (d < 0) return fail(std::string(what) + ": keine Zahl: " + s);
      v = v * base + d;
    }
    if (v < min || v > max)
      return fail(std::string(what) + " " + s + " liegt nicht in " + std::to_string(min) + ".." + std::to_string(max));
    *out = v;
    return true;
  }

  // Resource ids run from 1 to 65535.
  bool id(const Token& t, const char* what, UINT* out) {
    long v = 0;
    if (!number(t, 1, 65535, what, &v)) return false;
    *out = static_cast<UINT>(v);
    return true;
  }

  // Only a quoted token is accepted; an empty quoted text passes.
  bool text(const Token& t, const char* what, std::string* out) {
    if (!t.quoted) return fail(std::string(what) + ": Text in Anf\xC3\xBChrungszeichen erwartet");
    *out = t.text;
    return true;
  }

  // The counts include the keyword: "string 5 "x"" is three tokens.
  bool count(const std::vector<Token>& tk, std::size_t min, std::size_t max, const char* what) {
    if (tk.size() < min) return fail(std::string(what) + ": zu wenige Angaben");
    if (tk.size() > max) return fail(std::string(what) + ": zu viele Angaben");
    return true;
  }

  // Accepts only a relative path made of plain segments: "icons/a.png" passes, while "/a.png",
  // "a\b.png", "img//a.png", "icons/" (empty last part), "./a.png" and "../a.png" fail.
  bool imagePath(const Token& t, std::string* out) {
    std::string p;
    if (!text(t, "Bilddatei", &p)) return false;
    if (p.empty()) return fail("Bilddatei: leerer Name");
    if (p[0] == '/' || p.find('\\') != std::string::npos) return fail("Bilddatei muss ein relativer Pfad sein: " + p);
    std::size_t start = 0;
    while (start <= p.size()) {
      std::size_t slash = p.find('/', start);
      std::string part = p.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      if (part.empty() || part == "." || part == "..")
        return fail("Bilddatei muss neben der Ressourcendatei liegen: " + p);
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    // With a folder, the file must exist as a regular file and the stored value is its resolved
    // absolute path; without one the checked relative path is kept as given.
    if (!folder_.empty()) {
      std::string full = folder_ + "/" + p;
      struct stat st;
      if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fail("Bilddatei fehlt: " + p);
      // Resolved, links included, the image must still lie inside the resource folder.
      std::string realFolder = resolved(folder_), realFile = resolved(full);
      // The folder is compared with a trailing slash, so "/res" does not match "/resources/a.png";
      // a failed resolve (empty string) also fails here.
      if (realFolder.empty() || realFile.empty() ||
          realFile.compare(0, realFolder.size() + 1, realFolder == "/" ? "/" : realFolder + "/") != 0)
        return fail("Bilddatei liegt au\xC3\x9F" "erhalb des Ressourcenordners: " + p);
      *out = realFile;
    } else {
      *out = p;
    }
    return true;
  }

  // realpath with a null buffer allocates the result, which is freed after copying; an empty
  // string signals failure.
  static std::string resolved(const std::string& path) {
    char* r = ::realpath(path.c_str(), nullptr);
    if (!r) return "";
    std::string out(r);
    std::free(r);
    return out;
  }

  // Ids are unique only within one kind: a string and a menu may both use id 5.
  template <class Map>
  bool unique(const Map& m, UINT key, const char* what) {
    if (m.count(key)) return fail(std::string(what) + " " + std::to_string(key) + " ist doppelt");
    return true;
  }

  // Parts before the last '+' are modifiers, the last part is the key: "Ctrl+Shift+F5" sets ctrl
  // and shift and key VK_F1+4. A repeated modifier is accepted; "Ctrl++" leaves an empty key and
  // fails.
  bool keySpec(const std::string& spec, Accelerator* a) {
    std::size_t start = 0;
    std::string key;
    for (;;) {
      std::size_t plus = spec.find('+', start);
      std::string part = spec.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
      if (plus == std::string::npos) {
        key = part;
        break;
      }
      if (part == "Ctrl") a->ctrl = true;
      else if (part == "Shift") a->shift = true;
      else if (part == "Alt") a->alt = true;
      else return fail("unbekannte Umschalttaste: " + part);
      start = plus + 1;
    }
    static const std::pair<const char*, UINT> names[] = {
        {"Esc", VK_ESCAPE}, {"Enter", VK_RETURN}, {"Space", VK_SPACE}, {"Tab", VK_TAB},
        {"Back", VK_BACK},  {"Del", VK_DELETE},   {"Ins", VK_INSERT},  {"Home", VK_HOME},
        {"End", VK_END},    {"PgUp", VK_PRIOR},   {"PgDn", VK_NEXT},   {"Left", VK_LEFT},
        {"Up", VK_UP},      {"Right", VK_RIGHT},  {"Down", VK_DOWN}};
    // Only uppercase letters count here, and a single digit is taken as its character: "5" gives
    // the code of '5'.
    if (key.size() == 1 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9'))) {
      a->key = static_cast<UINT>(key[0]);
      return true;
    }
    // "F" followed by digits is a function key 1..24; a lone "F" falls through and fails as
    // unknown.
    if (key.size() >= 2 && key[0] == 'F' && std::isdigit(static_cast<unsigned char>(key[1]))) {
      long n = 0;
      Token t;
      t.text = key.substr(1);
      if (!number(t, 1, 24, "Funktionstaste", &n)) return false;
      a->key = VK_F1 + static_cast<UINT>(n - 1);
      return true;
    }
    for (auto& [n, vk] : names)
      if (key == n) {
        a->key = vk;
        return true;
      }
    // Two or more digits are a raw key code: "65" gives 65, the same as "A".
    if (!key.empty() && std::isdigit(static_cast<unsigned char>(key[0]))) {
      long v = 0;
      Token t;
      t.text = key;
      if (!number(t, 1, 254, "Tastennummer", &v)) return false;
      a->key = static_cast<UINT>(v);
      return true;
    }
    return fail("unbekannte Taste: " + key);
  }

  // What the statements of a block fill, while the block is open.
  enum class Block { None, Menu, Accel, Dialog };

  // The whole text is checked for size and UTF-8 before any line is parsed; an invalid byte is
  // reported on its own line, found by counting the newlines before it.
  bool parseAll() {
    if (text_.size() > kMaxFileSize) return fail("Datei ist gr\xC3\xB6\xC3\x9F" "er als 8 MiB");
    if (auto bad = records::utf8ErrorAt(text_)) {
      line_ = 1;
      for (std::size_t i = 0; i < *bad; ++i)
        if (text_[i] == '\n') ++line_;
      return fail("kein g\xC3\xBCltiges UTF-8");
    }
    std::size_t pos = 0;
    line_ = 0;
    // pos <= size lets the last line be read even without a trailing newline; setting pos past the
    // end stops the loop.
    while (pos <= text_.size()) {
      std::size_t nl = text_.find('\n', pos);
      std::string_view line = text_.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
      pos = nl == std::string_view::npos ? text_.size() + 1 : nl + 1;
      ++line_;
      // Every control byte except tab and CR, and DEL, rejects the line.
      for (char c : line)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r') || c == 0x7F)
          return fail("Steuerzeichen in der Zeile");
      std::vector<Token> tk;
      if (!tokenize(line, &tk)) return false;
      // A comment is a whole line whose first unquoted token starts with '#'; blank and comment
      // lines are skipped, even before the header.
      if (tk.empty() || (!tk[0].quoted && !tk[0].text.empty() && tk[0].text[0] == '#')) continue;
      if (tk[0].quoted) return fail("Anweisung erwartet, Text gefunden");
      if (!statement(tk)) return false;
    }
    if (!sawHeader_) return fail("leere Datei; erste Zeile muss \"KZRES 1\" sein");
    // An unclosed block is reported at the line that opened it, not at the end of the file.
    if (block_ != Block::None) {
      line_ = blockLine_;
      return fail("Block ohne end (Id " + std::to_string(blockId_) + ")");
    }
    return true;
  }

  // One statement: the header first, then a statement of the open block or a top-level one.
  bool statement(const std::vector<Token>& tk) {
    // The header must be exactly two tokens, KZRES and an unquoted 1, before any other statement.
    const std::string& kw = tk[0].text;
    if (!sawHeader_) {
      if (kw != "KZRES" || tk.size() != 2 || tk[1].text != "1" || tk[1].quoted)
        return fail("erste Zeile muss \"KZRES 1\" sein");
      sawHeader_ = true;
      return true;
    }
    switch (block_) {
      case Block::Menu: return menuStatement(tk);
      case Block::Accel: return acceleratorStatement(tk);
      case Block::Dialog: return dialogStatement(tk);
      case Block::None: return topStatement(tk);
    }
    return true;
  }

  bool menuStatement(const std::vector<Token>& tk) {
    const std::string& kw = tk[0].text;
    // Each statement goes into the innermost open menu or popup.
    CMenu* cur = menus_.back();
    if (kw == "popup") {
      if (!count(tk, 2, 2, "popup")) return false;
      std::string t;
      if (!text(tk[1], "popup", &t)) return false;
      if (static_cast<int>(menus_.size()) >= kMaxMenuDepth) return fail("Men\xC3\xBC zu tief geschachtelt");
      // The new popup is appended last, so GetSubMenu of the last item index is the one just
      // added, and it becomes the innermost open menu.
      cur->AppendPopup(t, std::make_unique<CMenu>());
      menus_.push_back(cur->GetSubMenu(cur->GetMenuItemCount() - 1));
    } else if (kw == "item") {
      if (!count(tk, 3, 5, "item")) return false;
      long v = 0;
      if (!number(tk[1], 1, 65535, "Befehl", &v)) return false;
      std::string t;
      if (!text(tk[2], "item", &t)) return false;
      UINT flags = MF_STRING;
      // grayed and checked may come in any order and may repeat.
      for (std::size_t i = 3; i < tk.size(); ++i) {
        if (tk[i].quoted) return fail("item: unerwarteter Text");
        if (tk[i].text == "grayed") flags |= MF_GRAYED;
        else if (tk[i].text == "checked") flags |= MF_CHECKED;
        else return fail("item: unbekannte Angabe " + tk[i].text);
      }
      cur->AppendMenu(flags, static_cast<UINT>(v), t);
    } else if (kw == "separator") {
      if (!count(tk, 1, 1, "separator")) return false;
      cur->AppendMenu(MF_SEPARATOR);
    } else if (kw == "end") {
      if (!count(tk, 1, 1, "end")) return false;
      // Each end closes the innermost popup; the end that empties the stack closes the menu and
      // copies the finished menu_ under the block's id.
      menus_.pop_back();
      if (menus_.empty()) {
        data_->menus[blockId_] = menu_;
        block_ = Block::None;
      }
    } else {
      return fail("im Men\xC3\xBC unerwartet: " + kw);
    }
    return true;
  }

  bool acceleratorStatement(const std::vector<Token>& tk) {
    const std::string& kw = tk[0].text;
    // Duplicate keys or commands within a table are not checked; entries keep file order.
    if (kw == "key") {
      if (!count(tk, 3, 3, "key")) return false;
      if (tk[1].quoted) return fail("key: Tastenname erwartet");
      Accelerator a;
      if (!keySpec(tk[1].text, &a)) return false;
      long v = 0;
      if (!number(tk[2], 1, 65535, "Befehl", &v)) return false;
      a.command = static_cast<UINT>(v);
      accel_.push_back(a);
    } else if (kw == "end") {
      if (!count(tk, 1, 1, "end")) return false;
      // The collected table is copied under the block's id.
      data_->accelerators[blockId_] = accel_;
      block_ = Block::None;
    } else {
      return fail("in der Tastentabelle unerwartet: " + kw);
    }
    return true;
  }

  bool dialogStatement(const std::vector<Token>& tk) {
    const std::string& kw = tk[0].text;
    if (kw == "control") return control(tk);
    if (kw == "end") {
      if (!count(tk, 1, 1, "end")) return false;
      // The collected template is stored under the block's id and the block closes.
      data_->dialogs[blockId_] = dialog_;
      block_ = Block::None;
      return true;
    }
    return fail("im Dialog unerwartet: " + kw);
  }

  bool control(const std::vector<Token>& tk) {
    // Tokens: keyword, id, class, x, y, width, height, text, then up to 8 flags.
    if (!count(tk, 8, 16, "control")) return false;
    DialogControl c;
    long v = 0;
    if (!number(tk[1], 0, 65535, "Element", &v)) return false;
    c.id = static_cast<UINT>(v);
    if (tk[2].quoted) return fail("control: Klasse erwartet");
    c.cls = tk[2].text;
    static const char* classes[] = {"static", "button", "defbutton", "radio", "check",
                                    "edit",   "combo",  "tabs",      "listview", "group"};
    bool known = false;
    for (const char* k : classes) known = known || c.cls == k;
    // Besides the listed classes, any class written "class:" followed by a nonempty name is
    // accepted.
    if (!known && !(c.cls.rfind("class:", 0) == 0 && c.cls.size() > 6))
      return fail("control: unbekannte Klasse " + c.cls);
    long x = 0, y = 0, w = 0, h = 0;
    if (!number(tk[3], 0, 32767, "x", &x) || !number(tk[4], 0, 32767, "y", &y) ||
        !number(tk[5], 0, 32767, "Breite", &w) || !number(tk[6], 0, 32767, "H\xC3\xB6he", &h))
      return false;
    // The rectangle is computed from position and size: x 10, y 20, width 50, height 14 give {10,
    // 20, 60, 34}.
    c.rect = RECT{static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + w), static_cast<int>(y + h)};
    if (!text(tk[7], "control", &c.text)) return false;
    // Controls start visible; "hidden" clears that bit, the other flags add theirs.
    c.style = WS_VISIBLE;
    for (std::size_t i = 8; i < tk.size(); ++i) {
      const std::string& f = tk[i].text;
      if (tk[i].quoted) return fail("control: unerwarteter Text");
      if (f == "hidden") c.style &= ~WS_VISIBLE;
      else if (f == "disabled") c.style |= WS_DISABLED;
      else if (f == "tabstop") c.style |= WS_TABSTOP;
      else if (f == "group") c.style |= WS_GROUP;
      else if (f == "hscroll") c.style |= WS_HSCROLL;
      else if (f == "vscroll") c.style |= WS_VSCROLL;
      else return fail("control: unbekannte Angabe " + f);
    }
    // Ids 0 and 0xFFFF may repeat within a dialog; any other id only once.
    for (const DialogControl& o : dialog_.controls)
      if (o.id == c.id && c.id != 0 && c.id != 0xFFFF)
        return fail("control " + std::to_string(c.id) + " ist doppelt");
    dialog_.controls.push_back(c);
    return true;
  }

  // A statement outside any block: a string, an image, or the opening of a block.
  bool topStatement(const std::vector<Token>& tk) {
    const std::string& kw = tk[0].text;
    UINT rid = 0;
    // Each branch checks the token count first, then the id, then uniqueness, so the first error
    // found is the one reported.
    if (kw == "string") {
      if (!count(tk, 3, 3, "string") || !id(tk[1], "string", &rid) || !unique(data_->strings, rid, "string"))
        return false;
      std::string t;
      if (!text(tk[2], "string", &t)) return false;
      data_->strings[rid] = t;
    } else if (kw == "menu") {
      if (!count(tk, 2, 2, "menu") || !id(tk[1], "menu", &rid) || !unique(data_->menus, rid, "menu")) return false;
      // Opening a menu resets menu_ and makes it the only entry of the stack.
      menu_ = CMenu();
      menus_.assign(1, &menu_);
      block_ = Block::Menu;
    } else if (kw == "accelerators") {
      if (!count(tk, 2, 2, "accelerators") || !id(tk[1], "accelerators", &rid) ||
          !unique(data_->accelerators, rid, "accelerators"))
        return false;
      accel_.clear();
      block_ = Block::Accel;
    } else if (kw == "dialog") {
      // Tokens: dialog, id, width, height, caption and optionally the unquoted word child.
      if (!count(tk, 5, 6, "dialog") || !id(tk[1], "dialog", &rid) || !unique(data_->dialogs, rid, "dialog"))
        return false;
      dialog_ = DialogTemplate();
      dialog_.id = rid;
      long w = 0, h = 0;
      if (!number(tk[2], 1, 32767, "Breite", &w) || !number(tk[3], 1, 32767, "H\xC3\xB6he", &h)) return false;
      dialog_.width = static_cast<int>(w);
      dialog_.height = static_cast<int>(h);
      if (!text(tk[4], "dialog", &dialog_.caption)) return false;
      if (tk.size() == 6) {
        if (tk[5].quoted || tk[5].text != "child") return fail("dialog: unbekannte Angabe " + tk[5].text);
        dialog_.child = true;
      }
      block_ = Block::Dialog;
    } else if (kw == "icon" || kw == "bitmap") {
      // Icons and bitmaps fill separate maps, so an icon and a bitmap may share an id.
      auto& m = kw == "icon" ? data_->icons : data_->bitmaps;
      if (!count(tk, 3, 3, kw.c_str()) || !id(tk[1], kw.c_str(), &rid) || !unique(m, rid, kw.c_str())) return false;
      std::string p;
      if (!imagePath(tk[2], &p)) return false;
      m[rid] = p;
    } else if (kw == "end") {
      return fail("end ohne offenen Block");
    } else {
      return fail("unbekannte Anweisung: " + kw);
    }
    // Only the block openers leave block_ set, so only they record the id that end stores under
    // and the line that an unclosed block reports.
    if (block_ != Block::None) {
      blockId_ = rid;
      blockLine_ = line_;
    }
    return true;
  }

  // A view only: the text must outlive the Parser, as it does within ParseResources.
  std::string_view text_;
  std::string name_;
  std::string folder_;
  ResourceData* data_ = nullptr;
  int line_ = 0;
  std::string error_;
  // The state of the parse: the header seen, the open block, its id and first line, and what it fills.
  bool sawHeader_ = false;
  Block block_ = Block::None;
  UINT blockId_ = 0;
  int blockLine_ = 0;
  std::vector<CMenu*> menus_;  // the menu and its open popups, innermost last
  // The menu being built; menus_ points into it while its block is open.
  CMenu menu_;
  AcceleratorTable accel_;
  DialogTemplate dialog_;
};

// A process-wide registry reached through get(). Handles count up from 0x100 and are never reused,
// and current 0 means no module is chosen.
struct Modules {
  std::map<HMODULE, std::shared_ptr<ResourceData>> loaded;
  HMODULE next = 0x100;
  HINSTANCE current = 0;
  std::string lastError;
  static Modules& get() {
    static Modules m;
    return m;
  }
};

// Null when no module is current or the current one has been freed.
const ResourceData* currentData() { return ResourcesOf(Modules::get().current); }

}  // namespace

// An empty folder skips the checks of image files on disk.
ResourceParse ParseResources(std::string_view text, const std::string& name, const std::string& folder) {
  return Parser(text, name, folder).run();
}

ResourceParse ReadResourceFile(const std::string& path) {
  namespace door = platform::door;
  ResourceParse r;
  // Through the door: never through a link, and what is not a plain file answers at once.
  std::string text;
  door::clearLastWhy();
  // EFBIG selects the size message, any other failure the general one.
  if (door::readSmallFile(path, text, kMaxFileSize) != door::Why::None) {
    r.error = door::lastErrno() == EFBIG ? path + ": Datei ist gr\xC3\xB6\xC3\x9F" "er als 8 MiB"
                                         : path + ": Datei kann nicht gelesen werden";
    return r;
  }
  std::size_t slash = path.find_last_of('/');
  // The folder beside the file: "res/app.res" gives "res", "app.res" gives ".", "/app.res" gives
  // "/".
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  return ParseResources(text, path, folder);
}

// Returns 0 with LastResourceError set on failure. Handles run from 0x100 to 0xFFFF, so 65280
// loads fit in a process's lifetime, however many were freed; the limit is checked after the
// parse.
HMODULE LoadResourceLibrary(const std::string& path) {
  Modules& m = Modules::get();
  ResourceParse r = ReadResourceFile(path);
  if (!r.ok) {
    m.lastError = r.error;
    Trace("resource library: " + r.error);
    return 0;
  }
  if (m.next > 0xFFFF) {
    m.lastError = path + ": zu viele Ressourcenbibliotheken geladen";
    return 0;
  }
  HMODULE h = m.next++;
  m.loaded[h] = r.data;
  // A successful load clears the error of an earlier one.
  m.lastError.clear();
  return h;
}

std::string LastResourceError() { return Modules::get().lastError; }

// FALSE for a handle that was never loaded or is already freed; freeing the current module leaves
// no module current.
BOOL FreeResourceLibrary(HMODULE module) {
  Modules& m = Modules::get();
  if (!m.loaded.erase(module)) return FALSE;
  if (m.current == module) m.current = 0;
  return TRUE;
}

const ResourceData* ResourcesOf(HMODULE module) {
  Modules& m = Modules::get();
  auto it = m.loaded.find(module);
  return it == m.loaded.end() ? nullptr : it->second.get();
}

void AfxSetResourceHandle(HINSTANCE module) { Modules::get().current = module; }
HINSTANCE AfxGetResourceHandle() { return Modules::get().current; }

// On FALSE out keeps its previous value.
BOOL LoadString(UINT id, std::string& out) {
  const ResourceData* d = currentData();
  if (!d) return FALSE;
  auto it = d->strings.find(id);
  if (it == d->strings.end()) return FALSE;
  out = it->second;
  return TRUE;
}

// An empty result cannot tell a missing string from an empty one.
std::string ResourceString(UINT id) {
  std::string s;
  LoadString(id, s);
  return s;
}

// Each call returns a new copy that the caller owns and may change.
std::unique_ptr<CMenu> LoadMenu(UINT id) {
  const ResourceData* d = currentData();
  if (!d) return nullptr;
  auto it = d->menus.find(id);
  return it == d->menus.end() ? nullptr : std::make_unique<CMenu>(it->second);
}

// The pointer refers to the table inside the loaded module's data.
const AcceleratorTable* LoadAccelerators(UINT id) {
  const ResourceData* d = currentData();
  if (!d) return nullptr;
  auto it = d->accelerators.find(id);
  return it == d->accelerators.end() ? nullptr : &it->second;
}

const DialogTemplate* FindDialogTemplate(UINT id) {
  const ResourceData* d = currentData();
  if (!d) return nullptr;
  auto it = d->dialogs.find(id);
  return it == d->dialogs.end() ? nullptr : &it->second;
}

// Packs the module into the high bits and the id into the low 16: module 0x100 and id 5 give
// 0x1000005. Ids above 0xFFFF are refused so they cannot spill into the module bits; 0 means no
// such icon.
HICON LoadIcon(UINT id) {
  HINSTANCE m = Modules::get().current;
  const ResourceData* d = ResourcesOf(m);
  if (!d || id == 0 || id > 0xFFFF || !d->icons.count(id)) return 0;
  return (m << 16) | id;
}

// Unpacks a LoadIcon handle, so it finds the file whichever module is current; an unknown handle
// gives an empty string.
std::string IconFile(HICON icon) {
  const ResourceData* d = ResourcesOf(icon >> 16);
  if (!d) return "";
  auto it = d->icons.find(icon & 0xFFFF);
  return it == d->icons.end() ? "" : it->second;
}

// Looks only in the current module; an empty string when it has no bitmap of that id.
std::string BitmapFile(UINT id) {
  const ResourceData* d = currentData();
  if (!d) return "";
  auto it = d->bitmaps.find(id);
  return it == d->bitmaps.end() ? "" : it->second;
}

}  // namespace platform::windows

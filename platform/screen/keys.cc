#include "platform/screen/keys.h"

#include <charconv>

#include "records/cp850.h"

namespace platform::screen {

namespace {
struct Named {
  std::string_view name;
  Key key;
};
constexpr Named kNamed[] = {
    {"UP", Key::Up},         {"DOWN", Key::Down},       {"PGUP", Key::PageUp},
    {"PGDN", Key::PageDown}, {"HOME", Key::Home},       {"END", Key::End},
    {"LEFT", Key::Left},     {"RIGHT", Key::Right},     {"ENTER", Key::Enter},
    {"ESC", Key::Escape},    {"TAB", Key::Tab},         {"BACKSPACE", Key::Backspace},
    {"INS", Key::Insert},    {"DEL", Key::Delete},
    {"WHEELUP", Key::WheelUp}, {"WHEELDOWN", Key::WheelDown},
};

std::optional<int> number(std::string_view s) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

bool isFinal(char c) { return (c >= 0x40 && c <= 0x7E) || c == '$'; }

// "n" or "n;m" (m the modifier: 2 is Shift); nullopt for anything else.
std::optional<std::pair<int, int>> parameters(std::string_view body) {
  if (body.empty()) return std::pair{1, 1};
  auto semi = body.find(';');
  auto n = number(body.substr(0, semi));
  if (!n) return std::nullopt;
  if (semi == std::string_view::npos) return std::pair{*n, 1};
  auto m = number(body.substr(semi + 1));
  if (!m) return std::nullopt;
  return std::pair{*n, *m};
}

KeyEvent functionKey(int number, bool shift) { return KeyEvent{shift ? Key::ShiftF : Key::F, 0, number}; }

// "ESC O j" to "ESC O y": the keypad in application mode. Its digits and its point are the
// editing and cursor keys that they bear (rxvt and the Linux console send the same bytes with
// Num Lock on and off), carrying the digit for a field that takes one; 5 and the operators are
// characters.
KeyEvent keypadKey(char final) {
  const char32_t ch = static_cast<char32_t>("*+,-./0123456789"[final - 'j']);
  switch (final) {
    case 'n': return KeyEvent{Key::Delete, ch};
    case 'p': return KeyEvent{Key::Insert, ch};
    case 'q': return KeyEvent{Key::End, ch};
    case 'r': return KeyEvent{Key::Down, ch};
    case 's': return KeyEvent{Key::PageDown, ch};
    case 't': return KeyEvent{Key::Left, ch};
    case 'v': return KeyEvent{Key::Right, ch};
    case 'w': return KeyEvent{Key::Home, ch};
    case 'x': return KeyEvent{Key::Up, ch};
    case 'y': return KeyEvent{Key::PageUp, ch};
    default: return KeyEvent{Key::Char, ch};
  }
}

// Final letters shared by CSI and SS3 forms: arrows, Home, End, F1-F4; rxvt's arrows with Shift
// (CSI) or Ctrl (SS3) end in the small letters.
std::optional<KeyEvent> letterKey(char final, int modifier) {
  switch (final) {
    case 'A': case 'a': return KeyEvent{Key::Up};
    case 'B': case 'b': return KeyEvent{Key::Down};
    case 'C': case 'c': return KeyEvent{Key::Right};
    case 'D': case 'd': return KeyEvent{Key::Left};
    case 'H': return KeyEvent{Key::Home};
    case 'F': return KeyEvent{Key::End};
    case 'P': case 'Q': case 'R': case 'S': return functionKey(final - 'P' + 1, modifier == 2);
    default: return std::nullopt;
  }
}

// "ESC [ n ~": the VT220 editing keys (with rxvt's Home 7 and End 8) and the function keys;
// rxvt numbers its shifted F3 to F10 as 25 to 34.
std::optional<KeyEvent> tildeKey(int n, int modifier) {
  bool shift = modifier == 2;
  switch (n) {
    case 1: case 7: return KeyEvent{Key::Home};
    case 2: return KeyEvent{Key::Insert};
    case 3: return KeyEvent{Key::Delete};
    case 4: case 8: return KeyEvent{Key::End};
    case 5: return KeyEvent{Key::PageUp};
    case 6: return KeyEvent{Key::PageDown};
    case 11: case 12: case 13: case 14: case 15: return functionKey(n - 10, shift);
    case 17: case 18: case 19: case 20: case 21: return functionKey(n - 11, shift);
    case 23: case 24: return functionKey(n - 12, shift);
    case 25: case 26: return functionKey(n - 22, true);
    case 28: case 29: return functionKey(n - 23, true);
    case 31: case 32: case 33: case 34: return functionKey(n - 24, true);
    default: return std::nullopt;
  }
}

}  // namespace

bool sequenceComplete(std::string_view s) {
  if (s.empty()) return false;
  if (s.size() >= 16) return true;  // nothing of ours is that long: give up on it
  if (s[0] == '[') {
    if (s.size() >= 2 && s[1] == '[') return s.size() == 3;  // Linux console F1-F5
    if (s.size() >= 2 && s[1] == 'M') return s.size() == 5;  // a mouse report: three bytes follow
    return s.size() >= 2 && isFinal(s.back());
  }
  if (s[0] == 'O') return s.size() >= 2 && isFinal(s.back());
  return true;
}

std::optional<KeyEvent> decodeSequence(std::string_view s) {
  if (s.size() < 2 || !sequenceComplete(s)) return std::nullopt;
  char final = s.back();
  std::string_view body = s.substr(1, s.size() - 2);
  if (s[0] == '[') {
    if (s[1] == '[') return final >= 'A' && final <= 'E' ? std::optional(functionKey(final - 'A' + 1, false))
                                                         : std::nullopt;
    auto p = parameters(body);
    if (!p) return std::nullopt;
    // rxvt ends the shifted forms with '$', those with Ctrl with '^' and those with both with '@'.
    if (final == '~' || final == '^') return tildeKey(p->first, p->second);
    if (final == '$' || final == '@') return tildeKey(p->first, 2);
    if (p->first != 1) return std::nullopt;
    return letterKey(final, p->second);
  }
  if (s[0] == 'O') {
    if (final >= 'j' && final <= 'y' && body.empty()) return keypadKey(final);
    if (final == 'M' && body.empty()) return KeyEvent{Key::Enter};
    auto p = parameters(body);
    if (!p) return std::nullopt;
    return letterKey(final, body.find(';') == std::string_view::npos ? p->first : p->second);
  }
  return std::nullopt;
}

std::string keyName(const KeyEvent& k) {
  for (const auto& n : kNamed)
    if (n.key == k.key) return std::string(n.name);
  switch (k.key) {
    case Key::F: return "F" + std::to_string(k.number);
    case Key::ShiftF: return "S-F" + std::to_string(k.number);
    case Key::Click:
    case Key::DoubleClick: {
      std::string s = k.key == Key::Click ? "CLICK" : "DCLICK";
      if (k.number > 0) return s + ":" + std::to_string(k.number);
      return s + "@" + std::to_string(k.row) + "," + std::to_string(k.col);
    }
    case Key::Resize: return "RESIZE";
    case Key::Char: {
      if (k.ch == ' ') return "SPACE";
      std::string s;
      records::appendUtf8(s, k.ch < 0x20 || k.ch == 0x7F ? U'\u00B7' : k.ch);
      return s;
    }
    default: return "?";
  }
}

std::optional<KeyEvent> parseKeyToken(std::string_view t) {
  for (const auto& n : kNamed)
    if (n.name == t) return KeyEvent{n.key};
  if (t == "SPACE") return KeyEvent{Key::Char, U' '};
  if (t.size() == 1 && t[0] > 0x20 && t[0] < 0x7F)
    return KeyEvent{Key::Char, static_cast<char32_t>(t[0])};
  if (t.starts_with("S-F")) {
    auto n = number(t.substr(3));
    if (n && *n >= 1 && *n <= 12) return KeyEvent{Key::ShiftF, 0, *n};
    return std::nullopt;
  }
  if (t.size() >= 2 && t[0] == 'F') {
    auto n = number(t.substr(1));
    if (n && *n >= 1 && *n <= 12) return KeyEvent{Key::F, 0, *n};
    return std::nullopt;
  }
  for (auto [prefix, key] : {std::pair{std::string_view("CLICK:"), Key::Click},
                             std::pair{std::string_view("DCLICK:"), Key::DoubleClick}}) {
    if (t.starts_with(prefix)) {
      auto n = number(t.substr(prefix.size()));
      if (n && *n >= 1) return KeyEvent{key, 0, *n};
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace platform::screen

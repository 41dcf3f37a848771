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
    {"WHEELUP", Key::WheelUp}, {"WHEELDOWN", Key::WheelDown},
};

std::optional<int> number(std::string_view s) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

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

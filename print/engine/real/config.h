// The engine's small configuration: a text file of "key = value" lines ("#" starts a comment).
//
// Where it lives: $KZ_ENGINE_CONFIG, else $XDG_CONFIG_HOME/Kessbor/qor30kzq.conf (XDG_CONFIG_HOME
// defaults to ~/.config). A missing file means every default; an unreadable line is skipped with a
// trace line. Keys and their defaults:
//
//   pdf.folder = ~/Kessbor-PDF     where the printer "PDF" writes its files
//   printer.default = PDF          the printer of a preview before the user chose one
//   zoom.table = 1                 the host's zoom table (1, 2 or 3), also the zoom steps
//   zoom.default = 100             the zoom of a new preview, percent
//   view.mode = 1                  1 one page, 2 two pages side by side
//   features = all                 the tool features offered: "all", "none" or numbers "1,4,6-9"
//   info.5.count = 2               the count of info record kind 5
//   window.main = 0                window states for a new preview: 1 maximised, 2 minimised
//   window.child = 0
//   option.N = V                   option N (byte offset 2, 6, ..., 198) of the option block
//   setting.A.B.C = V              further settings asked by (A, B, C)
//
//   Config c = Config::load();
//   int table = c.integer("zoom.table", 1);
#pragma once

#include <map>
#include <string>
#include <vector>

namespace print::engine {

class Config {
 public:
  static std::string defaultPath();
  static Config load();                          // from defaultPath()
  // A missing file, a link or anything but a plain file at the name: empty (every default).
  static Config loadFrom(const std::string& path);
  static Config parse(const std::string& text, std::vector<std::string>* problems = nullptr);

  bool has(const std::string& key) const { return values_.count(key) != 0; }
  std::string text(const std::string& key, const std::string& fallback) const;
  // A whole number in [lo, hi]; anything else gives `fallback`.
  long integer(const std::string& key, long fallback, long lo = -2147483647L, long hi = 2147483647L) const;
  void set(const std::string& key, const std::string& value) { values_[key] = value; }
  const std::map<std::string, std::string>& values() const { return values_; }

  // Writes `key = value` into the file at `path`, keeping its other lines (a new file replaces the
  // old one, through the door); false when it cannot, or when a file there cannot be read.
  static bool store(const std::string& path, const std::string& key, const std::string& value);

 private:
  std::map<std::string, std::string> values_;
};

// "all", "none" or a list of numbers and spans ("1,4,6-9") of features 1..999.
bool parseFeatureList(const std::string& text, std::vector<bool>* offered);

}  // namespace print::engine

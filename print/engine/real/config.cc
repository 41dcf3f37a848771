/*
 * Reads and writes the engine's "key = value" settings file. `loadFrom` reads the file through the
 * door with a size cap and passes the text to `parse`, which fills `values_`; `text` and `integer`
 * then answer lookups, falling back when a key is absent or its value is unusable. `store` works
 * on the file, not on a loaded `Config`: it rewrites one key and keeps every other line, creates
 * missing folders, and replaces the file whole. `parseFeatureList` turns a feature list into a
 * 1000-entry flag vector, using the page-range parser for number lists.
 */
#include "print/engine/real/config.h"

#include <charconv>
#include <cstdlib>
#include <sstream>

#include "platform/door/io.h"
#include "platform/door/open.h"
#include "platform/door/replace.h"
#include "print/engine/real/page_range.h"
#include "records/text.h"

namespace print::engine {

namespace {

namespace door = platform::door;
using records::trim;

// 1 << 20 is 1,048,576 bytes. In `loadFrom`, any read that does not succeed gives the defaults. In
// `store`, it gives false unless the door reports the file missing.
constexpr std::size_t kMaxConfigBytes = 1u << 20;  // a configuration is small

}  // namespace

std::string Config::defaultPath() {
  // An empty variable counts as unset, so `KZ_ENGINE_CONFIG=""` falls through to the XDG and HOME
  // choices.
  if (const char* p = std::getenv("KZ_ENGINE_CONFIG"); p && *p) return p;
  std::string base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
    base = x;
  else if (const char* h = std::getenv("HOME"); h && *h)
    base = std::string(h) + "/.config";
  else
    base = "/tmp";
  // With HOME=/home/u and no XDG_CONFIG_HOME, this gives /home/u/.config/Kessbor/qor30kzq.conf.
  return base + "/Kessbor/qor30kzq.conf";
}

Config Config::load() { return loadFrom(defaultPath()); }

Config Config::loadFrom(const std::string& path) {
  // Through the door: a link, a FIFO or anything but a plain file leaves the defaults, at once.
  std::string text;
  // Any outcome other than `None`, including a missing file, returns an empty `Config`, so every
  // lookup uses its fallback.
  if (door::readSmallFile(path, text, kMaxConfigBytes) != door::Why::None) return Config();
  return parse(text);
}

Config Config::parse(const std::string& text, std::vector<std::string>* problems) {
  Config c;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    std::string t = trim(line);
    // The line is trimmed before the '#' test, so an indented comment is still skipped. A '#'
    // after the '=' stays part of the value.
    if (t.empty() || t[0] == '#') continue;
    std::size_t eq = t.find('=');
    // A line without '=' gives an empty key. So does " = 5", which trims to "= 5". Both are
    // reported as problems and skipped.
    std::string key = eq == std::string::npos ? "" : trim(t.substr(0, eq));
    if (key.empty() || key.size() > 64) {
      if (problems) problems->push_back("Zeile " + std::to_string(lineNo) + ": keine Einstellung");
      continue;
    }
    // When a key appears twice, the later line wins. The value is trimmed and may be empty.
    c.values_[key] = trim(t.substr(eq + 1));
  }
  return c;
}

std::string Config::text(const std::string& key, const std::string& fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

long Config::integer(const std::string& key, long fallback, long lo, long hi) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  const std::string& s = it->second;
  long v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole string must be consumed, so "150%" and " 150" fall back. An overflowing value such
  // as twenty nines makes `from_chars` report out of range and also falls back.
  if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return fallback;
  return v;
}

bool Config::store(const std::string& path, const std::string& key, const std::string& value) {
  // A file that is there but cannot be read is not replaced: its other settings would be lost.
  std::string text;
  // A missing file counts as empty text, so the first `store` creates the file with one line.
  if (door::Why w = door::readSmallFile(path, text, kMaxConfigBytes); w != door::Why::None && w != door::Why::Missing)
    return false;
  std::vector<std::string> lines;
  {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
  }
  bool replaced = false;
  for (std::string& line : lines) {
    std::string t = trim(line);
    std::size_t eq = t.find('=');
    // Every line whose trimmed key matches is rewritten, so duplicates all get the new value.
    // Comments and blank lines are kept as they are.
    if (!t.empty() && t[0] != '#' && eq != std::string::npos && trim(t.substr(0, eq)) == key) {
      line = key + " = " + value;
      replaced = true;
    }
  }
  // A new key goes after all existing lines.
  if (!replaced) lines.push_back(key + " = " + value);
  std::string out;
  // Each line, including the last, ends in '\n'.
  for (const std::string& line : lines) out += line + '\n';
  // The folders are made before the replace, so a path in a folder that does not exist yet can
  // still be stored.
  if (door::makeFolders(door::folderOf(path), 0777) != door::Why::None) return false;
  return door::replaceFileWith(path, out) == door::Why::None;
}

bool parseFeatureList(const std::string& text, std::vector<bool>* offered) {
  // The vector is indexed by feature number. Index 0 is never set, not even by "all".
  offered->assign(1000, false);
  std::string t = trim(text);
  if (t == "all") {
    offered->assign(1000, true);
    (*offered)[0] = false;
    return true;
  }
  if (t == "none" || t.empty()) return true;
  std::vector<PageSpan> spans;
  if (!parsePageRange(t, &spans)) return false;
  for (const PageSpan& s : spans)
    for (int f = s.first; f <= s.last && f < 1000; ++f) (*offered)[static_cast<std::size_t>(f)] = true;
  return true;
}

}  // namespace print::engine

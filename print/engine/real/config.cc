#include "print/engine/real/config.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "print/engine/real/page_range.h"
#include "records/text.h"

namespace print::engine {

namespace {

using records::trim;

}  // namespace

std::string Config::defaultPath() {
  if (const char* p = std::getenv("KZ_ENGINE_CONFIG"); p && *p) return p;
  std::string base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
    base = x;
  else if (const char* h = std::getenv("HOME"); h && *h)
    base = std::string(h) + "/.config";
  else
    base = "/tmp";
  return base + "/Kessbor/qor30kzq.conf";
}

Config Config::load() { return loadFrom(defaultPath()); }

Config Config::loadFrom(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Config();
  std::string text;
  char buf[4096];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<std::size_t>(in.gcount()));
    if (text.size() > (1u << 20)) break;  // a configuration is small; ignore the rest
  }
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
    if (t.empty() || t[0] == '#') continue;
    std::size_t eq = t.find('=');
    std::string key = eq == std::string::npos ? "" : trim(t.substr(0, eq));
    if (key.empty() || key.size() > 64) {
      if (problems) problems->push_back("Zeile " + std::to_string(lineNo) + ": keine Einstellung");
      continue;
    }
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
  if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return fallback;
  return v;
}

bool Config::store(const std::string& path, const std::string& key, const std::string& value) {
  namespace fs = std::filesystem;
  std::vector<std::string> lines;
  {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (in && std::getline(in, line)) lines.push_back(line);
  }
  bool replaced = false;
  for (std::string& line : lines) {
    std::string t = trim(line);
    std::size_t eq = t.find('=');
    if (!t.empty() && t[0] != '#' && eq != std::string::npos && trim(t.substr(0, eq)) == key) {
      line = key + " = " + value;
      replaced = true;
    }
  }
  if (!replaced) lines.push_back(key + " = " + value);
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::string temp = path + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << '\n';
    if (!out.flush()) return false;
  }
  fs::rename(temp, path, ec);
  return !ec;
}

bool parseFeatureList(const std::string& text, std::vector<bool>* offered) {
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

#include "platform/suite/suite.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform::suite {

std::string trimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

namespace {
std::string trimBoth(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return trimRight(s);
}
}  // namespace

std::string pad(std::string_view s, std::size_t n) {
  std::string out(s.substr(0, n));
  out.resize(n, ' ');
  return out;
}

Settings Settings::parse(std::string_view text) {
  Settings s;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = trimBoth(std::string_view(line).substr(0, eq));
    if (key.empty()) continue;
    s.values_[key] = trimBoth(std::string_view(line).substr(eq + 1));
  }
  return s;
}

std::string dataFolder() {
  const char* d = std::getenv("TARMIK_SUITE_DATA");
  return d && *d ? d : ".";
}

Settings Settings::load() { return load(dataFolder() + "/" + kSettingsFile); }

Settings Settings::load(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {};
  std::stringstream buf;
  buf << in.rdbuf();
  return parse(buf.str());
}

std::string Settings::get(const std::string& key, const std::string& fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

bool Settings::write(const std::string& path, const std::map<std::string, std::string>& values) {
  std::ofstream out(path, std::ios::trunc);
  if (!out) return false;
  out << "# Settings of the suite's stand-in programs for this installation.\n";
  for (const auto& [k, v] : values) out << k << " = " << v << "\n";
  return static_cast<bool>(out);
}

void logLine(std::string_view line) {
  const char* path = std::getenv("TARMIK_SUITE_LOG");
  if (!path || !*path) return;
  int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string l(line);
  l += '\n';
  // One write per line with O_APPEND: lines of two processes never interleave.
  [[maybe_unused]] auto n = ::write(fd, l.data(), l.size());
  ::close(fd);
}

UnloadWitness::~UnloadWitness() { logLine(std::string("UNLOAD ") + name); }

namespace {
char rot(char c, bool forward) {
  if (c >= 'A' && c <= 'Z') return static_cast<char>(std::tolower('A' + (c - 'A' + 13) % 26));
  if (c >= 'a' && c <= 'z') return static_cast<char>(std::toupper('a' + (c - 'a' + 13) % 26));
  if (c >= '0' && c <= '9') return static_cast<char>('0' + (c - '0' + (forward ? 5 : 5)) % 10);
  return c;
}
std::string rotAll(std::string_view s, bool forward) {
  std::string out(s);
  for (auto& c : out) c = rot(c, forward);
  return out;
}
}  // namespace

std::string userKeyOf(std::string_view userId) { return rotAll(userId, true); }
std::string userIdOf(std::string_view userKey) { return rotAll(userKey, false); }

std::string spacedTitle(std::string_view text, std::size_t width) {
  std::string t = trimBoth(text);
  std::string spaced;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (i) spaced += ' ';
    spaced += t[i];
  }
  if (spaced.size() > width) return pad(t, width);
  std::size_t left = (width - spaced.size()) / 2;
  return pad(std::string(left, ' ') + spaced, width);
}

std::string todayYYMMDD() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d%02d%02d", tm.tm_year % 100, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

}  // namespace platform::suite

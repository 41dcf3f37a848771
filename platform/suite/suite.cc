#include "platform/suite/suite.h"

#include <fcntl.h>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <cstdlib>
#include <sstream>

#include "platform/door/fd.h"
#include "platform/door/io.h"
#include "platform/door/open.h"
#include "platform/door/replace.h"
#include "platform/door/system_error.h"
#include "platform/door/why.h"

namespace platform::suite {

std::string pad(std::string_view s, std::size_t n) {
  std::string out(s.substr(0, n));
  out.resize(n, ' ');
  return out;
}

// Each line is cut at its first '#' and split at its first '='; key and value are trimmed. A line
// without '=' or with an empty key is dropped, and a repeated key keeps its last value. Example:
// "a = b=c # x" gives key "a" with value "b=c".
Settings Settings::parse(std::string_view text) {
  Settings s;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = records::trim(std::string_view(line).substr(0, eq));
    if (key.empty()) continue;
    s.values_[key] = records::trim(std::string_view(line).substr(eq + 1));
  }
  return s;
}

std::string dataFolder() {
  const char* d = std::getenv("TARMIK_SUITE_DATA");
  return d && *d ? d : ".";
}

std::string sessionUser() {
  const char* user = std::getenv(kSessionUserVariable);
  return user ? user : "";
}

void setSessionUser(const std::string& userId) { ::setenv(kSessionUserVariable, userId.c_str(), 1); }

Settings Settings::load() { return load(dataFolder() + "/" + kSettingsFile); }

Settings Settings::load(const std::string& path) {
  // A link or anything but a regular file under the name is not read: the defaults hold.
  std::string content, why;
  // Any failure, a missing file included, yields empty settings, and the reason is dropped.
  if (readPlainFile(path, content, why) != PlainRead::Ok) return {};
  return parse(content);
}

std::string Settings::get(const std::string& key, const std::string& fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

bool Settings::write(const std::string& path, const std::map<std::string, std::string>& values) {
  std::string out = "# Einstellungen der Ersatzprogramme der Suite für diese Installation.\n";
  for (const auto& [k, v] : values) out += k + " = " + v + "\n";
  std::string why;
  return replacePlainFile(path, out, why);
}

std::string escapedForLog(std::string_view line) {
  std::string out;
  auto escape = [&](std::uint8_t b) { out += "\\x" + records::hexText({&b, 1}); };
  for (std::size_t i = 0; i < line.size();) {
    auto b = static_cast<unsigned char>(line[i]);
    if (b == '\\') {
      out += "\\\\";
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      escape(b);
      ++i;
    } else if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
    } else {
      // A well-formed UTF-8 sequence of a character that is no control (U+0080 to U+009F) stays.
      std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? (b <= 0xEF ? 3 : 0) : b >= 0xC2 ? 2 : 0;
      bool ok = n != 0 && i + n <= line.size();
      for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(line[i + k]) & 0xC0) == 0x80;
      // C2 followed by 80–9F encodes U+0080 to U+009F, the C1 controls, which are escaped like the
      // C0 ones.
      if (ok && n == 2 && b == 0xC2 && static_cast<unsigned char>(line[i + 1]) < 0xA0) ok = false;
      if (ok && n == 3 && b == 0xE0 && static_cast<unsigned char>(line[i + 1]) < 0xA0) ok = false;  // overlong
      if (ok && n == 3 && b == 0xED && static_cast<unsigned char>(line[i + 1]) >= 0xA0) ok = false;  // surrogate
      if (ok && n == 4 && b == 0xF0 && static_cast<unsigned char>(line[i + 1]) < 0x90) ok = false;  // overlong
      if (ok && n == 4 && b == 0xF4 && static_cast<unsigned char>(line[i + 1]) >= 0x90) ok = false;  // beyond U+10FFFF
      if (ok) {
        out.append(line.substr(i, n));
        i += n;
      } else {
        escape(b);
        ++i;
      }
    }
  }
  return out;
}

void logLine(std::string_view line) {
  const char* path = std::getenv("TARMIK_SUITE_LOG");
  // An unset or empty TARMIK_SUITE_LOG turns logging off; a log that cannot be opened drops the
  // line silently.
  if (!path || !*path) return;
  std::string why;
  // openPlainFile creates a missing log file; the Fd closes the descriptor when it leaves scope.
  door::Fd fd(openPlainFile(path, O_WRONLY | O_APPEND, why));
  if (!fd) return;
  std::string l = escapedForLog(line);
  l += '\n';
  // One write per line at the end of the file: lines of two processes never interleave.
  door::writeAll(fd.get(), l.data(), l.size());
}

namespace {

// Large enough for the profiles of every user of an installation; a file beyond it is not one of ours.
constexpr std::size_t kPlainFileLimit = std::size_t{16} << 20;

// Why a plain file could not be opened, read or replaced (`done`: "geöffnet", "gelesen",
// "ersetzt"), said as the rest of a sentence that begins with the file's name: "U009PROF.DAT darf
// nicht gelesen werden", "ist ein Verweis", "hat mehr als einen Namen".
std::string reasonOf(door::Why w, const char* done) {
  switch (w) {
    case door::Why::Link:
    case door::Why::NotAFile:
    case door::Why::SeveralNames:
    case door::Why::Changed: return door::reasonText(w);
    case door::Why::NoPermission: return std::string("darf nicht ") + done + " werden";
    default:
      return std::string("kann nicht ") + done + " werden (" +
             door::systemErrorText(door::lastErrno() ? door::lastErrno() : EIO) + ")";
  }
}

}  // namespace

int openPlainFile(const std::string& path, int flags, std::string& why) {
  door::clearLastWhy();
  door::Opened f;
  // Only O_RDONLY opens for reading alone; O_WRONLY and O_RDWR both open for reading and writing,
  // and other flags besides O_APPEND have no effect.
  const auto access = (flags & O_ACCMODE) == O_RDONLY ? door::Access::Read : door::Access::ReadWrite;
  if (door::Why w = door::openOrCreateFile(path, access, 0666, f); w != door::Why::None) {
    why = reasonOf(w, "geöffnet");
    return -1;
  }
  if ((flags & O_APPEND) && !door::writeAtEnd(f.fd.get())) {
    why = door::reasonText(door::Why::Failed, errno);
    return -1;
  }
  // Ownership passes to the caller, who must close the descriptor.
  return f.fd.release();
}

PlainRead readPlainFile(const std::string& path, std::string& content, std::string& why) {
  door::clearLastWhy();
  door::Why w = door::readSmallFile(path, content, kPlainFileLimit);
  if (w == door::Why::None) return PlainRead::Ok;
  // Cleared on any failure so a caller never sees partial content; a missing file returns without
  // setting `why`.
  content.clear();
  if (w == door::Why::Missing) return PlainRead::Missing;
  why = reasonOf(w, "gelesen");
  return PlainRead::Failed;
}

bool replacePlainFile(const std::string& path, std::string_view content, std::string& why) {
  door::clearLastWhy();
  if (door::Why w = door::replaceFileWith(path, content); w != door::Why::None) {
    why = reasonOf(w, "ersetzt");
    return false;
  }
  return true;
}

// Runs when the library's static objects are destroyed, at unload or at process exit.
UnloadWitness::~UnloadWitness() { logLine(std::string("UNLOAD ") + name); }

namespace {
char rot(char c, bool forward) {
  // Letters move 13 places and flip case, digits move 5; each step is its own inverse, so applying
  // rot twice restores any character.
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

// Both directions apply the same transform: "AB12" becomes "no67" and back again.
std::string userKeyOf(std::string_view userId) { return rotAll(userId, true); }
std::string userIdOf(std::string_view userKey) { return rotAll(userKey, false); }

std::string spacedTitle(std::string_view text, std::size_t width) {
  std::string t = records::trim(text);
  std::string spaced;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (i) spaced += ' ';
    spaced += t[i];
  }
  // Example: "ABC" in width 9 spaces to "A B C" (5 characters), giving (9−5)/2 = 2 blanks before
  // and 2 after; "ABCDEF" in width 8 spaces to 11 characters, so it comes back as "ABCDEF  ".
  if (spaced.size() > width) return pad(t, width);
  std::size_t left = (width - spaced.size()) / 2;
  return pad(std::string(left, ' ') + spaced, width);
}

std::string todayYYMMDD() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  // tm_year counts from 1900 and tm_mon from 0, hence % 100 for two year digits and the +1 on the
  // month.
  std::snprintf(buf, sizeof buf, "%02d%02d%02d", tm.tm_year % 100, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

}  // namespace platform::suite

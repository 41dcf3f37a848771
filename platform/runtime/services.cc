/*
 * Implements the run-time services: the stored command line, the time of day with a replaceable
 * clock, reading and changing the current directory through cp850 fields, in-place code-page
 * conversion, and library loads and key configuration calls that only write to the service log.
 * The log is a deque guarded by its own mutex and capped at kLogLimit lines by dropping the
 * oldest; serviceLog hands out a copy.
 */
#include "platform/runtime/services.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <deque>
#include <mutex>

#include "records/cp850.h"
#include "records/text.h"

namespace platform::runtime {

namespace {

std::string g_commandLine;
std::function<std::string()> g_clock;

struct Log {
  std::mutex mu;
  std::deque<std::string> lines;
};
Log& log() {
  static Log l;
  return l;
}
constexpr std::size_t kLogLimit = 100000;  // a long run keeps only its latest lines

// Copies the bytes as they are and fills the rest of the field with blanks; bytes beyond the
// field's length are dropped.
void putPadded(std::span<std::uint8_t> field, std::string_view bytes) {
  std::size_t i = 0;
  for (; i < field.size() && i < bytes.size(); ++i) field[i] = static_cast<std::uint8_t>(bytes[i]);
  for (; i < field.size(); ++i) field[i] = ' ';
}

}  // namespace

void setCommandLine(int argc, const char* const* argv) {
  g_commandLine.clear();
  for (int i = 1; i < argc; ++i) {
    if (i > 1) g_commandLine += ' ';
    g_commandLine += argv[i];
  }
}

std::string commandLine(std::size_t width) {
  std::string s = records::toCp850(g_commandLine);
  // Converting before resizing makes the width count cp850 bytes, one per character, rather than
  // UTF-8 bytes.
  s.resize(width, ' ');
  return s;
}

std::string timeOfDay() {
  if (g_clock) {
    std::string t = g_clock();
    // The injected clock's text is cut, or padded with '0', to eight characters.
    t.resize(8, '0');
    return t;
  }
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  int parts[4] = {local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ts.tv_nsec / 10000000L)};
  std::string t;
  for (int p : parts) {
    p = std::clamp(p, 0, 99);  // a leap second stays two digits
    t += static_cast<char>('0' + p / 10);
    t += static_cast<char>('0' + p % 10);
  }
  return t;
}

void setClock(std::function<std::string()> clock) { g_clock = std::move(clock); }

int currentDirectory(std::span<std::uint8_t> field) {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) {
    int e = errno;
    putPadded(field, "");
    return e;
  }
  std::string cp = records::toCp850(buf);
  // A path longer than the field gives ERANGE and a blank field rather than a cut path.
  if (cp.size() > field.size()) {
    putPadded(field, "");
    return ERANGE;
  }
  putPadded(field, cp);
  return 0;
}

int changeDirectory(std::span<const std::uint8_t> field) {
  std::size_t n = field.size();
  while (n > 0 && (field[n - 1] == ' ' || field[n - 1] == 0)) --n;
  if (n == 0) return ENOENT;
  for (std::size_t i = 0; i < n; ++i)
    if (field[i] == 0) return EINVAL;  // a NUL inside the name would cut it short
  std::string path = records::fromCp850(field.first(n));
  if (::chdir(path.c_str()) != 0) return errno;
  return 0;
}

int toOemCodePage(std::span<std::uint8_t> field) {
  // The field is copied first because putPadded overwrites the very bytes being converted.
  std::string utf8(reinterpret_cast<const char*>(field.data()), field.size());
  putPadded(field, records::toCp850(utf8));
  return 0;
}

int loadLibrary(std::string_view name) {
  logService("LOAD " + std::string(name));
  return 0;
}

int configureKeys(std::uint8_t function, std::span<const std::uint8_t> parameter) {
  logService("AF " + std::to_string(function) + " " + records::hexText(parameter));
  return 0;
}

std::vector<std::string> serviceLog() {
  Log& l = log();
  std::lock_guard lock(l.mu);
  return {l.lines.begin(), l.lines.end()};
}

void clearServiceLog() {
  Log& l = log();
  std::lock_guard lock(l.mu);
  l.lines.clear();
}

void logService(std::string line) {
  Log& l = log();
  std::lock_guard lock(l.mu);
  l.lines.push_back(std::move(line));
  if (l.lines.size() > kLogLimit) l.lines.pop_front();
}

}  // namespace platform::runtime

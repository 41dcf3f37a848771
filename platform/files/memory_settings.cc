/*
 * Reads memory sizes from the environment and keeps the output build's budget. outputBudget
 * prefers a value from setOutputBudget, else reads its variable anew on each call through
 * byteSetting; logLimit reads its variable the same way and raises the result to at least 1 MiB.
 */
#include "platform/files/memory_settings.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace platform::files {

namespace {
constexpr std::size_t kDefaultOutputBudget = std::size_t{64} << 20;
constexpr std::size_t kDefaultLogLimit = std::size_t{64} << 20;
constexpr std::size_t kLeastLogLimit = std::size_t{1} << 20;
// Atomic, so setOutputBudget and outputBudget may run on different threads.
std::atomic<std::size_t> gOutputBudget{0};  // 0: the environment's or the default
}  // namespace

void setOutputBudget(std::size_t bytes) { gOutputBudget = bytes; }

namespace {
// "256M" for a whole number of MiB, and so on; else the bytes.
std::string shownSize(std::size_t bytes) {
  // Tried from the largest unit down: 64 MiB is no whole number of GiB, so it shows as "64M"; 0
  // shows as "0".
  const char* units = "GMK";
  for (int shift = 30, i = 0; shift > 0; shift -= 10, ++i)
    if (bytes != 0 && bytes % (std::size_t{1} << shift) == 0)
      return std::to_string(bytes >> shift) + units[i];
  return std::to_string(bytes);
}
}  // namespace

std::size_t byteSetting(const char* name, std::size_t fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  std::string_view s(v);
  std::size_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  int shift = -1;
  // At most one character may follow the digits; any other suffix leaves shift at -1, so the value
  // is refused.
  if (ec == std::errc() && end + 1 >= s.data() + s.size()) {
    switch (end == s.data() + s.size() ? '\0' : *end) {
      case '\0': shift = 0; break;
      case 'K': case 'k': shift = 10; break;
      case 'M': case 'm': shift = 20; break;
      case 'G': case 'g': shift = 30; break;
    }
  }
  // Refuses 0 and any value whose shifted bytes would overflow size_t.
  if (shift >= 0 && n != 0 && n <= (std::numeric_limits<std::size_t>::max() >> shift)) return n << shift;
  std::string line = std::string(name) + "=" + std::string(s) +
                     " ist keine Speichergröße (Bytes, auch mit K, M oder G); verwendet wird " +
                     shownSize(fallback) + "\n";
  // The whole line, value and fallback included, is the key, so each distinct bad setting is
  // reported once per process.
  static std::mutex m;
  static std::set<std::string> told;
  std::lock_guard<std::mutex> guard(m);
  if (told.insert(line).second) std::fputs(line.c_str(), stderr);
  return fallback;
}

// A setting below the least, such as "512K", yields 1 MiB.
std::size_t logLimit() { return std::max(byteSetting("TARMIK_LOG_LIMIT", kDefaultLogLimit), kLeastLogLimit); }

std::size_t outputBudget() {
  if (std::size_t set = gOutputBudget.load()) return set;
  return byteSetting("TARMIK_OUTPUT_BUDGET", kDefaultOutputBudget);
}

}  // namespace platform::files

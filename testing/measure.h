// What the benchmarks measure with (they run by hand, not as tests): wall-clock time on a
// stopwatch, processor seconds, and the resident high-water mark of the process.
//
//   bench::resetPeak();
//   bench::Stopwatch clock;
//   double c0 = bench::cpuSeconds();
//   ...;
//   std::printf("%.2f s, %.2f s CPU, %ld KiB\n", clock.seconds(), bench::cpuSeconds() - c0, bench::peakKiB());
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench {

// Wall-clock time (steady, not set back by clock changes) since it was made or restarted.
class Stopwatch {
 public:
  Stopwatch() : start_(std::chrono::steady_clock::now()) {}
  void restart() { start_ = std::chrono::steady_clock::now(); }
  double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }
  double milliseconds() const { return seconds() * 1000; }

 private:
  std::chrono::steady_clock::time_point start_;
};

// Processor seconds of the process, every thread included.
inline double cpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(ru.ru_utime) + seconds(ru.ru_stime);
}

// Starts the resident high-water mark afresh from the present size.
inline void resetPeak() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// The resident high-water mark of this process image (not counting what a fork shared with it);
// -1 when it cannot be read.
inline long peakKiB() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  char line[256];
  long kib = -1;
  while (f && std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atol(line + 6);
  if (f) std::fclose(f);
  return kib;
}

// The one optional argument of a benchmark, a count: `fallback` without one; -1, after `usage`
// went to stderr, for more arguments or anything but a whole number from `min` to `max`.
inline long countArgument(int argc, char** argv, long fallback, long min, long max, const char* usage) {
  if (argc == 1) return fallback;
  std::string arg = argc == 2 ? argv[1] : "";
  if (!arg.empty() && arg.size() <= std::to_string(max).size() &&
      arg.find_first_not_of("0123456789") == std::string::npos) {
    long n = std::stol(arg);
    if (n >= min && n <= max) return n;
  }
  std::fputs(usage, stderr);
  return -1;
}

}  // namespace bench

// How much memory the process may still take: the room left under its address-space and data
// limits, under the memory limit of its control group (and of every group above it), and what the
// machine has available. The sort keeps its budget within a share of this, so that a run under a
// limit spills its records to work files instead of failing.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "platform/door/io.h"
#include "platform/sort/extsm.h"

namespace platform::sort {

namespace {

constexpr std::size_t kUnknown = std::numeric_limits<std::size_t>::max();

// The text of a small file of the kernel's (/proc, /sys); empty when it cannot be read. Through the
// door like every open, so a name that is not a plain file answers at once.
std::string kernelFile(const std::string& path) {
  std::string text;
  if (platform::door::readSmallFile(path, text, 1 << 16) != platform::door::Why::None) text.clear();
  return text;
}

std::size_t pageSize() {
  long p = ::sysconf(_SC_PAGESIZE);
  return p > 0 ? static_cast<std::size_t>(p) : 4096;
}

// Fields of /proc/self/statm in pages: size, resident, shared, text, lib, data.
bool statm(std::size_t& size, std::size_t& data) {
  std::istringstream in(kernelFile("/proc/self/statm"));
  std::size_t resident, shared, text, lib;
  if (!(in >> size >> resident >> shared >> text >> lib >> data)) return false;
  size *= pageSize();
  data *= pageSize();
  return true;
}

std::size_t roomUnder(int resource, std::size_t used) {
  rlimit lim{};
  if (::getrlimit(resource, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return kUnknown;
  auto limit = static_cast<std::size_t>(lim.rlim_cur);
  return limit > used ? limit - used : 0;
}

// A number from a control-group file; kUnknown for "max", a missing file or a value so large that
// it means no limit.
std::size_t readBytes(const std::string& path) {
  std::istringstream in(kernelFile(path));
  std::string word;
  if (!(in >> word) || word == "max") return kUnknown;
  std::uint64_t v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return kUnknown;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v >= (std::uint64_t{1} << 62)) return kUnknown;
  }
  return static_cast<std::size_t>(v);
}

// The least room under the limit of the group at `path` below `mount` and of each group above it.
std::size_t roomInGroups(const std::string& mount, std::string path, const char* limitFile,
                         const char* usageFile) {
  std::size_t room = kUnknown;
  for (;;) {
    std::string dir = mount + path;
    std::size_t limit = readBytes(dir + "/" + limitFile);
    if (limit != kUnknown) {
      std::size_t used = readBytes(dir + "/" + usageFile);
      if (used == kUnknown) used = 0;
      room = std::min(room, limit > used ? limit - used : 0);
    }
    if (path.empty() || path == "/") break;
    auto slash = path.rfind('/');
    path = slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
  }
  return room;
}

std::size_t roomInControlGroup() {
  std::istringstream in(kernelFile("/proc/self/cgroup"));
  std::string line;
  std::size_t room = kUnknown;
  while (std::getline(in, line)) {
    // "0::/path" (unified hierarchy) or "4:memory:/path" (memory controller of the older one).
    auto first = line.find(':');
    auto second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    if (line.compare(0, first, "0") == 0 && controllers.empty())
      room = std::min(room, roomInGroups("/sys/fs/cgroup", path, "memory.max", "memory.current"));
    else if (controllers == "memory")
      room = std::min(room, roomInGroups("/sys/fs/cgroup/memory", path, "memory.limit_in_bytes",
                                         "memory.usage_in_bytes"));
  }
  return room;
}

std::size_t memAvailable() {
  std::istringstream in(kernelFile("/proc/meminfo"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    std::istringstream fields(line.substr(13));
    std::size_t kb = 0;
    if (fields >> kb) return kb * 1024;
  }
  return kUnknown;
}

}  // namespace

std::size_t memoryRoom() {
  std::size_t size = 0, data = 0;
  std::size_t room = kUnknown;
  if (statm(size, data)) {
    room = std::min(room, roomUnder(RLIMIT_AS, size));
    room = std::min(room, roomUnder(RLIMIT_DATA, data));
  }
  room = std::min(room, roomInControlGroup());
  room = std::min(room, memAvailable());
  return room;
}

}  // namespace platform::sort

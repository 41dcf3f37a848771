/*
 * Keeps each dropped file list in a process-wide table under a handle; CreateDrop stores a list
 * under the next handle, DragQueryFile reads it by handle, and DragFinish removes it.
 */
#include "platform/windows/dropped_files.h"

#include <cstring>
#include <map>

namespace platform::windows {

namespace {
std::map<HDROP, std::vector<std::string>> g_drops;
HDROP g_nextDrop = 0x00D00001;
}  // namespace

HDROP CreateDrop(const std::vector<std::string>& files) {
  HDROP h = g_nextDrop++;
  g_drops[h] = files;
  return h;
}

// An unknown handle returns 0. For "abcdef" with size 4, "abc" and a zero are copied and 3 is
// returned.
UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size) {
  auto it = g_drops.find(drop);
  if (it == g_drops.end()) return 0;
  const auto& files = it->second;
  if (index == kDropFileCount) return static_cast<UINT>(files.size());
  if (index >= files.size()) return 0;
  const std::string& f = files[index];
  if (!buffer) return static_cast<UINT>(f.size());
  if (size == 0) return 0;
  UINT n = static_cast<UINT>(f.size() < size - 1 ? f.size() : size - 1);
  std::memcpy(buffer, f.data(), n);
  buffer[n] = 0;
  return n;
}

void DragFinish(HDROP drop) { g_drops.erase(drop); }
int openDrops() { return static_cast<int>(g_drops.size()); }

}  // namespace platform::windows

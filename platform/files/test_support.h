// Helpers for the handler's tests: a private folder, control blocks over it, record builders.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files/extfh.h"
#include "platform/files/keydef.h"
#include "testing/scratch_folder.h"

namespace platform::files::test {

using Bytes = std::vector<std::uint8_t>;

// A private folder for one test (the shared scratch folder, with the path as a string).
class TempDir {
 public:
  std::string file(const std::string& name) const { return folder_.file(name); }
  const std::string& path() const { return path_; }

 private:
  test_support::ScratchFolder folder_{"extfh"};
  std::string path_ = folder_.path().string();
};

// A control block with its own record area and key block, for one file.
struct File {
  File(std::string name, std::size_t recordLength, const std::vector<std::string>& keys)
      : name_(std::move(name)), area(recordLength, ' ') {
    if (!keys.empty()) block = buildKeyDefinitionBlock(parseKeys(keys).value());
    fcb = indexedFile(name_, area, block.empty() ? nullptr : block.data());
    fcb.FCBLockMode = LOCK_SHARED;
  }
  FileStatus op(std::uint16_t code) {
    EXTFH(code, fcb);
    return fcb.FCBStatus;
  }
  // Blanks the record area and copies `rec` to its start (the area itself stays where the block points).
  void fill(const Bytes& rec) {
    area.assign(area.size(), ' ');
    std::copy(rec.begin(), rec.end(), area.begin());
  }
  FileStatus put(const Bytes& rec, std::uint16_t code = FH_WRITE) {
    fill(rec);
    return op(code);
  }
  // Sets the first bytes of the area (the rest unchanged) and runs `code`.
  FileStatus withKey(const Bytes& key, std::uint16_t code, std::uint16_t keyLength = 0, std::uint16_t keyId = 0) {
    std::copy(key.begin(), key.end(), area.begin());
    fcb.FCBKeyLength = keyLength;
    fcb.FCBKeyId = keyId;
    return op(code);
  }

  std::string name_;
  Bytes area;
  Bytes block;
  FileControlBlock fcb;
};

// A signed packed three-digit number: 19 -> 01 9C.
inline Bytes packed3(int n) {
  return {static_cast<std::uint8_t>(((n / 100) << 4) | ((n / 10) % 10)), static_cast<std::uint8_t>(((n % 10) << 4) | 0xC)};
}
inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
inline void writeBytes(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The names in `folder`, sorted: what a step left there.
inline std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// How many descriptors this process has open: one a step forgot shows as one more.
inline std::size_t openDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

}  // namespace platform::files::test

// A fresh folder under the system's temporary folder for one test, removed with everything in it
// when the test ends (whatever permissions a test left on what it holds). While it lives it can be
// the current directory.
//
//   test_support::ScratchFolder folder("reorg", test_support::ScratchFolder::Enter);
//   std::ofstream(folder.file("FX01.DAT"));
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class ScratchFolder {
 public:
  enum Mode { Stay, Enter };

  explicit ScratchFolder(std::string_view tag = "tarmik", Mode mode = Stay) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(tag) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder " + pattern);
    path_ = pattern;
    if (mode == Enter) {
      previous_ = std::filesystem::current_path();
      std::filesystem::current_path(path_);
    }
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!previous_.empty()) std::filesystem::current_path(previous_, ec);
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ec)) std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                                               std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_, previous_;
};

// A scratch folder that lasts until the test program ends, for fixtures that hand out paths.
inline std::string folderForTheRun(std::string_view tag) {
  static std::vector<std::unique_ptr<ScratchFolder>> folders;
  folders.push_back(std::make_unique<ScratchFolder>(tag));
  return folders.back()->path().string();
}

}  // namespace test_support

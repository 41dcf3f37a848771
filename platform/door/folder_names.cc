#include "platform/door/folder_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <random>

namespace platform::door {

bool namesIn(int dirFd, std::vector<std::string>& out) {
  int copy = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return false;
  DIR* d = ::fdopendir(copy);
  if (!d) {
    ::close(copy);
    return false;
  }
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") out.push_back(std::move(n));
  }
  ::closedir(d);
  return true;
}

std::string randomSuffix(std::size_t length) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::string s;
  for (std::size_t i = 0; i < length; ++i) s += kChars[random() % (sizeof kChars - 1)];
  return s;
}

}  // namespace platform::door

#include "platform/door/folder_names.h"

#include <dirent.h>
#include <errno.h>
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

Why makeFolderAt(int parent, const std::string& name, mode_t mode, Fd& dir, struct stat& st) {
  if (::mkdirat(parent, name.c_str(), mode) != 0) {
    int err = errno;
    return err == EEXIST ? Why::Taken : noteWhy(whyOfErrno(err), err);
  }
  dir = Fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  st = {};
  // Someone may have put a folder of his own at the name between the make and the open (in a
  // folder without the sticky bit): that one is not ours, and stays.
  if (!dir || ::fstat(dir.get(), &st) != 0 || st.st_uid != ::geteuid()) return Why::Taken;
  if ((st.st_mode & 07777) != mode && ::fchmod(dir.get(), mode) != 0) return Why::Taken;
  return Why::None;
}

}  // namespace platform::door

#include "platform/door/io.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform::door {

bool writeAll(int fd, const void* data, std::size_t n) {
  auto p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w == 0) errno = ENOSPC;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool writeAllAt(int fd, const void* data, std::size_t n, off_t offset) {
  auto p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = ::pwrite(fd, p, n, offset);
    if (w < 0 && errno == EINTR) continue;
    if (w == 0) errno = ENOSPC;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
    offset += w;
  }
  return true;
}

bool readAllAt(int fd, void* data, std::size_t n, off_t offset) {
  auto p = static_cast<char*>(data);
  while (n > 0) {
    ssize_t r = ::pread(fd, p, n, offset);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) errno = EIO;  // cut short
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
    offset += r;
  }
  return true;
}

bool writeAtEnd(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ((flags & O_APPEND) || ::fcntl(fd, F_SETFL, flags | O_APPEND) == 0);
}

ssize_t readSome(int fd, void* data, std::size_t n) {
  for (;;) {
    ssize_t r = ::read(fd, data, n);
    if (r >= 0 || errno != EINTR) return r;
  }
}

Why readRest(int fd, std::string& out, std::size_t limit) {
  out.clear();
  char buf[1 << 14];
  for (;;) {
    ssize_t n = readSome(fd, buf, sizeof buf);
    if (n == 0) return Why::None;
    if (n < 0) return noteWhy(whyOfErrno(errno), errno);
    if (out.size() + static_cast<std::size_t>(n) > limit) return noteWhy(Why::Failed, EFBIG);
    out.append(buf, static_cast<std::size_t>(n));
  }
}

Why readSmallFile(const std::string& path, std::string& out, std::size_t limit) {
  out.clear();
  Opened f;
  if (Why w = openFile(path, Access::Read, f, OneName::NotNeeded); w != Why::None) return w;
  return readRest(f.fd.get(), out, limit);
}

}  // namespace platform::door

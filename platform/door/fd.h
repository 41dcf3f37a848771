// Fd: a descriptor that closes itself. Every descriptor that the door hands out comes as one, so a
// failure path cannot leak it.
//
//   door::Fd fd(::open(...));
//   if (!fd) return ...;
//   ::fstat(fd.get(), &st);   // closed when fd goes out of scope; fd.release() hands it on
#pragma once

#include <unistd.h>

#include <utility>

namespace platform::door {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives up ownership: the caller closes it.
  int release() { return std::exchange(fd_, -1); }
  // Closes what it holds and takes `fd`; returns false when the close reported an error.
  bool reset(int fd = -1) {
    int old = std::exchange(fd_, fd);
    return old < 0 || ::close(old) == 0;
  }

 private:
  int fd_ = -1;
};

}  // namespace platform::door

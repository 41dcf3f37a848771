#include "print/engine/real/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/door/system_error.h"
#include "print/jobfile/kzf.h"

namespace print::engine {

namespace {

constexpr int kMaxNameTries = 100;

}  // namespace

std::string OutputFile::failure(int err) const {
  return message_ + ": " + job::readableName(target_) + " (" + platform::door::systemErrorText(err) + ")";
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool OutputFile::create(const std::string& target, mode_t mode, std::string* error) {
  discard();
  target_ = target;
  for (int n = 0; n < kMaxNameTries; ++n) {
    std::string name = target + ".part" + (n == 0 ? std::string() : std::to_string(n));
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      fd_ = fd;
      temp_ = name;
      return true;
    }
    if (errno != EEXIST) {
      if (error) *error = failure(errno);
      return false;
    }
  }
  if (error) *error = failure(EEXIST);
  return false;
}

bool OutputFile::write(std::string_view data, std::string* error) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (error) *error = failure(n < 0 ? errno : EIO);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool OutputFile::commit(std::string* error) {
  if (fd_ < 0) {
    if (error) *error = failure(EBADF);
    return false;
  }
  int err = 0;
  if (::fsync(fd_) != 0) err = errno;
  if (::close(fd_) != 0 && err == 0) err = errno;
  fd_ = -1;
  if (err == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0) err = errno;
  if (err != 0) {
    if (error) *error = failure(err == EEXIST || err == ENOTEMPTY ? EISDIR : err);
    discard();
    return false;
  }
  temp_.clear();
  std::string folder = std::filesystem::path(target_).parent_path().string();
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace print::engine

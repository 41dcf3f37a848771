#include "platform/sort/work_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <limits>
#include <mutex>
#include <random>
#include <string_view>

#include "platform/files/extfh.h"
#include "platform/files/file_names.h"
#include "platform/sort/extsm.h"

namespace platform::sort {

namespace {

std::mutex gNamesMutex;
std::deque<std::string> gForcedSuffixes;
std::uint64_t gCounter = 0;

std::string nextSuffix() {
  std::lock_guard lock(gNamesMutex);
  if (!gForcedSuffixes.empty()) {
    std::string s = std::move(gForcedSuffixes.front());
    gForcedSuffixes.pop_front();
    return s;
  }
  static std::mt19937_64 random{std::random_device{}()};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%ld-%llu-%016llx", static_cast<long>(getpid()),
                static_cast<unsigned long long>(++gCounter),
                static_cast<unsigned long long>(random()));
  return buf;
}

}  // namespace

std::unique_ptr<WorkFile> WorkFile::create(const std::string& folder, const std::string& baseName) {
  // A name that exists (a file, a link, anything) is passed over; any other failure means the
  // folder cannot take a work file.
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string path = folder + "/" + baseName + ".sort-" + nextSuffix();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return std::unique_ptr<WorkFile>(new WorkFile(fd, std::move(path)));
    if (errno != EEXIST && errno != ELOOP) return nullptr;
  }
  return nullptr;  // errno: EEXIST or ELOOP
}

WorkFile::~WorkFile() {
  ::unlink(path_.c_str());
  ::close(fd_);
}

bool WorkFile::write(const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::pwrite(fd_, data, n, static_cast<off_t>(size_));
    if (w < 0 && errno == EINTR) continue;
    if (w == 0) errno = ENOSPC;
    if (w <= 0) return false;  // disk full, file too large, i/o error (errno says which)
    data += w;
    n -= static_cast<std::size_t>(w);
    size_ += static_cast<std::uint64_t>(w);
  }
  return true;
}

bool WorkFile::readAt(std::uint64_t offset, std::uint8_t* data, std::size_t n) const {
  while (n > 0) {
    ssize_t r = ::pread(fd_, data, n, static_cast<off_t>(offset));
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) errno = EIO;  // cut short
    if (r <= 0) return false;
    data += r;
    n -= static_cast<std::size_t>(r);
    offset += static_cast<std::uint64_t>(r);
  }
  return true;
}

bool WorkFile::clear() {
  if (::ftruncate(fd_, 0) != 0) return false;
  size_ = 0;
  return true;
}

bool RunWriter::append(const std::uint8_t* data, std::size_t n) {
  if (buffer_.size() + n > buffer_.capacity() && !flush()) return false;
  if (n > buffer_.capacity()) return file_.write(data, n);
  buffer_.insert(buffer_.end(), data, data + n);
  return true;
}

bool RunWriter::flush() {
  bool ok = buffer_.empty() || file_.write(buffer_.data(), buffer_.size());
  buffer_.clear();
  return ok;
}

RunReader::RunReader(const WorkFile& file, std::uint64_t offset, std::uint64_t count,
                     std::size_t length, std::size_t bufferRecords)
    : file_(file), offset_(offset), left_(count), length_(length),
      buffer_(length * std::max<std::size_t>(1, bufferRecords)) {}

bool RunReader::fill() {
  std::size_t records = std::min<std::uint64_t>(left_, buffer_.size() / length_);
  std::size_t bytes = records * length_;
  pos_ = end_ = buffer_.data();
  if (records == 0) return true;
  if (!file_.readAt(offset_, buffer_.data(), bytes)) return false;
  offset_ += bytes;
  left_ -= records;
  end_ = buffer_.data() + bytes;
  return true;
}

namespace {

// The process id in a work-file name "<base>.sort-<pid>-<counter>-<16 hex digits>"; 0 when the
// name is not of that form.
pid_t workFilePid(std::string_view name, std::string_view base) {
  std::string prefix = std::string(base) + ".sort-";
  if (name.substr(0, prefix.size()) != prefix) return 0;
  std::string_view rest = name.substr(prefix.size());
  auto digits = [&rest](std::size_t maxLength, bool hex) -> std::string_view {
    std::size_t n = 0;
    while (n < rest.size() && (std::isdigit(static_cast<unsigned char>(rest[n])) ||
                               (hex && rest[n] >= 'a' && rest[n] <= 'f')))
      ++n;
    if (n == 0 || n > maxLength) return {};
    std::string_view d = rest.substr(0, n);
    rest.remove_prefix(n);
    return d;
  };
  std::string_view pid = digits(10, false);
  if (pid.empty() || rest.empty() || rest.front() != '-') return 0;
  rest.remove_prefix(1);
  if (digits(20, false).empty() || rest.empty() || rest.front() != '-') return 0;
  rest.remove_prefix(1);
  if (digits(16, true).size() != 16 || !rest.empty()) return 0;
  long long value = 0;
  for (char c : pid) value = value * 10 + (c - '0');
  return value > 0 && value <= std::numeric_limits<pid_t>::max() ? static_cast<pid_t>(value) : 0;
}

}  // namespace

std::size_t removeLeftoverWorkFiles(std::string_view workName) {
  std::filesystem::path work(files::resolveFileName(workName));
  std::string base = work.filename().string();
  std::string folder = work.parent_path().empty() ? "." : work.parent_path().string();
  if (base.empty()) return 0;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  std::size_t removed = 0;
  const uid_t me = ::geteuid();
  while (const dirent* e = ::readdir(dir)) {
    pid_t pid = workFilePid(e->d_name, base);
    if (pid == 0 || pid == ::getpid()) continue;
    // Only a process that is gone for certain: any other answer (alive, or not ours to signal)
    // keeps the file.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != me) continue;
    if (::unlinkat(::dirfd(dir), e->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

namespace testing {
void useWorkFileSuffixes(std::vector<std::string> suffixes) {
  std::lock_guard lock(gNamesMutex);
  gForcedSuffixes.assign(suffixes.begin(), suffixes.end());
}
}  // namespace testing

}  // namespace platform::sort

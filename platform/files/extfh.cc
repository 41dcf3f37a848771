#include "platform/files/extfh.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "platform/files/open_file.h"

namespace platform::files {

void OpenFileCloser::operator()(OpenFile* f) const { delete f; }

// --- test hook ------------------------------------------------------------------------------------

namespace {

struct Failure {
  std::uint16_t operation;
  int remaining;
  FileStatus status;
};
std::mutex gHookMutex;
std::vector<Failure> gFailures;
std::atomic<bool> gAnyFailure{false};

bool hookFires(std::uint16_t operation, FileStatus& status) {
  if (!gAnyFailure.load(std::memory_order_relaxed)) return false;
  std::lock_guard<std::mutex> guard(gHookMutex);
  bool fired = false;
  for (auto it = gFailures.begin(); it != gFailures.end();) {
    if (it->operation == 0 || it->operation == operation) {
      if (--it->remaining == 0) {
        if (!fired) status = it->status;
        fired = true;
        it = gFailures.erase(it);
        continue;
      }
    }
    ++it;
  }
  gAnyFailure = !gFailures.empty();
  return fired;
}

}  // namespace

namespace testing {
void failNth(std::uint16_t operation, int n, FileStatus status) {
  std::lock_guard<std::mutex> guard(gHookMutex);
  if (n < 1) n = 1;
  gFailures.push_back({operation, n, status});
  gAnyFailure = true;
}
void clearFailures() {
  std::lock_guard<std::mutex> guard(gHookMutex);
  gFailures.clear();
  gAnyFailure = false;
}
}  // namespace testing

// --- names ----------------------------------------------------------------------------------------

std::string resolveFileName(std::string_view name) {
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
  std::string out;
  if (!name.empty() && name.front() == '$') {
    auto sep = name.find_first_of("\\/", 1);
    std::string var(name.substr(1, sep == std::string_view::npos ? std::string_view::npos : sep - 1));
    const char* value = var.empty() ? nullptr : std::getenv(("dd_" + var).c_str());
    if (!value && !var.empty()) value = std::getenv(var.c_str());
    if (!value) {
      value = std::getenv("TMPDIR");
      if (!value || !*value) value = "/tmp";
      static std::mutex m;
      static std::set<std::string> told;
      std::lock_guard<std::mutex> guard(m);
      if (told.insert(var).second)
        std::fprintf(stderr, "file names with $%s: neither dd_%s nor %s is set, using %s\n", var.c_str(),
                     var.c_str(), var.c_str(), value);
    }
    out = value;
    if (sep != std::string_view::npos) out.append(name.substr(sep));
  } else {
    out.assign(name);
  }
  for (auto& c : out)
    if (c == '\\') c = '/';
  return out;
}

// --- the output budget ----------------------------------------------------------------------------

namespace {
constexpr std::size_t kDefaultOutputBudget = std::size_t{64} << 20;
std::atomic<std::size_t> gOutputBudget{0};  // 0: the environment's or the default
}  // namespace

void setOutputBudget(std::size_t bytes) { gOutputBudget = bytes; }

std::size_t outputBudget() {
  if (std::size_t set = gOutputBudget.load()) return set;
  const char* v = std::getenv("TARMIK_OUTPUT_BUDGET");
  if (!v || !*v) return kDefaultOutputBudget;
  std::size_t n = 0;
  std::string_view s(v);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size() || n == 0) return kDefaultOutputBudget;
  return n;
}

// --- helpers shared by the kinds of file ----------------------------------------------------------

std::string buildPathFor(const std::string& path) { return path + ".new"; }

std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool fsyncPath(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

FileStatus statusFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return kStatusFileMissing;
    case EACCES:
    case EPERM:
    case EROFS:
      return kStatusNoPermission;
    default:
      return kStatusIoError;
  }
}

// --- the entry ------------------------------------------------------------------------------------

namespace {

std::uint8_t modeOf(std::uint16_t op) {
  return op == FH_OPEN_INPUT ? OPEN_INPUT : op == FH_OPEN_OUTPUT ? OPEN_OUTPUT : OPEN_I_O;
}

FileStatus open(std::uint16_t op, FileControlBlock& fcb) {
  if (fcb.handle) return kStatusAlreadyOpen;
  std::string path = resolveFileName(fcb.name());
  if (path.empty()) return kStatusFileMissing;
  std::unique_ptr<OpenFile> file;
  FileStatus st;
  if (fcb.FCBOrganisation == ORG_INDEXED)
    st = openIndexed(op, fcb, path, file);
  else if (fcb.FCBOrganisation == ORG_SEQUENTIAL && fcb.FCBRecordingMode == RECORDING_VARIABLE)
    st = openDataView(op, fcb, path, file);
  else if (fcb.FCBOrganisation == ORG_SEQUENTIAL)
    st = openSequential(op, fcb, path, file);
  else
    st = kStatusAttributesDiffer;
  if (st == kStatusOk) {
    file->openMode = modeOf(op);
    fcb.FCBOpenMode = file->openMode;
    fcb.handle.reset(file.release());
  }
  return st;
}

FileStatus notOpen(std::uint16_t op) {
  switch (op) {
    case FH_WRITE:
      return kStatusNotAllowedWrite;
    case FH_REWRITE:
    case FH_DELETE:
      return kStatusNotAllowedRewrite;
    default:
      return kStatusNotAllowedRead;
  }
}

FileStatus dispatch(std::uint16_t op, FileControlBlock& fcb) {
  switch (op) {
    case FH_OPEN_INPUT:
    case FH_OPEN_OUTPUT:
    case FH_OPEN_I_O:
      return open(op, fcb);
    case FH_CLOSE: {
      FileStatus st = kStatusOk;
      if (fcb.handle) st = fcb.handle->close();
      fcb.handle.reset();
      fcb.FCBOpenMode = OPEN_CLOSED;
      return st;
    }
    default:
      break;
  }
  OpenFile* f = fcb.handle.get();
  if (!f) return notOpen(op);
  if (op != FH_REWRITE && op != FH_DELETE) f->releaseRecordLock();
  std::uint8_t mode = f->openMode;
  switch (op) {
    case FH_READ_NEXT:
      if (mode == OPEN_OUTPUT) return kStatusNotAllowedRead;
      return f->readNext(fcb);
    case FH_READ_KEY:
      if (mode == OPEN_OUTPUT) return kStatusNotAllowedRead;
      return f->readKey(fcb);
    case FH_START_EQUAL:
    case FH_START_GREATER:
    case FH_START_NOT_LESS:
      if (mode == OPEN_OUTPUT) return kStatusNotAllowedRead;
      return f->start(op, fcb);
    case FH_WRITE:
      if (mode == OPEN_INPUT) return kStatusNotAllowedWrite;
      return f->write(fcb);
    case FH_REWRITE:
      if (mode != OPEN_I_O) return kStatusNotAllowedRewrite;
      return f->rewrite(fcb);
    case FH_DELETE:
      if (mode != OPEN_I_O) return kStatusNotAllowedRewrite;
      return f->erase(fcb);
    default:
      return kStatusIoError;  // not an operation of the handler
  }
}

}  // namespace

void EXTFH(std::uint16_t operation, FileControlBlock& fcb) {
  FileStatus hooked;
  if (hookFires(operation, hooked)) {
    fcb.FCBStatus = hooked;
    return;
  }
  try {
    fcb.FCBStatus = dispatch(operation, fcb);
  } catch (const std::bad_alloc&) {
    fcb.FCBStatus = kStatusIoError;
  } catch (...) {
    fcb.FCBStatus = kStatusIoError;
  }
}

// --- control blocks as the programs fill them -----------------------------------------------------

namespace {
void fillCommon(FileControlBlock& fcb, std::string_view name, std::span<std::uint8_t> area) {
  fcb.FCBNamePointer = name.data();
  fcb.FCBNameLength = static_cast<std::uint16_t>(name.size());
  fcb.FCBRecordPointer = area.data();
  fcb.FCBMaxRecordLength = fcb.FCBRecordLength = fcb.FCBMinRecordLength =
      static_cast<std::uint16_t>(area.size());
  fcb.FCBOpenMode = OPEN_CLOSED;
}
}  // namespace

FileControlBlock indexedFile(std::string_view name, std::span<std::uint8_t> recordArea,
                             const std::uint8_t* keyDefinitionBlock, std::uint8_t accessMode) {
  FileControlBlock fcb;
  fillCommon(fcb, name, recordArea);
  fcb.FCBOrganisation = ORG_INDEXED;
  fcb.FCBAccessMode = accessMode;
  fcb.FCBRecordingMode = RECORDING_FIXED;
  fcb.FCBKeyPointer = keyDefinitionBlock;
  return fcb;
}

FileControlBlock sequentialFile(std::string_view name, std::span<std::uint8_t> recordArea) {
  FileControlBlock fcb;
  fillCommon(fcb, name, recordArea);
  fcb.FCBOrganisation = ORG_SEQUENTIAL;
  fcb.FCBAccessMode = ACCESS_SEQUENTIAL;
  fcb.FCBRecordingMode = RECORDING_FIXED;
  return fcb;
}

FileControlBlock dataView(std::string_view indexedName, std::span<std::uint8_t> recordArea) {
  FileControlBlock fcb;
  fillCommon(fcb, indexedName, recordArea);
  fcb.FCBOrganisation = ORG_SEQUENTIAL;
  fcb.FCBAccessMode = ACCESS_SEQUENTIAL;
  fcb.FCBRecordingMode = RECORDING_VARIABLE;
  return fcb;
}

}  // namespace platform::files

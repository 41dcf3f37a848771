#include "print/engine/real/jobs.h"

#include <atomic>
#include <filesystem>
#include <thread>

#include <QCoreApplication>

#include "platform/windows/app.h"
#include "platform/windows/wnd.h"
#include "print/engine/real/busy.h"
#include "print/engine/real/engine.h"

namespace print::engine {

namespace w = platform::windows;

std::string jobTitle(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  return name.empty() ? "Druckauftrag" : job::readableName(name);
}

namespace {
// Reading a large job takes a second or two. Meanwhile the program shows the wait cursor, and the
// window system's events other than the user's input go through, so that the windows stay painted
// (what a file dialog that just closed uncovered is drawn again at once); the user's keys and
// clicks wait until the job is read. Without a GUI application the file is just read.
job::ParseResult ReadShowingBusy(const std::string& path) {
  BusyCursor busy;
  if (!busy.shown()) return job::loadJobFile(path);
  std::atomic<bool> done = false;
  job::ParseResult r;
  std::thread reader([&] {
    r = job::loadJobFile(path);
    done = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);  // wakes the loop
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
  reader.join();
  return r;
}
}  // namespace

std::optional<LoadedJob> Jobs::read(const std::string& path) {
  job::ParseResult r = ReadShowingBusy(path);
  if (!r.ok) {
    // A file that cannot be opened or read is named by the message already.
    engine_.setError(r.failure == job::ParseResult::Failure::Access ? r.error
                                                                    : job::readableName(path) + ": " + r.error);
    return std::nullopt;
  }
  LoadedJob j;
  j.job = std::make_shared<const job::Job>(std::move(r.job));
  j.path = path;
  j.title = jobTitle(path);
  return j;
}

bool Jobs::setCommandLine(const std::string& fileName) {
  commandLine_.reset();
  commandLineHandedOver_ = false;
  if (fileName.find_first_not_of(' ') == std::string::npos) return true;  // no job named
  auto j = read(fileName);
  if (!j) return false;
  commandLine_ = std::move(j);
  return true;
}

bool Jobs::load(const std::string& path, HWND window) {
  // The host opens the file of its command line right after start-up: it gets the job read then,
  // not a second copy of a job that may take a hundred megabytes. A later open reads the file anew.
  std::optional<LoadedJob> j;
  if (commandLine_ && !commandLineHandedOver_ && commandLine_->path == path) {
    j = commandLine_;
    commandLineHandedOver_ = true;
  } else {
    j = read(path);
  }
  if (!j) {
    engine_.fail(window, engine_.lastError());
    return false;
  }
  HWND main = 0;
  if (w::CWnd* wnd = w::CWnd::FromHandle(window)) {
    if (w::CWnd* top = wnd->GetTopLevelParent()) main = top->m_hWnd;
  }
  if (!main) {
    if (w::CWnd* m = w::AfxGetMainWnd()) main = m->m_hWnd;
  }
  pending_.push_back({std::move(*j), main});
  engine_.host().scheduleOpen();
  return true;
}

bool Jobs::entryPoint(HWND window, const std::string& text) {
  // "/o <path>": the whole rest is the path, blanks included; quotes around it are removed.
  if (text.size() < 3 || text[0] != '/' || (text[1] != 'o' && text[1] != 'O') || text[2] != ' ') {
    engine_.setError("Unbekannter Befehl: " + text);
    return false;
  }
  std::string path = text.substr(3);
  std::size_t start = path.find_first_not_of(' ');
  if (start == std::string::npos) {
    engine_.setError("Kein Druckauftrag angegeben.");
    return false;
  }
  path.erase(0, start);
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
  return load(path, window);
}

std::vector<Jobs::Pending> Jobs::takePending() {
  std::vector<Pending> todo;
  todo.swap(pending_);
  return todo;
}

std::optional<LoadedJob> Jobs::takeAwaited() {
  std::optional<LoadedJob> j = std::move(awaited_);
  awaited_.reset();
  return j;
}

void Jobs::clear() {
  pending_.clear();
  awaited_.reset();
  commandLine_.reset();
  commandLineHandedOver_ = false;
}

}  // namespace print::engine

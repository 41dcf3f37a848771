#include "print/engine/real/output.h"

#include <chrono>
#include <filesystem>

#include <QCoreApplication>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/door/open.h"
#include "print/engine/preview_ids.h"
#include "print/engine/real/busy.h"
#include "print/engine/real/engine.h"
#include "print/engine/real/output_file.h"
#include "print/engine/real/page_range.h"
#include "print/engine/real/render.h"

namespace print::engine {

namespace {

// Creates the PDF folder if it is missing, through the door: the folders above it as usual, the
// folder itself for its owner only (member lists land there).
bool makePdfFolder(const std::filesystem::path& folder) {
  namespace door = platform::door;
  if (folder.has_parent_path() && door::makeFolders(folder.parent_path().string(), 0777) != door::Why::None)
    return false;
  return door::makeFolder(folder.string(), 0700) == door::Why::None;
}

// A print run of many pages takes seconds. Meanwhile the program shows the wait cursor, and before
// each page, at most every 40 ms, the events of the window system other than the user's input are
// let through, as a print abort procedure does: the windows stay painted (what a dialog that just
// closed uncovered is drawn again, so is a window that comes to the front), the toolbars show the
// print commands greyed. The user's keys and clicks wait until the run has ended.
class BusyRun {
 public:
  void step() {
    auto now = std::chrono::steady_clock::now();
    if (stepped_ && now - last_ < kInterval) return;
    stepped_ = true;
    last_ = now;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }

 private:
  static constexpr std::chrono::milliseconds kInterval{40};
  BusyCursor cursor_;
  bool stepped_ = false;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace

std::string Output::pdfFolder() const {
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/tmp";
  std::string folder = engine_.config().text("pdf.folder", home + "/Kessbor-PDF");
  if (folder.rfind("~/", 0) == 0) folder = home + folder.substr(1);
  return folder;
}

std::string Output::currentPrinter(const Preview* p) const {
  if (p && !p->printer.empty()) return p->printer;
  return engine_.config().text("printer.default", kPdfPrinter);
}

std::vector<std::string> Output::printerNames() {
  std::vector<std::string> names{kPdfPrinter};
  ensureGui();
  for (const QString& n : QPrinterInfo::availablePrinterNames()) {
    std::string s = n.toStdString();
    // Names must fit the host's buffer, terminator included, with the brackets of a flagged printer.
    if (s.empty() || s.size() > static_cast<std::size_t>(kPrinterNameBufferSize - 3) || s == kPdfPrinter) continue;
    names.push_back(std::move(s));
  }
  return names;
}

bool Output::print(const job::Job& job, const std::string& title, const std::vector<int>& pages,
                   const std::string& printer) {
  std::string error;
  namespace fs = std::filesystem;
  ensureGui();
  BusyRun busy;
  PageStep step = [&busy] { busy.step(); };
  if (printer.rfind("PDF:", 0) == 0) {
    if (!writePdf(printer.substr(4), job, pages, title, &error, step)) {
      engine_.setError(error);
      return false;
    }
    return true;
  }
  if (printer == kPdfPrinter) {
    fs::path folder(pdfFolder());
    if (!makePdfFolder(folder)) {
      engine_.setError("Der PDF-Ordner kann nicht angelegt werden: " + job::readableName(folder.string()));
      return false;
    }
    std::string stem = fs::path(title).stem().string();
    if (stem.empty()) stem = "Druckauftrag";
    // A free name: nothing of that name, not even a dangling link, is there.
    auto taken = [](const fs::path& p) {
      std::error_code ec;
      return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
    };
    fs::path target = folder / (stem + ".pdf");
    for (int n = 2; taken(target) && n < 1000; ++n) target = folder / (stem + " (" + std::to_string(n) + ").pdf");
    if (!writePdf(target.string(), job, pages, title, &error, step)) {
      engine_.setError(error);
      return false;
    }
    return true;
  }
  QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(printer));
  if (info.isNull()) {
    engine_.setError("Der Drucker ist nicht bekannt: " + job::readableName(printer));
    return false;
  }
  QPrinter device(info, QPrinter::HighResolution);
  device.setFullPage(true);
  device.setDocName(QString::fromStdString(title));
  if (!printPages(device, job, pages, &error, step)) {
    engine_.setError(error);
    return false;
  }
  return true;
}

bool Output::printRequest(Preview* p, HWND window, UINT command, const char* printer, const char* range) {
  std::shared_ptr<const job::Job> job;
  std::string title;
  int current = 0;
  if (p) {
    job = p->job;
    title = p->title;
    current = p->page;
  } else if (const auto& commandLine = engine_.jobs().commandLine(); !window && commandLine) {
    job = commandLine->job;  // no window: the job of the command line
    title = commandLine->title;
  }
  if (!job) {
    engine_.fail(window, "Es ist kein Druckauftrag geladen.");
    return false;
  }
  if (p && p->printing) return false;
  std::vector<int> pages;
  if (command == kHookPrintRange) {
    std::vector<PageSpan> spans;
    if (!range || !parsePageRange(range, &spans)) {
      engine_.fail(window, "Der Seitenbereich ist ungültig.");
      return false;
    }
    pages = pagesOf(spans, job->pages.size());
    if (pages.empty()) {
      engine_.fail(window, "Im Seitenbereich liegt keine Seite des Druckauftrags.");
      return false;
    }
  } else if (command == kCmdPrintCurrent) {
    pages = {current};
  } else {
    for (int i = 0; i < static_cast<int>(job->pages.size()); ++i) pages.push_back(i);
  }
  std::string name = printer ? printer : "";
  if (name.empty()) name = currentPrinter(p);
  std::uint32_t handle = p ? p->handle : 0;
  if (p) p->printing = true;
  bool ok = print(*job, title, pages, name);
  // The events let through while printing may have closed the preview: it is looked up again.
  if (Preview* after = engine_.previews().byHandle(handle)) {
    after->printing = false;
    if (ok) after->printer = name;
  }
  if (!ok) engine_.fail(window, engine_.lastError());
  return ok;
}

bool Output::saveJob(Preview* p, HWND window, const char* path) {
  if (!p || !p->job) {
    engine_.fail(window, "Es ist kein Druckauftrag geladen.");
    return false;
  }
  if (!path || !*path) {
    engine_.fail(window, "Kein Dateiname für den Druckauftrag angegeben.");
    return false;
  }
  std::string target = path;
  std::string error;
  OutputFile out("Der Druckauftrag kann nicht gespeichert werden");
  auto write = [&out, &error](std::string_view piece) { return out.write(piece, &error); };
  if (!out.create(target, 0666, &error) || !job::formatJob(*p->job, write) || !out.commit(&error)) {
    engine_.fail(window, error);
    return false;
  }
  p->path = target;
  p->title = jobTitle(target);
  return true;
}

}  // namespace print::engine

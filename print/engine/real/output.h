// The engine's output: the printers it offers, a job printed on a printer or into a PDF file, and
// a job saved as a job file.
//
// The printer "PDF" writes each print run as a new file into the folder of the setting pdf.folder
// (created for its owner only when missing); "PDF:<path>" writes one file at that path; any other
// name is a printer of the system. A preview prints on the printer it used last, else on the
// configured default printer. Failures are reported to the user in a box owned by the asking
// window (none: only kept as the engine's lastError, for kzfprint).
//
//   Output& out = Engine::get().output();
//   out.printRequest(preview, view, kCmdPrintAll, "PDF", nullptr);
#pragma once

#include <string>
#include <vector>

#include "print/engine/kz.h"
#include "print/jobfile/kzf.h"

namespace print::engine {

class Engine;
struct Preview;

// The printer that writes PDF files into the folder of the setting pdf.folder; "PDF:<path>" writes
// one file at that path.
inline constexpr const char* kPdfPrinter = "PDF";

class Output {
 public:
  explicit Output(Engine& engine) : engine_(engine) {}

  std::vector<std::string> printerNames();  // "PDF" first, then the system's printers
  std::string currentPrinter(const Preview* p) const;
  std::string pdfFolder() const;

  // `pages` 0-based. `printer` empty: the preview's or the configured default printer.
  bool print(const job::Job& job, const std::string& title, const std::vector<int>& pages,
             const std::string& printer);
  // A print request of the hook: kCmdPrintCurrent, kCmdPrintAll, or kHookPrintRange with `range`.
  // Without a preview and without a window, the command line's job is printed.
  bool printRequest(Preview* p, HWND window, UINT command, const char* printer, const char* range);
  bool saveJob(Preview* p, HWND window, const char* path);

 private:
  Engine& engine_;
};

}  // namespace print::engine

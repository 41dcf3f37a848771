// Test support for the engine's tests: a temporary folder with a configuration, the sample job,
// a small stand-in of the preview host (a main window that opens a view for each code-7 record,
// views that keep every WM_COMMAND and tab record the engine sends), and PDF inspection.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/windows/afx.h"
#include "print/engine/kz.h"
#include "print/engine/preview_ids.h"

namespace print::engine::testing {

namespace w = platform::windows;

std::string samplePath();  // print/samples/mitgliederliste.kzf in the source tree
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
int pdfPageCount(const std::string& path);  // "/Type /Page" objects
// pdftotext's text of the file; false when pdftotext is not installed.
bool pdfText(const std::string& path, std::string* text);

// A view of the host: the form 118 with the engine's preview control and the tab strip.
class HostView : public w::CWnd {
 public:
  std::uint32_t handle = 0;
  std::vector<std::pair<w::WPARAM, w::LPARAM>> commands;  // WM_COMMAND as received
  std::vector<std::pair<int, std::string>> tabs;           // code 17: number and text
  w::LRESULT WindowProc(w::UINT msg, w::WPARAM wParam, w::LPARAM lParam) override;
  // The last page report as "page/count", "" when none came.
  std::string lastPage() const;
  int lastZoom() const;  // the last zoom report (0 stands for 100), -1 when none came
  w::CWnd* control() const { return GetDlgItem(static_cast<int>(kPreviewControlId)); }
};

// The host's main window: a code-7 record opens a titled view, as the host's frame does.
class HostMain : public w::CWnd {
 public:
  std::vector<std::string> titles;
  std::vector<std::pair<int, std::uint32_t>> locks;  // code 8: item and flag
  std::vector<std::unique_ptr<HostView>> views;
  w::LRESULT WindowProc(w::UINT msg, w::WPARAM wParam, w::LPARAM lParam) override;
  HostView* openView(const std::string& title);  // what the host does for code 7
};

// Temporary folder, configuration file, resource library made current, preview classes
// registered, and a host main window.
class EngineFixture {
 public:
  explicit EngineFixture(const std::string& config = "");
  ~EngineFixture();
  std::string folder;
  std::string configPath;
  std::string pdfFolder;
  w::HMODULE resources = 0;
  std::unique_ptr<HostMain> main;
};

}  // namespace print::engine::testing

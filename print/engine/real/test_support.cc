/*
 * Support for the engine's tests: file helpers, PDF checks, recording host windows and a fixture
 * that builds the engine's whole environment. PDF pages are counted in the file's raw text, and
 * the text is taken through the external pdftotext. HostMain opens a HostView for each
 * open-preview record it receives. Views log commands and added tabs, and lastPage and lastZoom
 * read that log back newest first. EngineFixture writes a config into a scratch folder, points the
 * engine at it, loads the resource library and creates the main window. Its destructor tears these
 * down in reverse order and removes the folder.
 */
#include "print/engine/real/test_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "print/engine/preview_records.h"
#include "print/engine/real/engine.h"
#include "print/engine/real/render.h"
#include "testing/scratch_folder.h"

namespace print::engine::testing {

std::string samplePath() { return std::string(KZ_SOURCE_DIR) + "/print/samples/mitgliederliste.kzf"; }

// An unreadable file yields an empty string, and no error is reported.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& content) {
  // Parent folders are created first; a failed write is not reported.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Counts "/Type /Page" matches that are not followed by 's', so "/Type /Pages" nodes are left out.
// 11 is the length of "/Type /Page". Only this exact spelling, with one space, is found.
int pdfPageCount(const std::string& path) {
  std::string pdf = readFile(path);
  int n = 0;
  for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
    if (at + 11 >= pdf.size() || pdf[at + 11] != 's') ++n;
  return n;
}

bool pdfText(const std::string& path, std::string* text) {
  // Returns false both when pdftotext is not on the path and when it fails.
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) return false;
  std::string cmd = "pdftotext -q '" + path + "' -";
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return false;
  text->clear();
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
  // Succeeds only when pdftotext exits with status 0.
  return pclose(f) == 0;
}

w::LRESULT HostView::WindowProc(w::UINT msg, w::WPARAM wParam, w::LPARAM lParam) {
  // The dialog hook supplies the handle, and the two calls after it need that handle, so the order
  // matters.
  if (msg == kMsgPreviewReady) {
    handle = static_cast<std::uint32_t>(PreviewDlgHook(m_hWnd, kMsgPreviewReady, 0, 0));
    std::uint32_t mainState = 0, childState = 0;
    KZGetWindowStates(handle, &mainState, &childState, 0, 0);
    KZPreviewReady(handle, 0, 0);
    return 1;
  }
  // Each (wParam, lParam) pair is kept in arrival order for lastPage and lastZoom.
  if (msg == w::WM_COMMAND) {
    commands.emplace_back(wParam, lParam);
    return 1;
  }
  if (msg == w::WM_COPYDATA) {
    auto* cds = reinterpret_cast<w::COPYDATASTRUCT*>(lParam);
    PreviewCopyData rec(cds->lpData, cds->cbData);
    // A record without a number becomes tab 0, and one without text becomes "?". Tab numbers start
    // at 1, so tab 3 goes to index 2.
    if (rec.code() == PreviewCopyData::kCodeAddTab) {
      tabs.emplace_back(rec.tabNumber().value_or(0), rec.tabText().value_or("?"));
      // As the host's view does: the tab into the tab strip, its number as its item data.
      if (auto* strip = dynamic_cast<w::CTabCtrl*>(GetDlgItem(static_cast<int>(kTabControlId))))
        strip->InsertItem(tabs.back().first - 1, tabs.back().second, tabs.back().first);
    }
    return 0;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}

// Takes the latest page report's lParam as low word / high word. For example, 0x00050002 gives
// "2/5". Returns an empty string when there is no report.
std::string HostView::lastPage() const {
  for (auto it = commands.rbegin(); it != commands.rend(); ++it)
    if (it->first == kCmdPageReport)
      return std::to_string(w::LOWORD(static_cast<std::uintptr_t>(it->second))) + "/" +
             std::to_string(w::HIWORD(static_cast<std::uintptr_t>(it->second)));
  return "";
}

// Returns -1 when no zoom report has arrived.
int HostView::lastZoom() const {
  for (auto it = commands.rbegin(); it != commands.rend(); ++it)
    if (it->first == kCmdZoomReport) return static_cast<int>(it->second);
  return -1;
}

w::LRESULT HostMain::WindowProc(w::UINT msg, w::WPARAM wParam, w::LPARAM lParam) {
  if (msg == w::WM_COPYDATA) {
    auto* cds = reinterpret_cast<w::COPYDATASTRUCT*>(lParam);
    PreviewCopyData rec(cds->lpData, cds->cbData);
    if (rec.code() == PreviewCopyData::kCodeOpenPreview) openView(rec.title().value_or(""));
    // A missing item is logged as 0 and a missing flag as ~0u.
    if (rec.code() == PreviewCopyData::kCodeLock) locks.emplace_back(rec.lockItem().value_or(0), rec.lockFlag().value_or(~0u));
    return 1;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}

// The order is: create the 800 by 600 child window, create dialog 118's controls in it, attach the
// preview, then send WM_INITDIALOG through the hook. The returned pointer stays valid while views
// keeps its unique_ptr.
HostView* HostMain::openView(const std::string& title) {
  titles.push_back(title);
  auto v = std::make_unique<HostView>();
  v->CreateEx(nullptr, title, w::WS_CHILD | w::WS_VISIBLE, w::RECT{0, 0, 800, 600}, this, 0);
  w::CreateDialogControls(v.get(), 118);
  KZAttachPreview(0, v->m_hWnd, 0, 0);
  PreviewDlgHook(v->m_hWnd, w::WM_INITDIALOG, 0, 0);
  views.push_back(std::move(v));
  return views.back().get();
}

// The config's pdf.folder line comes first, followed by the caller's text. Engine::reset runs
// after KZ_ENGINE_CONFIG is set.
EngineFixture::EngineFixture(const std::string& config) {
  ensureGui();
  folder = test_support::folderForTheRun("kzengine");
  configPath = folder + "/qor30kzq.conf";
  pdfFolder = folder + "/pdf";
  writeFile(configPath, "pdf.folder = " + pdfFolder + "\n" + config);
  setenv("KZ_ENGINE_CONFIG", configPath.c_str(), 1);
  Engine::reset();
  resources = w::LoadResourceLibrary(KZResourceLibraryName(0, 0));
  w::AfxSetResourceHandle(resources);
  RegisterPreviewWindow();
  main = std::make_unique<HostMain>();
  main->CreateEx(nullptr, "Kessbor Druckvorschau", w::WS_OVERLAPPEDWINDOW, w::RECT{0, 0, 1000, 800}, nullptr, 0);
}

// Views are destroyed before main. Host closing comes before the resources are freed, and host
// closed after. Pending messages and deferred deletes are flushed before the engine is reset and
// the folder removed.
EngineFixture::~EngineFixture() {
  for (auto& v : main->views) v->DestroyWindow();
  main->DestroyWindow();
  UnRegisterPreviewWindow();
  KZHostClosing(0, 0, 0);
  w::AfxSetResourceHandle(0);
  if (resources) w::FreeResourceLibrary(resources);
  KZHostClosed(0, 0);
  w::PumpMessages();
  w::FlushDeferredDeletes();
  Engine::reset();
  unsetenv("KZ_ENGINE_CONFIG");
  std::filesystem::remove_all(folder);
}

}  // namespace print::engine::testing

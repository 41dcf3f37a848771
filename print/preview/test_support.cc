/*
 * Builds the fixture's environment: a per-run copy of the engine's resource library with a small
 * file for every image it names, a private config folder through XDG_CONFIG_HOME, and the reset
 * fake engine pointed at that library. Each test then gets a fresh CPrevApp. start and stop drive
 * InitInstance and ExitInstance around message pumping and deferred deletes. Helpers send
 * WM_COPYDATA records and read menu states through a recording CCmdUI.
 */
#include "print/preview/test_support.h"
#include "testing/scratch_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace print::preview::testing {

namespace fs = std::filesystem;

std::string TempFolder(const std::string& tag) { return test_support::folderForTheRun("preview-" + tag); }

const std::string& ResourceLibrary() {
  // A function-local static: the copy is made on the first call only, and every later call in the
  // program returns the same path.
  static const std::string path = [] {
    const std::string folder = TempFolder("res");
    std::ifstream in(KZRES_LIBRARY);
    std::stringstream text;
    text << in.rdbuf();
    std::string krc = text.str();
    // Every image the library names must exist; the host never draws them in these tests.
    // Image lines read: icon|bitmap NAME "FILE".
    std::istringstream lines(krc);
    // For example, the line icon app "img/app.png" creates img/app.png under the folder, holding
    // the text "png". Lines of any other kind are skipped, as are lines with no name, no opening
    // quote, no closing quote (getline hits eof) or an empty file part.
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string kind, name, file;
      words >> kind >> name >> std::ws;
      if ((kind != "icon" && kind != "bitmap") || name.empty() || words.get() != '"') continue;
      if (!std::getline(words, file, '"') || words.eof() || file.empty()) continue;
      fs::path image = fs::path(folder) / file;
      // Creating parent folders lets image names contain sub-folders.
      fs::create_directories(image.parent_path());
      std::ofstream(image) << "png";
    }
    // The text is written back unchanged, so every file it names sits at that name in the same
    // folder.
    std::ofstream(folder + "/kzres.krc") << krc;
    return folder + "/kzres.krc";
  }();
  return path;
}

LRESULT SendRecord(HWND w, std::string& bytes) {
  COPYDATASTRUCT cds;
  cds.cbData = static_cast<DWORD>(bytes.size());
  cds.lpData = bytes.data();
  // lpData points into `bytes`, which must outlive the send; the non-const reference gives a
  // writable pointer.
  return platform::windows::SendMessage(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

LRESULT SendRecord(CWnd* w, print::engine::PreviewCopyDataBuilder& b) {
  // The builder's bytes are copied into a local that lives until the send returns.
  std::string bytes = b.bytes();
  return SendRecord(w->m_hWnd, bytes);
}

void HostTest::SetUp() {
  config_ = TempFolder("config");
  // Set before the app exists, so profile settings read and written by CPrevApp go to this test's
  // folder.
  setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  fake::reset();
  // The fake engine is reset and given the library path before CPrevApp is built, because
  // LoadEngineResources asks the engine for that path.
  fake::engine().resourceLibrary() = ResourceLibrary();
  app_ = std::make_unique<CPrevApp>();
  clearQuit();
}

void HostTest::TearDown() {
  // A test that started but never stopped still gets its window destroyed and ExitInstance here.
  if (running_) stop();
  FlushDeferredDeletes();
  app_.reset();
  std::error_code ec;
  fs::remove_all(config_, ec);
}

BOOL HostTest::start(std::vector<std::string> args) {
  app_->m_argv = std::move(args);
  running_ = true;
  // running_ is set before InitInstance, so even a failed start is stopped in TearDown.
  BOOL ok = app_->InitInstance();
  PumpMessages();
  return ok;
}

int HostTest::stop() {
  running_ = false;
  // The main window is destroyed only while it still has a handle; deferred deletes are flushed
  // both before and after ExitInstance.
  if (CWnd* w = app_->m_pMainWnd; w && w->m_hWnd) w->DestroyWindow();
  FlushDeferredDeletes();
  int code = app_->ExitInstance();
  FlushDeferredDeletes();
  return code;
}

CPrevFram* HostTest::activeFrame() const {
  // Null when there is no main frame or the active MDI child is not a CPrevFram.
  return main() ? dynamic_cast<CPrevFram*>(main()->MDIGetActive()) : nullptr;
}

CPrevFram* HostTest::openPreview(const std::string& title) {
  print::engine::PreviewCopyDataBuilder b(print::engine::PreviewCopyData::kCodeOpenPreview);
  b.text(6, title);
  // The record goes to the main frame as the engine's would; after pumping, the frame the host
  // made active is returned, or null.
  SendRecord(main(), b);
  PumpMessages();
  return activeFrame();
}

CPrevView* HostTest::viewOf(CPrevFram* frame) const {
  return frame ? dynamic_cast<CPrevView*>(frame->GetActiveView()) : nullptr;
}

namespace {
class StateCmdUI : public CCmdUI {
 public:
  bool enabled = true;
  int check = 0;
  // The state and the changed flag are both recorded; the defaults (enabled, unchecked) stand when
  // no handler calls these.
  void Enable(BOOL on) override {
    enabled = on != 0;
    m_bEnableChanged = true;
  }
  void SetCheck(int c) override { check = c; }
};
}  // namespace

std::pair<bool, int> HostTest::menuState(CCmdTarget* target, UINT id) {
  StateCmdUI ui;
  ui.m_nID = id;
  ui.DoUpdate(target, TRUE);
  return {ui.enabled, ui.check};
}

}  // namespace print::preview::testing

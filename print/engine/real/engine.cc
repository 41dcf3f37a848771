#include "print/engine/real/engine.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/windows/app.h"
#include "platform/windows/controls.h"
#include "platform/windows/wnd.h"
#include "print/engine/kz.h"
#include "print/engine/preview_records.h"
#include "print/engine/real/render.h"

namespace print::engine {

namespace w = platform::windows;

namespace {

constexpr const char* kEngineWindowClass = "KZENGINEWINDOWKZQ";
// The option whose frames take a share of the main window's close lock at their first paint.
constexpr const char* kOptionFrameLocksMain = "option.54";

// One WM_COPYDATA record to `to`, sent from the engine's window.
LRESULT sendRecord(HWND from, HWND to, std::string record) {
  w::COPYDATASTRUCT cds;
  cds.dwData = 0;
  cds.cbData = static_cast<w::DWORD>(record.size());
  cds.lpData = record.data();
  return w::SendMessage(to, w::WM_COPYDATA, from, reinterpret_cast<LPARAM>(&cds));
}

std::string recordHead(std::uint32_t code, std::size_t length) {
  std::string r(length, '\0');
  auto* b = reinterpret_cast<std::uint8_t*>(r.data());
  writeU16(b, static_cast<std::uint16_t>(length));
  writeU32(b + 2, code);
  return r;
}

w::CWnd* engineWindowObject = nullptr;

}  // namespace

std::string jobTitle(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  return name.empty() ? "Druckauftrag" : job::readableName(name);
}

Engine::Engine() { config_ = Config::load(); }

Engine& Engine::get() {
  static Engine* engine = new Engine();  // lives as long as the process
  return *engine;
}

void Engine::reset() {
  Engine& e = get();
  if (engineWindowObject) {
    engineWindowObject->DestroyWindow();
    delete engineWindowObject;
    engineWindowObject = nullptr;
  }
  e.engineWindow_ = 0;
  e.previews_.clear();
  e.pending_.clear();
  e.lockReleases_.clear();
  e.awaiting_.reset();
  e.commandLine_.reset();
  e.commandLineHandedOver_ = false;
  e.printers_.clear();
  e.lastError_.clear();
  e.hostReady_ = false;
  e.nextHandle_ = 1;
  e.reloadConfig();
}

void Engine::reloadConfig() { config_ = Config::load(); }

void Engine::redraw(HWND control) {
  w::CWnd* c = w::CWnd::FromHandle(control);
  if (!c) return;
  c->Invalidate(w::TRUE);
  c->notifyPeer(w::Aspect::Items);
}

void Engine::fail(HWND window, const std::string& text) {
  lastError_ = text;
  if (!window) return;  // the caller reports lastError itself (kzfprint)
  w::Trace("qor30kzq: " + text);
  w::AfxMessageBox(text, w::MB_OK | w::MB_ICONSTOP);
}

// --- jobs ---------------------------------------------------------------------------------------

std::optional<LoadedJob> Engine::readJob(const std::string& path) {
  job::ParseResult r = job::loadJobFile(path);
  if (!r.ok) {
    // A file that cannot be opened or read is named by the message already.
    lastError_ = r.failure == job::ParseResult::Failure::Access ? r.error : job::readableName(path) + ": " + r.error;
    return std::nullopt;
  }
  LoadedJob j;
  j.job = std::make_shared<const job::Job>(std::move(r.job));
  j.path = path;
  j.title = jobTitle(path);
  return j;
}

bool Engine::setCommandLine(const std::string& fileName) {
  commandLine_.reset();
  commandLineHandedOver_ = false;
  if (fileName.find_first_not_of(' ') == std::string::npos) return true;  // no job named
  auto j = readJob(fileName);
  if (!j) return false;
  commandLine_ = std::move(j);
  return true;
}

bool Engine::loadJobFile(const std::string& path, HWND window) {
  // The host opens the file of its command line right after start-up: it gets the job read then,
  // not a second copy of a job that may take a hundred megabytes. A later open reads the file anew.
  std::optional<LoadedJob> j;
  if (commandLine_ && !commandLineHandedOver_ && commandLine_->path == path) {
    j = commandLine_;
    commandLineHandedOver_ = true;
  } else {
    j = readJob(path);
  }
  if (!j) {
    fail(window, lastError_);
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
  schedule();
  return true;
}

bool Engine::entryPoint(HWND window, const std::string& text) {
  // "/o <path>": the whole rest is the path, blanks included; quotes around it are removed.
  if (text.size() < 3 || text[0] != '/' || (text[1] != 'o' && text[1] != 'O') || text[2] != ' ') {
    lastError_ = "Unbekannter Befehl: " + text;
    return false;
  }
  std::string path = text.substr(3);
  std::size_t start = path.find_first_not_of(' ');
  if (start == std::string::npos) {
    lastError_ = "Kein Druckauftrag angegeben.";
    return false;
  }
  path.erase(0, start);
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
  return loadJobFile(path, window);
}

// The host opens its windows from its own message handling, so a job's window is asked for from
// the message queue rather than in the middle of the call that loaded it.
void Engine::schedule() {
  if (engineWindow_) {
    w::PostMessage(engineWindow_, kMsgOpenPending, 0, 0);
  }
}

void Engine::deliverPending() {
  std::vector<Pending> todo;
  todo.swap(pending_);
  for (Pending& p : todo) {
    HWND main = w::IsWindow(p.mainWindow) ? p.mainWindow : 0;
    if (!main) {
      if (w::CWnd* m = w::AfxGetMainWnd()) main = m->m_hWnd;
    }
    if (!main) continue;
    std::string title = p.job.title;
    std::string rec = recordHead(PreviewCopyData::kCodeOpenPreview, 6 + title.size() + 1);
    std::memcpy(rec.data() + 6, title.data(), title.size());
    awaiting_ = std::move(p.job);
    sendRecord(engineWindow_, main, std::move(rec));
    awaiting_.reset();
  }
}

// A frame shown while option 54 is set raises the main window's close lock at its first paint; the
// share is the preview's for as long as it lives. When the preview's control goes (its window is
// closed), the main window gets the release from the message queue: by then a main window that is
// itself being destroyed is gone and is left alone.
void Engine::previewEnding(Preview& p) {
  if (!p.holdsMainLock) return;
  p.holdsMainLock = false;
  lockReleases_.push_back(p.mainWindow);
  if (engineWindow_) w::PostMessage(engineWindow_, kMsgReleaseLocks, 0, 0);
}

void Engine::deliverLockReleases() {
  std::vector<HWND> todo;
  todo.swap(lockReleases_);
  for (HWND main : todo) {
    if (!w::IsWindow(main)) continue;
    std::string rec = recordHead(PreviewCopyData::kCodeLock, 12);
    auto* b = reinterpret_cast<std::uint8_t*>(rec.data());
    writeU16(b + 6, PreviewCopyData::kItemMainCloseLock);
    writeU32(b + 8, 0);
    sendRecord(engineWindow_, main, std::move(rec));
  }
}

// --- windows ------------------------------------------------------------------------------------

bool Engine::registerClasses() {
  bool ok = w::IsWindowClassRegistered(kPreviewControlClass) ||
            w::RegisterWindowClass(kPreviewControlClass, &Engine::controlProc);
  if (!w::IsWindowClassRegistered(kEngineWindowClass))
    ok = w::RegisterWindowClass(kEngineWindowClass, &Engine::engineWindowProc) && ok;
  if (ok && !engineWindow_) {
    auto* wnd = new w::CWnd();
    if (wnd->CreateEx(kEngineWindowClass, "QOR30KZQ", 0, w::RECT{}, nullptr, 0)) {
      engineWindow_ = wnd->m_hWnd;
      engineWindowObject = wnd;
    } else {
      delete wnd;
      ok = false;
    }
  }
  classesRegistered_ = ok;
  if (ok && !pending_.empty()) schedule();
  return ok;
}

bool Engine::unregisterClasses() {
  if (engineWindow_) w::DestroyWindow(engineWindow_);
  engineWindow_ = 0;
  delete engineWindowObject;
  engineWindowObject = nullptr;
  bool ok = w::UnregisterWindowClass(kPreviewControlClass);
  w::UnregisterWindowClass(kEngineWindowClass);
  classesRegistered_ = false;
  return ok;
}

void Engine::hostClosing() {
  pending_.clear();
  lockReleases_.clear();
  previews_.clear();
}

void Engine::hostClosed() {
  hostReady_ = false;
  commandLine_.reset();
}

LRESULT Engine::engineWindowProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMsgOpenPending) {
    get().deliverPending();
    return 0;
  }
  if (message == kMsgReleaseLocks) {
    get().deliverLockReleases();
    return 0;
  }
  return w::DefWindowProc(h, message, wParam, lParam);
}

// --- previews -----------------------------------------------------------------------------------

void Engine::dropDeadPreviews() {
  previews_.erase(std::remove_if(previews_.begin(), previews_.end(),
                                 [](const std::unique_ptr<Preview>& p) { return !w::IsWindow(p->view); }),
                  previews_.end());
}

std::uint32_t Engine::attach(HWND view) {
  dropDeadPreviews();
  if (Preview* p = previewOfView(view)) return p->handle;
  auto p = std::make_unique<Preview>();
  p->handle = nextHandle_++;
  p->view = view;
  p->zoom = static_cast<int>(config_.integer("zoom.default", 100, kMinZoom, kMaxZoom));
  p->viewMode = static_cast<UINT>(config_.integer("view.mode", kViewOnePage, kViewOnePage, kViewTwoPages));
  if (awaiting_) {
    p->job = awaiting_->job;
    p->path = awaiting_->path;
    p->title = awaiting_->title;
    awaiting_.reset();
  }
  previews_.push_back(std::move(p));
  return previews_.back()->handle;
}

Preview* Engine::preview(std::uint32_t handle) {
  if (handle == 0) return nullptr;
  for (auto& p : previews_)
    if (p->handle == handle) return w::IsWindow(p->view) ? p.get() : nullptr;
  return nullptr;
}

Preview* Engine::previewOfView(HWND view) {
  if (!view) return nullptr;
  for (auto& p : previews_)
    if (p->view == view && w::IsWindow(view)) return p.get();
  return nullptr;
}

Preview* Engine::previewOfWindow(HWND window) {
  if (!window) return nullptr;
  if (Preview* p = previewOfView(window)) return p;
  for (auto& p : previews_) {
    if (!w::IsWindow(p->view)) continue;
    if (p->control == window) return p.get();
    w::CWnd* v = w::CWnd::FromHandle(p->view);
    if (v && v->GetParent() && v->GetParent()->m_hWnd == window) return p.get();
  }
  return nullptr;
}

int Engine::previewCount() {
  dropDeadPreviews();
  return static_cast<int>(previews_.size());
}

Preview* Engine::find(std::uint32_t handle, HWND window) {
  if (Preview* p = preview(handle)) return p;
  return previewOfWindow(window);
}

void Engine::layout(Preview& p) {
  w::CWnd* view = w::CWnd::FromHandle(p.view);
  if (!view) return;
  w::RECT client;
  view->GetClientRect(&client);
  int tabs = (p.job && !p.job->sections.empty()) ? kTabStripHeight : 0;
  if (w::CWnd* t = view->GetDlgItem(static_cast<int>(kTabControlId))) {
    t->MoveWindow(0, 0, client.Width(), tabs, w::TRUE);
    t->ShowWindow(tabs ? w::SW_SHOW : w::SW_HIDE);
  }
  if (w::CWnd* c = view->GetDlgItem(static_cast<int>(kPreviewControlId))) {
    c->MoveWindow(0, tabs, client.Width(), std::max(0, client.Height() - tabs), w::TRUE);
    redraw(c->m_hWnd);
  }
}

LRESULT Engine::hook(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Preview* p = previewOfWindow(window);
  switch (message) {
    case w::WM_SIZE:
      if (p) layout(*p);
      return 0;
    case w::WM_INITDIALOG: {
      if (!p) p = preview(attach(window));
      if (!p || p->setUp) return 0;
      p->setUp = true;
      p->control = w::GetDlgItem(p->view, static_cast<int>(kPreviewControlId));
      if (config_.integer(kOptionFrameLocksMain, 0, 0, 0x7FFFFFFF) != 0) {
        w::CWnd* v = w::CWnd::FromHandle(p->view);
        w::CWnd* top = v ? v->GetTopLevelParent() : nullptr;
        if (top && top->m_hWnd != p->view) {
          p->holdsMainLock = true;
          p->mainWindow = top->m_hWnd;
        }
      }
      layout(*p);
      w::PostMessage(p->view, kMsgPreviewReady, 0, 0);
      return 1;
    }
    case kMsgPreviewReady:
      return p ? static_cast<LRESULT>(p->handle) : 0;
    case kHookSaveJob:
      return saveJob(p, window, reinterpret_cast<const char*>(lParam)) ? 1 : 0;
    case kHookPrintRange:
      return printRequest(p, window, kHookPrintRange, reinterpret_cast<const char*>(lParam),
                          reinterpret_cast<const char*>(wParam))
                 ? 1
                 : 0;
    case w::WM_COMMAND: {
      UINT id = w::LOWORD(wParam);
      if (id == kCmdPrintCurrent || id == kCmdPrintAll)
        return printRequest(p, window, id, reinterpret_cast<const char*>(lParam), nullptr) ? 1 : 0;
      if (!p) return 0;
      switch (id) {
        case kCmdFirstPage: return gotoPage(*p, 0);
        case kCmdPreviousPage: return gotoPage(*p, p->page - 1);
        case kCmdNextPage: return gotoPage(*p, p->page + 1);
        case kCmdLastPage: return gotoPage(*p, p->pageCount() - 1);
        case kCmdGotoPage: return gotoPage(*p, static_cast<int>(w::LOWORD(static_cast<std::uintptr_t>(lParam))) - 1);
        case kCmdFitPage: {
          w::CWnd* c = w::CWnd::FromHandle(p->control);
          if (!c || !p->job) return 0;
          w::RECT r;
          c->GetClientRect(&r);
          const job::Page& pg = p->job->pages[static_cast<std::size_t>(p->page)];
          double zw = (r.Width() - 20) * 100.0 / screenPixels(pg.width, 100);
          double zh = (r.Height() - 20) * 100.0 / screenPixels(pg.height, 100);
          return setZoom(*p, static_cast<int>(std::min(zw, zh)));
        }
        default: return 0;
      }
    }
    default:
      return 0;
  }
}

void Engine::ready(std::uint32_t handle) {
  Preview* p = preview(handle);
  if (!p) return;
  sendTabs(*p);
  sendPage(*p);
  sendZoom(*p);
  layout(*p);
}

void Engine::sendPage(const Preview& p) {
  LPARAM l = p.job ? w::MAKELPARAM(static_cast<w::WORD>(p.page + 1), static_cast<w::WORD>(p.pageCount())) : 0;
  w::SendMessage(p.view, w::WM_COMMAND, kCmdPageReport, l);
  redraw(p.control);
}

void Engine::sendZoom(const Preview& p) {
  w::SendMessage(p.view, w::WM_COMMAND, kCmdZoomReport, static_cast<LPARAM>(p.zoom));
  redraw(p.control);
}

void Engine::sendTabs(const Preview& p) {
  if (!p.job) return;
  std::uint16_t n = 1;
  for (const job::Section& s : p.job->sections) {
    // Short titles go at byte 16 (room for 71 bytes before 88), longer ones at byte 88.
    bool longTitle = s.title.size() > 71;
    std::size_t length = 88 + (longTitle ? s.title.size() + 1 : 1);
    std::string rec = recordHead(PreviewCopyData::kCodeAddTab, length);
    auto* b = reinterpret_cast<std::uint8_t*>(rec.data());
    writeU16(b + 10, n++);
    std::memcpy(rec.data() + (longTitle ? 88 : 16), s.title.data(), s.title.size());
    sendRecord(engineWindow_, p.view, std::move(rec));
  }
}

bool Engine::gotoPage(Preview& p, int page) {
  if (!p.job) return false;
  p.page = std::clamp(page, 0, p.pageCount() - 1);
  p.scrollY = 0;
  sendPage(p);
  return true;
}

bool Engine::setZoom(Preview& p, int percent) {
  if (percent == 0) percent = 100;
  p.zoom = std::clamp(percent, kMinZoom, kMaxZoom);
  sendZoom(p);
  return true;
}

std::vector<int> Engine::zoomSteps() const {
  switch (config_.integer("zoom.table", 1, 1, 3)) {
    case 2: {
      std::vector<int> s;
      for (int z = 20; z <= 200; z += 10) s.push_back(z);
      for (int z = 250; z <= 500; z += 50) s.push_back(z);
      for (int z = 600; z <= 1600; z += 100) s.push_back(z);
      return s;
    }
    case 3: {
      std::vector<int> s;
      for (int z = 25; z <= 200; z += 25) s.push_back(z);
      for (int z = 250; z <= 500; z += 50) s.push_back(z);
      for (int z = 600; z <= 1600; z += 100) s.push_back(z);
      return s;
    }
    default:
      return {25, 50, 100, 200, 400, 800, 1600};
  }
}

bool Engine::zoomStep(Preview& p, bool larger) {
  std::vector<int> steps = zoomSteps();
  int next = p.zoom;
  if (larger) {
    auto it = std::upper_bound(steps.begin(), steps.end(), p.zoom);
    if (it == steps.end()) return false;
    next = *it;
  } else {
    auto it = std::lower_bound(steps.begin(), steps.end(), p.zoom);
    if (it == steps.begin()) return false;
    next = *(it - 1);
  }
  return setZoom(p, next);
}

bool Engine::setViewMode(Preview& p, UINT mode) {
  if (mode != kViewOnePage && mode != kViewTwoPages) return false;
  p.viewMode = mode;
  redraw(p.control);
  return true;
}

bool Engine::reloadJob(Preview& p) {
  if (p.path.empty()) return false;
  auto j = readJob(p.path);
  if (!j) {
    fail(p.view, lastError_);
    return false;
  }
  p.job = j->job;
  return gotoPage(p, p.page);
}

bool Engine::commandDisabled(Preview* p, UINT command, const std::uint8_t* options) {
  // The host's option block greys a command as it greys its toolbar button.
  auto option = [&](std::size_t offset) { return options ? readU32(options + offset) : 0u; };
  bool hasJob = p && p->job;
  int count = p ? p->pageCount() : 0;
  int page = p ? p->page : 0;
  switch (command) {
    case kCmdOpenJob: return option(PreviewOptions::kGreyOpenJob) != 0;
    case kCmdSaveJob: return !hasJob || option(PreviewOptions::kGreySaveJob) != 0;
    case kCmdGotoPage: return count < 2 || option(PreviewOptions::kGreyGotoPage) != 0;
    case kCmdFirstPage:
    case kCmdPreviousPage: return !hasJob || page <= 0 || option(PreviewOptions::kGreyPaging) != 0;
    case kCmdNextPage:
    case kCmdLastPage: return !hasJob || page >= count - 1 || option(PreviewOptions::kGreyPaging) != 0;
    case kCmdZoomIn: return !hasJob || p->zoom >= zoomSteps().back() || option(PreviewOptions::kGreyZoom) != 0;
    case kCmdZoomOut: return !hasJob || p->zoom <= zoomSteps().front() || option(PreviewOptions::kGreyZoom) != 0;
    case kCmdPrintCurrent: return !hasJob || p->printing || option(PreviewOptions::kGreyPrintCurrent) != 0;
    case kCmdPrintAll: return !hasJob || p->printing || option(PreviewOptions::kGreyPrintAll) != 0;
    case kCmdPrint: return !hasJob || p->printing || option(PreviewOptions::kGreyPrintDialog) != 0;
    case kCmdRedraw: return !hasJob || option(PreviewOptions::kGreyRedraw) != 0;
    case kCmdReloadJob: return !hasJob || p->path.empty() || option(PreviewOptions::kGreyReloadJob) != 0;
    case kCmdCommandDialog: return option(PreviewOptions::kGreyCommandDialog) != 0;
    case kCmdViewMode1: return !hasJob || option(PreviewOptions::kGreyViewMode1) != 0;
    case kCmdViewMode2: return !hasJob || option(PreviewOptions::kGreyViewMode2) != 0;
    default: return false;  // about, close, help and anything unknown stay enabled
  }
}

}  // namespace print::engine

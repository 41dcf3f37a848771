#include "print/engine/real/host_link.h"

#include <cstring>

#include "platform/windows/app.h"
#include "platform/windows/wnd.h"
#include "print/engine/kz.h"
#include "print/engine/preview_ids.h"
#include "print/engine/preview_records.h"
#include "print/engine/real/engine.h"
#include "print/engine/real/preview_control.h"

namespace print::engine {

namespace w = platform::windows;

namespace {

constexpr const char* kEngineWindowClass = "KZENGINEWINDOWKZQ";

std::string recordHead(std::uint32_t code, std::size_t length) {
  std::string r(length, '\0');
  auto* b = reinterpret_cast<std::uint8_t*>(r.data());
  writeU16(b, static_cast<std::uint16_t>(length));
  writeU32(b + 2, code);
  return r;
}

}  // namespace

bool HostLink::registerClasses() {
  bool ok = w::IsWindowClassRegistered(kPreviewControlClass) ||
            w::RegisterWindowClass(kPreviewControlClass, &previewControlProc);
  if (!w::IsWindowClassRegistered(kEngineWindowClass))
    ok = w::RegisterWindowClass(kEngineWindowClass, &HostLink::windowProc) && ok;
  if (ok && !window_) {
    auto* wnd = new w::CWnd();
    if (wnd->CreateEx(kEngineWindowClass, "QOR30KZQ", 0, w::RECT{}, nullptr, 0)) {
      window_ = wnd->m_hWnd;
      windowObject_ = wnd;
    } else {
      delete wnd;
      ok = false;
    }
  }
  if (ok && engine_.jobs().hasPending()) scheduleOpen();
  return ok;
}

bool HostLink::unregisterClasses() {
  if (window_) w::DestroyWindow(window_);
  window_ = 0;
  delete windowObject_;
  windowObject_ = nullptr;
  bool ok = w::UnregisterWindowClass(kPreviewControlClass);
  w::UnregisterWindowClass(kEngineWindowClass);
  return ok;
}

void HostLink::close() {
  if (windowObject_) {
    windowObject_->DestroyWindow();
    delete windowObject_;
    windowObject_ = nullptr;
  }
  window_ = 0;
  lockReleases_.clear();
}

w::LRESULT HostLink::windowProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMsgOpenPending) {
    Engine::get().host().openPending();
    return 0;
  }
  if (message == kMsgReleaseLocks) {
    Engine::get().host().releaseLocks();
    return 0;
  }
  return w::DefWindowProc(h, message, wParam, lParam);
}

// One WM_COPYDATA record to `to`, sent from the engine's window.
w::LRESULT HostLink::send(HWND to, std::string record) {
  w::COPYDATASTRUCT cds;
  cds.dwData = 0;
  cds.cbData = static_cast<w::DWORD>(record.size());
  cds.lpData = record.data();
  return w::SendMessage(to, w::WM_COPYDATA, window_, reinterpret_cast<LPARAM>(&cds));
}

void HostLink::scheduleOpen() {
  if (window_) w::PostMessage(window_, kMsgOpenPending, 0, 0);
}

void HostLink::openPending() {
  Jobs& jobs = engine_.jobs();
  for (Jobs::Pending& p : jobs.takePending()) {
    HWND main = w::IsWindow(p.mainWindow) ? p.mainWindow : 0;
    if (!main) {
      if (w::CWnd* m = w::AfxGetMainWnd()) main = m->m_hWnd;
    }
    if (!main) continue;
    std::string title = p.job.title;
    std::string rec = recordHead(PreviewCopyData::kCodeOpenPreview, 6 + title.size() + 1);
    std::memcpy(rec.data() + 6, title.data(), title.size());
    jobs.setAwaited(std::move(p.job));
    send(main, std::move(rec));
    jobs.setAwaited(std::nullopt);
  }
}

void HostLink::releaseLockLater(HWND mainWindow) {
  lockReleases_.push_back(mainWindow);
  if (window_) w::PostMessage(window_, kMsgReleaseLocks, 0, 0);
}

void HostLink::releaseLocks() {
  std::vector<HWND> todo;
  todo.swap(lockReleases_);
  for (HWND main : todo) {
    if (!w::IsWindow(main)) continue;
    std::string rec = recordHead(PreviewCopyData::kCodeLock, 12);
    auto* b = reinterpret_cast<std::uint8_t*>(rec.data());
    writeU16(b + 6, PreviewCopyData::kItemMainCloseLock);
    writeU32(b + 8, 0);
    send(main, std::move(rec));
  }
}

void HostLink::sendTabs(HWND view, const job::Job& job) {
  std::uint16_t n = 1;
  for (const job::Section& s : job.sections) {
    // Short titles go at byte 16 (room for 71 bytes before 88), longer ones at byte 88.
    bool longTitle = s.title.size() > 71;
    std::size_t length = 88 + (longTitle ? s.title.size() + 1 : 1);
    std::string rec = recordHead(PreviewCopyData::kCodeAddTab, length);
    auto* b = reinterpret_cast<std::uint8_t*>(rec.data());
    writeU16(b + 10, n++);
    std::memcpy(rec.data() + (longTitle ? 88 : 16), s.title.data(), s.title.size());
    send(view, std::move(rec));
  }
}

}  // namespace print::engine

/*
 * Builds the single engine of the process with its configuration, keeps the last error, and routes
 * each preview view's message to the part that serves it. WM_SIZE goes to the layout and
 * WM_INITDIALOG to the setup. The private codes go to the handle lookup, saving or printing.
 * WM_COMMAND goes to Output for the two print commands and to Previews for everything else.
 */
#include "print/engine/real/engine.h"

#include "platform/windows/app.h"
#include "platform/windows/wnd.h"

namespace print::engine {

namespace w = platform::windows;

Engine::Engine() { config_ = Config::load(); }

Engine& Engine::get() {
  static Engine* engine = new Engine();  // lives as long as the process
  return *engine;
}

void Engine::reset() {
  Engine& e = get();
  e.host_.close();
  e.previews_.clear();
  e.jobs_.clear();
  e.lastError_.clear();
  e.reloadConfig();
}

void Engine::reloadConfig() { config_ = Config::load(); }

void Engine::fail(HWND window, const std::string& text) {
  lastError_ = text;
  if (!window) return;  // the caller reports lastError itself (kzfprint)
  w::Trace("qor30kzq: " + text);
  w::AfxMessageBox(text, w::MB_OK | w::MB_ICONSTOP);
}

LRESULT Engine::hook(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null for a window that is no preview; each case below either checks it or hands it on as it
  // is.
  Preview* p = previews_.ofWindow(window);
  switch (message) {
    case w::WM_SIZE:
      if (p) previews_.layout(*p);
      return 0;
    case w::WM_INITDIALOG:
      return previews_.setUp(window);
    case kMsgPreviewReady:
      return p ? static_cast<LRESULT>(p->handle) : 0;
    case kHookSaveJob:
      return output_.saveJob(p, window, reinterpret_cast<const char*>(lParam)) ? 1 : 0;
    case kHookPrintRange:
      return output_.printRequest(p, window, kHookPrintRange, reinterpret_cast<const char*>(lParam),
                                  reinterpret_cast<const char*>(wParam))
                 ? 1
                 : 0;
    case w::WM_COMMAND: {
      UINT id = w::LOWORD(wParam);
      // The two print commands reach Output even without a preview; every other command needs one
      // and answers 0 otherwise.
      if (id == kCmdPrintCurrent || id == kCmdPrintAll)
        return output_.printRequest(p, window, id, reinterpret_cast<const char*>(lParam), nullptr) ? 1 : 0;
      return p ? previews_.command(*p, id, lParam) : 0;
    }
    default:
      return 0;
  }
}

void Engine::hostClosing() {
  jobs_.dropPending();
  host_.dropLockReleases();
  previews_.closeAll();
}

void Engine::hostClosed() { jobs_.forgetCommandLine(); }

}  // namespace print::engine

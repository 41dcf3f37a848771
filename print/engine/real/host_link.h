// The engine's own window, and the records the engine sends the preview host through it.
//
// RegisterPreviewWindow registers the preview control's window class and the engine's window
// class, and creates the engine's hidden window. From that window the engine sends its
// PreviewCopyData records (WM_COPYDATA): code 7 to a main window for each loaded job, code 8 to
// give back a main window's close lock that a closed preview's frame held, code 17 to a view for
// each section tab of its job. Codes 7 and 8 go out from the message queue (kMsgOpenPending,
// kMsgReleaseLocks): the host opens its windows from its own message handling rather than in the
// middle of the call that loaded a job, and a main window that is itself being destroyed is gone by
// then and left alone.
//
//   engine.host().scheduleOpen();   // after a job was queued: code 7 follows from the queue
#pragma once

#include <string>
#include <vector>

#include "platform/windows/types.h"
#include "print/jobfile/kzf.h"

namespace platform::windows {
class CWnd;
}

namespace print::engine {

class Engine;

class HostLink {
 public:
  explicit HostLink(Engine& engine) : engine_(engine) {}

  bool registerClasses();
  bool unregisterClasses();
  platform::windows::HWND window() const { return window_; }

  // Code 7 for each queued job: asked for from the message queue, sent from there.
  void scheduleOpen();
  void openPending();
  // Code 8 (the main close lock, flag 0) to `mainWindow`, from the message queue.
  void releaseLockLater(platform::windows::HWND mainWindow);
  void releaseLocks();
  // Code 17 for each section of `job` to `view`, the tabs numbered from 1.
  void sendTabs(platform::windows::HWND view, const job::Job& job);

  void dropLockReleases() { lockReleases_.clear(); }  // the host closes
  void close();  // the window destroyed, nothing owed (tests)

 private:
  static platform::windows::LRESULT windowProc(platform::windows::HWND h, platform::windows::UINT message,
                                               platform::windows::WPARAM wParam, platform::windows::LPARAM lParam);
  platform::windows::LRESULT send(platform::windows::HWND to, std::string record);

  Engine& engine_;
  platform::windows::HWND window_ = 0;
  platform::windows::CWnd* windowObject_ = nullptr;
  std::vector<platform::windows::HWND> lockReleases_;  // main windows owed a release of their lock
};

}  // namespace print::engine

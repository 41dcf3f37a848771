// The print engine's inner working, behind the C entries of kz.h (entries.cc).
//
// One Engine per process: its configuration, the last error, and a small graph of parts that
// reach each other through it:
//
//   Jobs      (jobs.h)       the jobs read from job files, waiting for their preview windows
//   Previews  (previews.h)   one preview per host view: its job, page, zoom, view mode; the reports
//   Output    (output.h)     the printers, printing and PDF files, saving jobs
//   Dialogs   (dialogs.h)    the engine's own boxes and the job-file dialogs
//   HostLink  (host_link.h)  the engine's window and the records it sends the preview host
//
// The road of a job: Jobs reads it and queues it; HostLink asks the host's main window for a
// preview window (code 7); the new view attaches and its preview takes the job (Previews); the
// view's commands come through the hook (Engine::hook) to Previews or Output. The preview control
// that draws a preview is preview_control.h.
//
// Everything runs on the program's one thread.
//
//   Engine& e = Engine::get();
//   if (Preview* p = e.previews().find(handle, view)) e.previews().gotoPage(*p, 0);
#pragma once

#include <string>

#include "print/engine/kz.h"
#include "print/engine/preview_ids.h"
#include "print/engine/real/config.h"
#include "print/engine/real/dialogs.h"
#include "print/engine/real/host_link.h"
#include "print/engine/real/jobs.h"
#include "print/engine/real/output.h"
#include "print/engine/real/previews.h"

namespace print::engine {

class Engine {
 public:
  static Engine& get();
  // Drops every preview and job, forgets the engine's window and reads the configuration again
  // (tests).
  static void reset();

  Config& config() { return config_; }
  void reloadConfig();

  const std::string& lastError() const { return lastError_; }
  void setError(std::string text) { lastError_ = std::move(text); }
  // Reports to the user (a message box owned by `window`) and keeps the text as lastError;
  // without a window only keeps it (the caller reports it, as kzfprint does).
  void fail(HWND window, const std::string& text);

  Jobs& jobs() { return jobs_; }
  Previews& previews() { return previews_; }
  Output& output() { return output_; }
  Dialogs& dialogs() { return dialogs_; }
  HostLink& host() { return host_; }

  // PreviewDlgHook: a view's message or command, handed to the part that serves it.
  LRESULT hook(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void hostClosing();  // every queued job, owed lock and preview goes
  void hostClosed();   // the command line's job goes

 private:
  Engine();

  Config config_;
  std::string lastError_;
  Jobs jobs_{*this};
  Previews previews_{*this};
  Output output_{*this};
  Dialogs dialogs_{*this};
  HostLink host_{*this};
};

}  // namespace print::engine

// The engine's jobs: read from job files, and waiting for their preview windows.
//
// A job comes in by KZSetCommandLine (kept as the command line's job), KZLoadJobFile or the entry
// point's "/o <path>". A loaded job waits in the queue until the host link has asked the host's
// main window for a new preview window (code 7); while that record is being sent the job is the
// one awaited, and the view that attaches meanwhile takes it. The host's first open of the command
// line's file takes the job read then, not a second copy of a job that may be large.
//
//   Jobs& jobs = Engine::get().jobs();
//   if (!jobs.load("/tmp/liste.kzf", view)) report(Engine::get().lastError());
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows/types.h"
#include "print/jobfile/kzf.h"

namespace print::engine {

class Engine;

struct LoadedJob {
  std::shared_ptr<const job::Job> job;
  std::string path;   // the file it came from
  std::string title;  // the file's name
};

// A job's title: its file name as readable text (a Latin-1 name of an older system included).
std::string jobTitle(const std::string& path);

class Jobs {
 public:
  // A loaded job and the host's main window that is to open its preview.
  struct Pending {
    LoadedJob job;
    platform::windows::HWND mainWindow = 0;
  };

  explicit Jobs(Engine& engine) : engine_(engine) {}

  // Reads a job file, under the wait cursor with the windows kept painted; on failure the engine's
  // lastError says why.
  std::optional<LoadedJob> read(const std::string& path);
  // The command line's job (none for a blank name); false when it cannot be read.
  bool setCommandLine(const std::string& fileName);
  const std::optional<LoadedJob>& commandLine() const { return commandLine_; }
  // Loads a job and queues it for a preview window; `window` names the host window that asked,
  // whose top-level window is asked for the preview. A failure is reported to the user.
  bool load(const std::string& path, platform::windows::HWND window);
  // The entry point's text commands: "/o <path>" loads a job.
  bool entryPoint(platform::windows::HWND window, const std::string& text);

  // For the host link: the queue, taken whole, and the job awaited while its window opens.
  bool hasPending() const { return !pending_.empty(); }
  std::vector<Pending> takePending();
  void setAwaited(std::optional<LoadedJob> job) { awaited_ = std::move(job); }
  std::optional<LoadedJob> takeAwaited();

  void dropPending() { pending_.clear(); }      // the host closes
  void forgetCommandLine() { commandLine_.reset(); }  // the host has closed
  void clear();                                  // everything (tests)

 private:
  Engine& engine_;
  std::optional<LoadedJob> commandLine_;
  bool commandLineHandedOver_ = false;  // the host's first open of that file took the job
  std::vector<Pending> pending_;
  std::optional<LoadedJob> awaited_;  // the job whose window is being opened now
};

}  // namespace print::engine

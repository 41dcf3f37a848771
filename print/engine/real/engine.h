// The print engine's inner working, behind the C entries of kz.h.
//
// One Engine per process holds the configuration, the job store and the previews. A job comes in
// by KZSetCommandLine, KZLoadJobFile or the entry point's "/o <path>"; a loaded job waits until
// the engine has asked the preview host's main window (WM_COPYDATA code 7) for a new preview
// window, whose view then attaches and receives the job. Each preview belongs to one host view:
// it knows the view's preview control (kPreviewControlId) and tab control (kTabControlId), the
// current page, the zoom and the view mode, and it reports page and zoom changes to the view
// (WM_COMMAND kCmdPageReport, kCmdZoomReport).
//
// The preview control (window class QORPREVIEWCONTROLKZQ) draws on request: a toolkit that paints
// it sends WM_PRINTCLIENT with the address of a QPainter in wParam; the control paints its whole
// client area with it. When its content changes, the control tells the toolkit (the window's
// Items aspect) besides invalidating itself.
//
// Everything runs on the program's one thread; the entries are thin wrappers around the methods.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows/types.h"
#include "print/engine/preview_ids.h"
#include "print/engine/real/config.h"
#include "print/jobfile/kzf.h"

class QPainter;

namespace print::engine {

using platform::windows::HWND;
using platform::windows::LPARAM;
using platform::windows::LRESULT;
using platform::windows::UINT;
using platform::windows::WPARAM;

constexpr int kMinZoom = 10;
constexpr int kMaxZoom = 1600;
constexpr int kTabStripHeight = 24;
// The printer that writes PDF files into the folder of the setting pdf.folder; "PDF:<path>" writes
// one file at that path.
inline constexpr const char* kPdfPrinter = "PDF";

struct LoadedJob {
  std::shared_ptr<const job::Job> job;
  std::string path;   // the file it came from
  std::string title;  // the file's name
};

struct Preview {
  std::uint32_t handle = 0;
  HWND view = 0;
  HWND control = 0;
  std::shared_ptr<const job::Job> job;  // null: an empty preview
  std::string path;
  std::string title;
  int page = 0;  // 0-based
  int zoom = 100;
  UINT viewMode = kViewOnePage;
  int scrollX = 0, scrollY = 0;
  bool setUp = false;
  bool printing = false;
  // The preview's frame took a share of the main window's close lock when it was first shown
  // (option 54); the engine gives it back when the preview ends.
  bool holdsMainLock = false;
  HWND mainWindow = 0;
  std::string printer;  // the printer used last in this preview

  int pageCount() const { return job ? static_cast<int>(job->pages.size()) : 0; }
};

// A job's title: its file name as readable text (a Latin-1 name of an older system included).
std::string jobTitle(const std::string& path);

class Engine {
 public:
  static Engine& get();
  // Drops every preview and job and reads the configuration again (tests).
  static void reset();

  Config& config() { return config_; }
  void reloadConfig();
  const std::string& lastError() const { return lastError_; }

  // --- jobs -------------------------------------------------------------------------------------
  bool setCommandLine(const std::string& fileName);
  // Loads a job and has a preview window opened for it (at once, or when messages are next
  // delivered). `window` names the host window that asked; its top-level window gets code 7.
  bool loadJobFile(const std::string& path, HWND window);
  bool entryPoint(HWND window, const std::string& text);
  std::optional<LoadedJob> readJob(const std::string& path);  // sets lastError on failure

  // --- windows ----------------------------------------------------------------------------------
  bool registerClasses();
  bool unregisterClasses();
  void hostReady() { hostReady_ = true; }
  void hostClosing();
  void hostClosed();
  void deliverPending();  // sends code 7 for each loaded job still without a window
  // Sends code 8 (item 1615, flag 0) to each main window whose lock share a closed preview held.
  void deliverLockReleases();
  // A preview's control is going: its lock share is given back from the message queue.
  void previewEnding(Preview& p);

  // --- previews ---------------------------------------------------------------------------------
  std::uint32_t attach(HWND view);
  Preview* preview(std::uint32_t handle);
  Preview* previewOfView(HWND view);
  Preview* previewOfWindow(HWND window);  // a view, its frame or its preview control
  Preview* find(std::uint32_t handle, HWND window);  // by handle, else by window
  int previewCount();  // previews whose views still exist
  LRESULT hook(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void ready(std::uint32_t handle);
  void layout(Preview& p);

  bool gotoPage(Preview& p, int page);  // clamped; reports the page
  bool setZoom(Preview& p, int percent);  // clamped; reports the zoom
  bool zoomStep(Preview& p, bool larger);
  bool setViewMode(Preview& p, UINT mode);
  bool reloadJob(Preview& p);
  bool commandDisabled(Preview* p, UINT command, const std::uint8_t* options);
  std::vector<int> zoomSteps() const;

  // --- printing ---------------------------------------------------------------------------------
  // `pages` 0-based. `printer` empty: the preview's or the configured default printer.
  bool print(const job::Job& job, const std::string& title, const std::vector<int>& pages,
             const std::string& printer);
  bool printRequest(Preview* p, HWND window, UINT command, const char* printer, const char* range);
  bool saveJob(Preview* p, HWND window, const char* path);
  std::vector<std::string> printerNames();  // "PDF" first, then the system's printers
  std::string currentPrinter(const Preview* p) const;
  std::string pdfFolder() const;

  // --- the preview control ----------------------------------------------------------------------
  static LRESULT controlProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT engineWindowProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam);
  void paint(Preview& p, QPainter& painter, int width, int height);

  // Marks a preview control for repainting and tells the toolkit that draws it.
  static void redraw(HWND control);

  // Reports to the user (a message box owned by `window`) and keeps the text as lastError.
  void fail(HWND window, const std::string& text);

 private:
  Engine();
  void sendPage(const Preview& p);
  void sendZoom(const Preview& p);
  void sendTabs(const Preview& p);
  void dropDeadPreviews();
  void schedule();

  Config config_;
  std::string lastError_;
  std::optional<LoadedJob> commandLine_;
  bool commandLineHandedOver_ = false;  // the host's first open of that file took the job
  struct Pending {
    LoadedJob job;
    HWND mainWindow = 0;
  };
  std::vector<Pending> pending_;
  std::optional<LoadedJob> awaiting_;  // the job whose window is being opened now
  std::vector<HWND> lockReleases_;     // main windows owed a release of their close lock
  std::vector<std::unique_ptr<Preview>> previews_;
  std::uint32_t nextHandle_ = 1;
  bool classesRegistered_ = false;
  bool hostReady_ = false;
  HWND engineWindow_ = 0;
  std::vector<std::string> printers_;
};

}  // namespace print::engine

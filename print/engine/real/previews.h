// The previews: one for each host view that attached, with its job, its page, zoom and view mode.
//
// A view attaches (KZAttachPreview) and gets a handle; if a job's window is being opened just then,
// the preview takes that job, else it stays empty. When the view is first shown (WM_INITDIALOG to
// the hook) the preview finds the view's preview control (kPreviewControlId) and tab control
// (kTabControlId) and lays them out; from then on it reports every page and zoom change to the view
// (WM_COMMAND kCmdPageReport, kCmdZoomReport), selects the tab of the section that holds the page
// shown, and redraws the control. A preview whose view is gone is dropped. The preview control
// itself (its drawing, scrolling and keys) is preview_control.h.
//
//   Previews& previews = Engine::get().previews();
//   if (Preview* p = previews.find(handle, view)) previews.gotoPage(*p, p->page + 1);
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "print/engine/kz.h"
#include "print/engine/preview_ids.h"
#include "print/jobfile/kzf.h"

namespace print::engine {

class Engine;

constexpr int kMinZoom = 10;
constexpr int kMaxZoom = 1600;
constexpr int kTabStripHeight = 24;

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

class Previews {
 public:
  explicit Previews(Engine& engine) : engine_(engine) {}

  std::uint32_t attach(HWND view);
  // Lookups; each answers only a preview whose view still exists.
  Preview* byHandle(std::uint32_t handle);
  Preview* ofView(HWND view);
  Preview* ofWindow(HWND window);  // a view, its frame or its preview control
  Preview* find(std::uint32_t handle, HWND window);  // by handle, else by window
  int count();  // previews whose views still exist

  // The view is first shown: the preview sets itself up (attaching first if need be) and asks the
  // view to fetch its handle (kMsgPreviewReady). 1 when it was set up now.
  LRESULT setUp(HWND view);
  // The view fetched its handle: tabs, page and zoom are reported, the controls laid out.
  void ready(std::uint32_t handle);
  void layout(Preview& p);
  // A paging or fit command of the hook; 0 for any other command.
  LRESULT command(Preview& p, UINT id, LPARAM lParam);

  bool gotoPage(Preview& p, int page);  // clamped; reports the page
  bool setZoom(Preview& p, int percent);  // clamped, 0 meaning 100; reports the zoom
  bool zoomStep(Preview& p, bool larger);
  std::vector<int> zoomSteps() const;  // of the configured zoom table
  bool setViewMode(Preview& p, UINT mode);
  bool reloadJob(Preview& p);
  bool commandDisabled(Preview* p, UINT command, const std::uint8_t* options);

  // A preview's control is going: the main window's lock share it holds is given back.
  void ending(Preview& p);
  void closeAll();  // the host closes
  void clear();     // and handles count from 1 again (tests)

 private:
  void sendPage(const Preview& p);
  void selectSectionTab(const Preview& p);
  void sendZoom(const Preview& p);
  void dropDead();

  Engine& engine_;
  std::vector<std::unique_ptr<Preview>> previews_;
  std::uint32_t nextHandle_ = 1;
};

}  // namespace print::engine

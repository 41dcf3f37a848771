/*
 * Keeps one owned Preview per host view and moves each through attach, setUp and ready, after
 * which page, zoom and view-mode changes are reported to the view and the control is redrawn.
 * Lookups answer only previews whose view window still exists. attach and count also drop previews
 * whose view is gone, which frees them, so a Preview pointer must not be kept across those calls.
 * Handles grow from 1 and come back only after clear. Hook commands reach the clamping setters
 * here, and commandDisabled decides which toolbar commands are greyed from a preview's state and
 * the host's option block.
 */
#include "print/engine/real/previews.h"

#include <algorithm>

#include "platform/windows/controls.h"
#include "platform/windows/wnd.h"
#include "print/engine/preview_records.h"
#include "print/engine/real/engine.h"
#include "print/engine/real/preview_control.h"
#include "print/engine/real/render.h"

namespace print::engine {

namespace w = platform::windows;

namespace {
// The option whose frames take a share of the main window's close lock at their first paint.
constexpr const char* kOptionFrameLocksMain = "option.54";
}  // namespace

// Erasing frees each dead Preview; only attach and count call this.
void Previews::dropDead() {
  previews_.erase(std::remove_if(previews_.begin(), previews_.end(),
                                 [](const std::unique_ptr<Preview>& p) { return !w::IsWindow(p->view); }),
                  previews_.end());
}

std::uint32_t Previews::attach(HWND view) {
  dropDead();
  // A view that attaches again gets its old handle and keeps its job and position.
  if (Preview* p = ofView(view)) return p->handle;
  const Config& config = engine_.config();
  auto p = std::make_unique<Preview>();
  p->handle = nextHandle_++;
  p->view = view;
  // Configured defaults are clamped: the zoom to 10..1600, the view mode to one or two pages.
  p->zoom = static_cast<int>(config.integer("zoom.default", 100, kMinZoom, kMaxZoom));
  p->viewMode = static_cast<UINT>(config.integer("view.mode", kViewOnePage, kViewOnePage, kViewTwoPages));
  // A job comes only with an attach that finds one awaited; otherwise the preview stays empty.
  if (std::optional<LoadedJob> awaited = engine_.jobs().takeAwaited()) {
    p->job = awaited->job;
    p->path = awaited->path;
    p->title = awaited->title;
  }
  previews_.push_back(std::move(p));
  return previews_.back()->handle;
}

Preview* Previews::byHandle(std::uint32_t handle) {
  // Handle 0 is never issued, so it stands for none.
  if (handle == 0) return nullptr;
  for (auto& p : previews_)
    if (p->handle == handle) return w::IsWindow(p->view) ? p.get() : nullptr;
  return nullptr;
}

Preview* Previews::ofView(HWND view) {
  if (!view) return nullptr;
  for (auto& p : previews_)
    if (p->view == view && w::IsWindow(view)) return p.get();
  return nullptr;
}

Preview* Previews::ofWindow(HWND window) {
  if (!window) return nullptr;
  // Order of the tries: the view itself, then a preview's control, then a view's parent frame.
  if (Preview* p = ofView(window)) return p;
  for (auto& p : previews_) {
    if (!w::IsWindow(p->view)) continue;
    if (p->control == window) return p.get();
    w::CWnd* v = w::CWnd::FromHandle(p->view);
    if (v && v->GetParent() && v->GetParent()->m_hWnd == window) return p.get();
  }
  return nullptr;
}

Preview* Previews::find(std::uint32_t handle, HWND window) {
  if (Preview* p = byHandle(handle)) return p;
  return ofWindow(window);
}

int Previews::count() {
  dropDead();
  return static_cast<int>(previews_.size());
}

LRESULT Previews::setUp(HWND window) {
  Preview* p = ofWindow(window);
  // A window that has no preview yet attaches here; the setUp flag makes any later call answer 0
  // without changing anything.
  if (!p) p = byHandle(attach(window));
  if (!p || p->setUp) return 0;
  p->setUp = true;
  p->control = w::GetDlgItem(p->view, static_cast<int>(kPreviewControlId));
  if (engine_.config().integer(kOptionFrameLocksMain, 0, 0, 0x7FFFFFFF) != 0) {
    w::CWnd* v = w::CWnd::FromHandle(p->view);
    w::CWnd* top = v ? v->GetTopLevelParent() : nullptr;
    // Only a view inside some other top-level window records that window as the main one; a view
    // that is itself top level takes no share.
    if (top && top->m_hWnd != p->view) {
      p->holdsMainLock = true;
      p->mainWindow = top->m_hWnd;
    }
  }
  layout(*p);
  // Posted, not sent, so the view fetches its handle only after the current message is done, and
  // that leads to ready.
  w::PostMessage(p->view, kMsgPreviewReady, 0, 0);
  return 1;
}

void Previews::layout(Preview& p) {
  w::CWnd* view = w::CWnd::FromHandle(p.view);
  if (!view) return;
  w::RECT client;
  view->GetClientRect(&client);
  // The tab strip takes kTabStripHeight only when the job has sections, and the control gets the
  // rest, never a negative height. A 400-pixel client with sections gives the tabs 0..24 and the
  // control 376 pixels starting at 24.
  int tabs = (p.job && !p.job->sections.empty()) ? kTabStripHeight : 0;
  if (w::CWnd* t = view->GetDlgItem(static_cast<int>(kTabControlId))) {
    t->MoveWindow(0, 0, client.Width(), tabs, w::TRUE);
    t->ShowWindow(tabs ? w::SW_SHOW : w::SW_HIDE);
  }
  if (w::CWnd* c = view->GetDlgItem(static_cast<int>(kPreviewControlId))) {
    c->MoveWindow(0, tabs, client.Width(), std::max(0, client.Height() - tabs), w::TRUE);
    redrawControl(c->m_hWnd);
  }
}

void Previews::ready(std::uint32_t handle) {
  Preview* p = byHandle(handle);
  if (!p) return;
  // The tabs go out before the page report, whose tab selection searches the tab items.
  if (p->job) engine_.host().sendTabs(p->view, *p->job);
  sendPage(*p);
  sendZoom(*p);
  layout(*p);
}

LRESULT Previews::command(Preview& p, UINT id, LPARAM lParam) {
  switch (id) {
    case kCmdFirstPage: return gotoPage(p, 0);
    case kCmdPreviousPage: return gotoPage(p, p.page - 1);
    case kCmdNextPage: return gotoPage(p, p.page + 1);
    case kCmdLastPage: return gotoPage(p, p.pageCount() - 1);
    // The page sits 1-based in the low word of lParam; 0 becomes −1, which gotoPage clamps to the
    // first page.
    case kCmdGotoPage: return gotoPage(p, static_cast<int>(w::LOWORD(static_cast<std::uintptr_t>(lParam))) - 1);
    case kCmdFitPage: {
      w::CWnd* c = w::CWnd::FromHandle(p.control);
      if (!c || !p.job) return 0;
      w::RECT r;
      c->GetClientRect(&r);
      const job::Page& pg = p.job->pages[static_cast<std::size_t>(p.page)];
      // The zoom at which the current page plus 20 pixels fills the control in each direction; the
      // smaller one wins so the whole page fits. A 620 by 820 client and a page of 800 by 1100
      // pixels at 100% give 75 and 72.7, so 72, which setZoom then clamps.
      double zw = (r.Width() - 20) * 100.0 / screenPixels(pg.width, 100);
      double zh = (r.Height() - 20) * 100.0 / screenPixels(pg.height, 100);
      return setZoom(p, static_cast<int>(std::min(zw, zh)));
    }
    default: return 0;
  }
}

void Previews::sendPage(const Preview& p) {
  // The low word is the 1-based page and the high word the page count, so index 2 of 4 reports 3
  // and 4; an empty preview reports 0.
  LPARAM l = p.job ? w::MAKELPARAM(static_cast<w::WORD>(p.page + 1), static_cast<w::WORD>(p.pageCount())) : 0;
  w::SendMessage(p.view, w::WM_COMMAND, kCmdPageReport, l);
  selectSectionTab(p);
  redrawControl(p.control);
}

// The tab of the first section that holds the page shown is the selected one (set as a program
// sets it: the view hears nothing of it). A page of no section leaves the selection.
void Previews::selectSectionTab(const Preview& p) {
  w::CWnd* view = w::CWnd::FromHandle(p.view);
  auto* tabs = view ? dynamic_cast<w::CTabCtrl*>(view->GetDlgItem(static_cast<int>(kTabControlId))) : nullptr;
  if (!tabs || !p.job) return;
  for (std::size_t n = 0; n < p.job->sections.size(); ++n) {
    const job::Section& s = p.job->sections[n];
    // firstPage and lastPage are 1-based and inclusive.
    if (p.page + 1 < s.firstPage || p.page + 1 > s.lastPage) continue;
    for (int i = 0; i < tabs->GetItemCount(); ++i) {
      w::TCITEM item;
      item.mask = w::TCIF_PARAM;
      // Tabs are matched by their lParam, the 1-based section number, not by position. Only the
      // first section holding the page is tried, and if it has no tab the selection stays.
      if (tabs->GetItem(i, &item) && item.lParam == static_cast<LPARAM>(n + 1)) {
        tabs->SetCurSel(i);
        return;
      }
    }
    return;
  }
}

void Previews::sendZoom(const Preview& p) {
  w::SendMessage(p.view, w::WM_COMMAND, kCmdZoomReport, static_cast<LPARAM>(p.zoom));
  redrawControl(p.control);
}

bool Previews::gotoPage(Preview& p, int page) {
  if (!p.job) return false;
  // scrollY goes back to the top of the new page while scrollX is kept; false comes only from an
  // empty preview.
  p.page = std::clamp(page, 0, p.pageCount() - 1);
  p.scrollY = 0;
  sendPage(p);
  return true;
}

bool Previews::setZoom(Preview& p, int percent) {
  if (percent == 0) percent = 100;
  p.zoom = std::clamp(percent, kMinZoom, kMaxZoom);
  sendZoom(p);
  return true;
}

std::vector<int> Previews::zoomSteps() const {
  // Tables 2 and 3 step evenly within each span: from, to, step.
  struct Span {
    int from, to, step;
  };
  // Each span adds from, from+step and so on up to to; table 2 gives 20, 30 … 200, 250 … 500, 600
  // … 1600. Every table is ascending, which the binary searches of zoomStep need.
  auto steps = [](std::initializer_list<Span> spans) {
    std::vector<int> s;
    for (const Span& span : spans)
      for (int z = span.from; z <= span.to; z += span.step) s.push_back(z);
    return s;
  };
  // The setting is clamped to 1..3, and 1 takes the fixed doubling list.
  switch (engine_.config().integer("zoom.table", 1, 1, 3)) {
    case 2: return steps({{20, 200, 10}, {250, 500, 50}, {600, 1600, 100}});
    case 3: return steps({{25, 200, 25}, {250, 500, 50}, {600, 1600, 100}});
    default: return {25, 50, 100, 200, 400, 800, 1600};
  }
}

bool Previews::zoomStep(Preview& p, bool larger) {
  std::vector<int> steps = zoomSteps();
  int next = p.zoom;
  if (larger) {
    // Larger takes the first step above the zoom, smaller the last step below it, so a zoom
    // between steps snaps to a neighbour: in table 1, 72 goes to 100 or to 50, and 100 going down
    // gives 50. At either end false comes back and the zoom stays.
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

bool Previews::setViewMode(Preview& p, UINT mode) {
  if (mode != kViewOnePage && mode != kViewTwoPages) return false;
  p.viewMode = mode;
  redrawControl(p.control);
  return true;
}

bool Previews::reloadJob(Preview& p) {
  // On a read failure the engine reports the error at the view and the old job stays. On success
  // gotoPage clamps the current page into the new job and reports it.
  if (p.path.empty()) return false;
  auto j = engine_.jobs().read(p.path);
  if (!j) {
    engine_.fail(p.view, engine_.lastError());
    return false;
  }
  p.job = j->job;
  return gotoPage(p, p.page);
}

bool Previews::commandDisabled(Preview* p, UINT command, const std::uint8_t* options) {
  // The host's option block greys a command as it greys its toolbar button.
  auto option = [&](std::size_t offset) { return options ? readU32(options + offset) : 0u; };
  // A null option block reads every option as 0, so only the preview's state decides; a null
  // preview counts as no job, at page 0 of 0.
  bool hasJob = p && p->job;
  int count = p ? p->pageCount() : 0;
  int page = p ? p->page : 0;
  switch (command) {
    case kCmdOpenJob: return option(PreviewOptions::kGreyOpenJob) != 0;
    case kCmdSaveJob: return !hasJob || option(PreviewOptions::kGreySaveJob) != 0;
    // Going to a page needs at least two pages.
    case kCmdGotoPage: return count < 2 || option(PreviewOptions::kGreyGotoPage) != 0;
    case kCmdFirstPage:
    case kCmdPreviousPage: return !hasJob || page <= 0 || option(PreviewOptions::kGreyPaging) != 0;
    case kCmdNextPage:
    case kCmdLastPage: return !hasJob || page >= count - 1 || option(PreviewOptions::kGreyPaging) != 0;
    // Zooming in or out greys at the ends of the configured table, so another table setting moves
    // these limits.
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

// A frame shown while option 54 is set raises the main window's close lock at its first paint; the
// share is the preview's for as long as it lives. When the preview's control goes (its window is
// closed), the main window gets the release from the message queue.
void Previews::ending(Preview& p) {
  if (!p.holdsMainLock) return;
  // The flag is cleared before the release, so a second call releases nothing.
  p.holdsMainLock = false;
  engine_.host().releaseLockLater(p.mainWindow);
}

// The handle counter is kept, so later handles stay distinct from earlier ones; clear resets it.
void Previews::closeAll() { previews_.clear(); }

void Previews::clear() {
  previews_.clear();
  nextHandle_ = 1;
}

}  // namespace print::engine

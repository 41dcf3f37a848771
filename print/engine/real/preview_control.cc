/*
 * Runs the window procedure of the preview control, which looks up its Preview on every message
 * and keeps no state of its own: page, zoom, view mode and scroll position all live in that
 * Preview. Painting happens only through WM_PRINTCLIENT, which first clamps the scroll position to
 * the current extent and then draws the shown pages on a grey ground. Scroll-bar and wheel
 * messages change the Preview's scroll fields, clamp them and ask for a redraw. Page keys and tab
 * choices go through Previews::gotoPage, so the view hears of each new page. When the control is
 * destroyed, its Preview forgets it and gives back any lock share it holds.
 */
#include "print/engine/real/preview_control.h"

#include <algorithm>
#include <cstring>

#include <QColor>
#include <QPainter>

#include "platform/windows/wnd.h"
#include "print/engine/real/engine.h"
#include "print/engine/real/render.h"

namespace print::engine {

namespace w = platform::windows;

namespace {

// Pixels of grey around and between the shown pages, used alike by extentOf, paint and the scroll
// limits.
constexpr int kMargin = 10;
// Pixels of one scroll line, for the arrow buttons and for each wheel notch.
constexpr int kLine = 40;

struct Extent {
  int width = 0, height = 0;  // pages with their margins, in pixels
};

// In two-page mode the next page is added only if there is one, so on the last page of four only
// index 3 is shown; without a job the list is empty.
std::vector<int> shownPages(const Preview& p) {
  std::vector<int> pages;
  if (!p.job) return pages;
  pages.push_back(p.page);
  if (p.viewMode == kViewTwoPages && p.page + 1 < p.pageCount()) pages.push_back(p.page + 1);
  return pages;
}

// Widths add up with a margin after each page plus one in front; the height is the tallest page
// plus a margin above and below. Two pages of 200 by 300 pixels give 10+200+10+200+10 = 430 by
// 320.
Extent extentOf(const Preview& p) {
  Extent e;
  for (int i : shownPages(p)) {
    const job::Page& pg = p.job->pages[static_cast<std::size_t>(i)];
    e.width += static_cast<int>(screenPixels(pg.width, p.zoom)) + kMargin;
    e.height = std::max(e.height, static_cast<int>(screenPixels(pg.height, p.zoom)));
  }
  e.width += kMargin;
  e.height += 2 * kMargin;
  return e;
}

// The window itself is tried first as a view, control or frame; failing that, its parent is looked
// up as a view.
Preview* previewOfControl(HWND h) {
  Previews& previews = Engine::get().previews();
  if (Preview* p = previews.ofWindow(h)) return p;
  w::CWnd* c = w::CWnd::FromHandle(h);
  if (c && c->GetParent()) return previews.ofView(c->GetParent()->m_hWnd);
  return nullptr;
}

// Keeps the scroll position inside the pages shown and tells the control's scroll bars.
void clampScroll(Preview& p, HWND h) {
  w::CWnd* c = w::CWnd::FromHandle(h);
  if (!c) return;
  w::RECT r;
  c->GetClientRect(&r);
  Extent e = p.job ? extentOf(p) : Extent{};
  // The position stays within 0..extent minus client size, so a 430-pixel extent in a 300-pixel
  // client lets scrollX run 0..130; when the pages fit, the only position is 0.
  p.scrollX = std::clamp(p.scrollX, 0, std::max(0, e.width - r.Width()));
  p.scrollY = std::clamp(p.scrollY, 0, std::max(0, e.height - r.Height()));
  w::SCROLLINFO si;
  si.fMask = w::SIF_ALL;
  // nMax is the extent minus one with nPage the client size, so the thumb's last position matches
  // the clamped maximum.
  si.nMax = std::max(e.width - 1, 0);
  si.nPage = static_cast<UINT>(r.Width());
  si.nPos = p.scrollX;
  c->SetScrollInfo(w::SB_HORZ, si);
  si.nMax = std::max(e.height - 1, 0);
  si.nPage = static_cast<UINT>(r.Height());
  si.nPos = p.scrollY;
  c->SetScrollInfo(w::SB_VERT, si);
}

// The shift for a scroll-bar code, where page is the client size along that bar. Top and bottom
// give ±2^20, beyond any extent, so clampScroll settles them at 0 or at the end; any other code
// moves nothing.
int scrollBy(UINT code, int page) {
  switch (code) {
    case w::SB_LINEUP: return -kLine;
    case w::SB_LINEDOWN: return kLine;
    case w::SB_PAGEUP: return -page;
    case w::SB_PAGEDOWN: return page;
    case w::SB_TOP: return -1 << 20;
    case w::SB_BOTTOM: return 1 << 20;
    default: return 0;
  }
}

void paint(Preview& p, QPainter& painter, int width, int height) {
  painter.fillRect(QRect(0, 0, width, height), QColor(128, 128, 128));
  if (!p.job) {
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, width, height), Qt::AlignCenter, QStringLiteral("Kein Druckauftrag geladen"));
    return;
  }
  Extent e = extentOf(p);
  // Pages narrower than the client are centred, wider ones start at the margin, and then
  // everything shifts by the scroll. A 630-pixel client with a 430 extent gives x = 200/2 + 10 =
  // 110.
  int x = std::max(kMargin, (width - e.width) / 2 + kMargin) - p.scrollX;
  int y = kMargin - p.scrollY;
  for (int i : shownPages(p)) {
    const job::Page& pg = p.job->pages[static_cast<std::size_t>(i)];
    QRectF target(x, y, screenPixels(pg.width, p.zoom), screenPixels(pg.height, p.zoom));
    // The shadow goes first, 3 pixels down and right, so the page drawn over it leaves only its
    // edge showing.
    painter.fillRect(target.translated(3, 3), QColor(64, 64, 64));
    drawPage(painter, pg, target);
    x += static_cast<int>(target.width()) + kMargin;
  }
}

}  // namespace

void redrawControl(HWND control) {
  w::CWnd* c = w::CWnd::FromHandle(control);
  if (!c) return;
  c->Invalidate(w::TRUE);
  c->notifyPeer(w::Aspect::Items);
}

namespace {

// WM_PRINTCLIENT: the control's pages into the painter of wParam.
LRESULT printClient(HWND h, WPARAM wParam) {
  auto* painter = reinterpret_cast<QPainter*>(wParam);
  w::CWnd* c = w::CWnd::FromHandle(h);
  if (!painter || !c) return 0;
  w::RECT r;
  c->GetClientRect(&r);
  if (Preview* p = previewOfControl(h)) {
    // Clamped before drawing because the client size or the job may have changed since the last
    // scroll.
    clampScroll(*p, h);
    paint(*p, *painter, r.Width(), r.Height());
  } else {
    painter->fillRect(QRect(0, 0, r.Width(), r.Height()), QColor(128, 128, 128));
  }
  return 1;
}

// kCtlTabSelected: to the first page of the section of tab wParam (from 1).
LRESULT selectTab(HWND h, WPARAM wParam) {
  Preview* p = previewOfControl(h);
  if (!p || !p->job) return 0;
  std::size_t n = static_cast<std::size_t>(wParam);
  // Tab numbers are 1-based and name section n−1; 0 or a number past the sections is refused with
  // 0. A section's firstPage is 1-based too, hence the −1 for gotoPage.
  if (n < 1 || n > p->job->sections.size()) return 0;
  return Engine::get().previews().gotoPage(*p, p->job->sections[n - 1].firstPage - 1) ? 1 : 0;
}

// kCtlCurrentPrinter: the printer's name into the buffer of wParam.
LRESULT currentPrinter(HWND h, WPARAM wParam) {
  auto* buffer = reinterpret_cast<char*>(wParam);
  if (!buffer) return 0;
  std::string name = Engine::get().output().currentPrinter(previewOfControl(h));
  // At most kCurrentPrinterBufferSize−1 bytes are copied, so the terminator always fits; a longer
  // name is cut.
  std::size_t n = std::min<std::size_t>(name.size(), kCurrentPrinterBufferSize - 1);
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return 1;
}

// WM_HSCROLL, WM_VSCROLL: the scroll bar's code moves the position, or its thumb sets it.
LRESULT scroll(HWND h, UINT message, WPARAM wParam) {
  Preview* p = previewOfControl(h);
  w::CWnd* c = w::CWnd::FromHandle(h);
  if (!p || !c) return 0;
  w::RECT r;
  c->GetClientRect(&r);
  UINT code = w::LOWORD(wParam);
  // A reference to the field of the bar that sent the message, so the same code moves either axis.
  int& pos = message == w::WM_VSCROLL ? p->scrollY : p->scrollX;
  // Thumb messages carry an absolute position in the high word; all other codes move relative to
  // the position by scrollBy.
  if (code == w::SB_THUMBPOSITION || code == w::SB_THUMBTRACK)
    pos = w::HIWORD(wParam);
  else
    pos += scrollBy(code, message == w::WM_VSCROLL ? r.Height() : r.Width());
  clampScroll(*p, h);
  redrawControl(h);
  return 0;
}

// WM_MOUSEWHEEL: a line up or down for each notch.
LRESULT wheel(HWND h, WPARAM wParam) {
  Preview* p = previewOfControl(h);
  if (!p) return 0;
  // The delta is signed; a positive one scrolls up. The integer division counts whole notches
  // only: a delta of two notches gives 2·kLine = 80 pixels, and less than one notch gives none.
  auto delta = static_cast<std::int16_t>(w::HIWORD(wParam));
  p->scrollY -= delta / w::WHEEL_DELTA * kLine;
  clampScroll(*p, h);
  redrawControl(h);
  return 0;
}

// WM_KEYDOWN: the paging keys turn the page; false for any other key.
bool pageKey(HWND h, WPARAM key) {
  Previews& previews = Engine::get().previews();
  Preview* p = previewOfControl(h);
  // Without a preview the key still counts as handled, so it never reaches DefWindowProc.
  if (!p) return true;
  switch (key) {
    // gotoPage clamps, so Page Up on the first page or Page Down on the last stays where it is.
    case w::VK_PRIOR: previews.gotoPage(*p, p->page - 1); return true;
    case w::VK_NEXT: previews.gotoPage(*p, p->page + 1); return true;
    case w::VK_HOME: previews.gotoPage(*p, 0); return true;
    case w::VK_END: previews.gotoPage(*p, p->pageCount() - 1); return true;
    default: return false;
  }
}

// WM_DESTROY: the preview whose control this is loses it.
void controlGoes(HWND h) {
  Previews& previews = Engine::get().previews();
  // ofWindow also matches the view or its frame, so the equality check keeps their destruction
  // from ending the preview; control is cleared before ending is called.
  if (Preview* p = previews.ofWindow(h); p && p->control == h) {
    p->control = 0;
    previews.ending(*p);
  }
}

}  // namespace

// Keys other than the paging ones, WM_DESTROY and unknown messages go on to DefWindowProc;
// kCtlTabInserted is answered with 0 and does nothing.
LRESULT previewControlProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case w::WM_PRINTCLIENT: return printClient(h, wParam);
    case kCtlTabSelected: return selectTab(h, wParam);
    case kCtlTabInserted: return 0;
    case kCtlCurrentPrinter: return currentPrinter(h, wParam);
    case w::WM_HSCROLL:
    case w::WM_VSCROLL: return scroll(h, message, wParam);
    case w::WM_MOUSEWHEEL: return wheel(h, wParam);
    case w::WM_KEYDOWN:
      if (pageKey(h, wParam)) return 0;
      break;
    case w::WM_DESTROY: controlGoes(h); break;
    default: break;
  }
  return w::DefWindowProc(h, message, wParam, lParam);
}

}  // namespace print::engine

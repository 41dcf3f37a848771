// The preview control: a window of class QORPREVIEWCONTROLKZQ inside a host view. It draws the
// preview's current page (or two pages side by side in view mode 2) at the preview's zoom, scrolls
// (scroll bars, wheel), turns pages with Page Up / Page Down / Home / End, and answers the view's
// messages: tab chosen, tab inserted, current printer.
//
// It draws on request: a toolkit that paints it sends WM_PRINTCLIENT with the address of a
// QPainter in wParam, and the control paints its whole client area with it. When its content
// changes, redrawControl tells the toolkit (the window's Items aspect) besides invalidating it.
#pragma once

#include "print/engine/kz.h"

namespace print::engine {

LRESULT previewControlProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam);

// Marks a preview control for repainting and tells the toolkit that draws it.
void redrawControl(HWND control);

}  // namespace print::engine

// The icons of the desktop's notification area.
//
// Shell_NotifyIcon keeps the icons (NIM_ADD, NIM_MODIFY, NIM_DELETE by window and id); the peer
// shows them where the desktop has a notification area, and Shell_NotifyIcon still succeeds where
// it has none. The icons send no messages back.
//
//   NOTIFYICONDATA nid;
//   nid.hWnd = main; nid.uID = 1; nid.uFlags = NIF_ICON | NIF_TIP; nid.hIcon = icon;
//   Shell_NotifyIcon(NIM_ADD, &nid);
#pragma once

#include <string>
#include <vector>

#include "platform/windows/types.h"

namespace platform::windows {

BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA* data);

struct TrayIcon {
  HWND window = 0;
  UINT id = 0;
  HICON icon = 0;
  std::string tip;
};
const std::vector<TrayIcon>& trayIcons();  // for the peer and tests

}  // namespace platform::windows

/*
 * Keeps the notification-area icons in one process-wide list keyed by window and id.
 * Shell_NotifyIcon adds, updates or removes an entry and then tells the peer, which reads the list
 * back through trayIcons.
 */
#include "platform/windows/notification_icons.h"

#include <cstring>

#include "platform/windows/peer.h"

namespace platform::windows {

namespace {
std::vector<TrayIcon> g_tray;

// strnlen is bounded by the buffer, so a tip that fills szTip without a terminator is cut at the
// buffer's end.
std::string tipOf(const NOTIFYICONDATA& data) { return std::string(data.szTip, strnlen(data.szTip, sizeof data.szTip)); }
}  // namespace

BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA* data) {
  if (!data) return FALSE;
  auto it = g_tray.begin();
  // The lookup comes first: NIM_ADD rejects an existing pair, while NIM_MODIFY and NIM_DELETE
  // require one.
  for (; it != g_tray.end(); ++it)
    if (it->window == data->hWnd && it->id == data->uID) break;
  switch (message) {
    case NIM_ADD: {
      if (it != g_tray.end()) return FALSE;
      TrayIcon t;
      t.window = data->hWnd;
      t.id = data->uID;
      if (data->uFlags & NIF_ICON) t.icon = data->hIcon;
      if (data->uFlags & NIF_TIP) t.tip = tipOf(*data);
      g_tray.push_back(t);
      break;
    }
    case NIM_MODIFY:
      if (it == g_tray.end()) return FALSE;
      if (data->uFlags & NIF_ICON) it->icon = data->hIcon;
      if (data->uFlags & NIF_TIP) it->tip = tipOf(*data);
      break;
    case NIM_DELETE:
      if (it == g_tray.end()) return FALSE;
      g_tray.erase(it);
      break;
    default:
      return FALSE;
  }
  // The peer hears only of successful changes, because every failure returns before this line.
  if (Peer* p = GetPeer()) p->trayChanged();
  return TRUE;
}

const std::vector<TrayIcon>& trayIcons() { return g_tray; }

}  // namespace platform::windows

/*
 * Emulates shell services in process with file-scope state and no locking. Drop handles map to
 * file lists until DragFinish. Key states combine a 256-entry table that tests set with an
 * optional provider callback. Tray icons are kept in a vector keyed by window and id. The cursor
 * position comes from the peer when it answers, otherwise from the last SetCursorPos.
 */
#include "platform/windows/shell.h"

#include <cstring>
#include <map>

#include "platform/windows/peer.h"

namespace platform::windows {

namespace {
std::map<HDROP, std::vector<std::string>> g_drops;
// Handles come from a counter that only counts up, so a finished drop's handle is never handed out
// again within a run.
HDROP g_nextDrop = 0x00D00001;
bool g_keys[256] = {};
KeyStateProvider g_keyProvider = nullptr;
std::vector<TrayIcon> g_tray;
POINT g_cursor;
}  // namespace

HDROP CreateDrop(const std::vector<std::string>& files) {
  HDROP h = g_nextDrop++;
  g_drops[h] = files;
  return h;
}

UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size) {
  auto it = g_drops.find(drop);
  if (it == g_drops.end()) return 0;
  const auto& files = it->second;
  // 0xFFFFFFFF asks for the number of files rather than for one file.
  if (index == 0xFFFFFFFF) return static_cast<UINT>(files.size());
  if (index >= files.size()) return 0;
  const std::string& f = files[index];
  // A null buffer returns the full length, so a caller can size a buffer first and then make a
  // second call.
  if (!buffer) return static_cast<UINT>(f.size());
  if (size == 0) return 0;
  // Cuts to size - 1 to leave room for the terminator: "abc" with size 3 copies "ab" and returns
  // 2. The size == 0 check above keeps size - 1 from wrapping around.
  UINT n = static_cast<UINT>(f.size() < size - 1 ? f.size() : size - 1);
  std::memcpy(buffer, f.data(), n);
  buffer[n] = 0;
  return n;
}

void DragFinish(HDROP drop) { g_drops.erase(drop); }
int openDrops() { return static_cast<int>(g_drops.size()); }

SHORT GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  // A key counts as down if either the test table or the provider says so; the table cannot force
  // a key up.
  bool down = g_keys[vk] || (g_keyProvider && g_keyProvider(vk));
  return down ? static_cast<SHORT>(0x8000) : 0;
}

BOOL GetKeyboardState(BYTE keys[256]) {
  for (int i = 0; i < 256; ++i) keys[i] = (GetKeyState(i) & 0x8000) ? 0x80 : 0;
  return TRUE;
}

void SetKeyDown(int vk, bool down) {
  if (vk >= 0 && vk < 256) g_keys[vk] = down;
}

void ClearKeyStates() {
  for (bool& k : g_keys) k = false;
}

void SetKeyStateProvider(KeyStateProvider provider) { g_keyProvider = provider; }

BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA* data) {
  if (!data) return FALSE;
  auto it = g_tray.begin();
  // Each of the three messages needs the existing entry for this (hWnd, uID) pair, so the search
  // runs once before the switch.
  for (; it != g_tray.end(); ++it)
    if (it->window == data->hWnd && it->id == data->uID) break;
  switch (message) {
    case NIM_ADD: {
      if (it != g_tray.end()) return FALSE;
      TrayIcon t;
      t.window = data->hWnd;
      t.id = data->uID;
      if (data->uFlags & NIF_ICON) t.icon = data->hIcon;
      if (data->uFlags & NIF_TIP) t.tip = std::string(data->szTip, strnlen(data->szTip, sizeof data->szTip));
      g_tray.push_back(t);
      break;
    }
    case NIM_MODIFY:
      if (it == g_tray.end()) return FALSE;
      if (data->uFlags & NIF_ICON) it->icon = data->hIcon;
      if (data->uFlags & NIF_TIP) it->tip = std::string(data->szTip, strnlen(data->szTip, sizeof data->szTip));
      break;
    case NIM_DELETE:
      if (it == g_tray.end()) return FALSE;
      g_tray.erase(it);
      break;
    default:
      return FALSE;
  }
  // The peer is told only after a change succeeded; every refusal returns earlier.
  if (Peer* p = GetPeer()) p->trayChanged();
  return TRUE;
}

const std::vector<TrayIcon>& trayIcons() { return g_tray; }

BOOL GetCursorPos(POINT* p) {
  if (!p) return FALSE;
  // The peer's answer wins; g_cursor serves only without a peer or when the peer declines, yet
  // SetCursorPos keeps it current either way.
  if (Peer* peer = GetPeer())
    if (peer->cursorPos(p)) return TRUE;
  *p = g_cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  g_cursor = POINT{x, y};
  if (Peer* p = GetPeer()) p->setCursorPos(x, y);
  return TRUE;
}

}  // namespace platform::windows

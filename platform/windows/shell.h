// Shell services: dropped files, the notification-area icon, key states and the mouse cursor.
//
// Dropped files: a window that accepts files (DragAcceptFiles) receives WM_DROPFILES with a drop
// handle; DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0) is the number of files, DragQueryFile(drop,
// i, buffer, size) copies file i (cut to size - 1 bytes, zero-terminated) and returns its length;
// DragFinish releases the drop.
//
// Key states: GetKeyState / GetKeyboardState read the state that the peer reports (Shift, Ctrl,
// Alt from the toolkit) or that a test sets with SetKeyDown; the high bit means "down".
//
// The notification-area icon: Shell_NotifyIcon keeps the icons; the peer shows them where the
// desktop has a notification area (Shell_NotifyIcon still succeeds where it has none).
#pragma once

#include <string>
#include <vector>

#include "platform/windows/types.h"

namespace platform::windows {

HDROP CreateDrop(const std::vector<std::string>& files);  // for the peer and tests
UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size);
void DragFinish(HDROP drop);
int openDrops();  // drops not yet finished (tests)

SHORT GetKeyState(int vk);
BOOL GetKeyboardState(BYTE keys[256]);
void SetKeyDown(int vk, bool down);  // tests and the peer
void ClearKeyStates();
using KeyStateProvider = bool (*)(int vk);  // the peer's view of modifier keys; null: none
void SetKeyStateProvider(KeyStateProvider provider);

BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA* data);
struct TrayIcon {
  HWND window = 0;
  UINT id = 0;
  HICON icon = 0;
  std::string tip;
};
const std::vector<TrayIcon>& trayIcons();

BOOL GetCursorPos(POINT* p);
BOOL SetCursorPos(int x, int y);

}  // namespace platform::windows

// The state of the keyboard and the mouse cursor, as the programs ask for it.
//
// Key states: GetKeyState / GetKeyboardState read the state that the peer reports (Shift, Ctrl,
// Alt from the toolkit) or that a test sets with SetKeyDown; the high bit means "down".
// The cursor: GetCursorPos / SetCursorPos go to the peer's pointer where there is a peer, else to
// a position the library keeps (tests).
//
//   if ((GetKeyState(VK_SHIFT) & kKeyStateDown) && (GetKeyState(VK_MENU) & kKeyStateDown)) ...
#pragma once

#include "platform/windows/types.h"

namespace platform::windows {

constexpr SHORT kKeyStateDown = static_cast<SHORT>(0x8000);  // a key's state from GetKeyState
constexpr BYTE kKeyboardStateDown = 0x80;                    // a key's byte from GetKeyboardState

SHORT GetKeyState(int vk);
BOOL GetKeyboardState(BYTE keys[256]);
void SetKeyDown(int vk, bool down);  // tests and the peer
void ClearKeyStates();
using KeyStateProvider = bool (*)(int vk);  // the peer's view of modifier keys; null: none
void SetKeyStateProvider(KeyStateProvider provider);

BOOL GetCursorPos(POINT* p);
BOOL SetCursorPos(int x, int y);

}  // namespace platform::windows

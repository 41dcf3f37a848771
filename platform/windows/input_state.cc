/*
 * Keeps a table of 256 keys set by hand and a cursor position kept by the library, and answers key
 * queries from that table or a registered provider. Cursor queries ask the peer first and fall
 * back to the kept position.
 */
#include "platform/windows/input_state.h"

#include "platform/windows/peer.h"

namespace platform::windows {

namespace {
bool g_keys[256] = {};
KeyStateProvider g_keyProvider = nullptr;
POINT g_cursor;
}  // namespace

SHORT GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  // A key is down when SetKeyDown marked it or when the provider reports it, and a null provider
  // is skipped.
  bool down = g_keys[vk] || (g_keyProvider && g_keyProvider(vk));
  return down ? kKeyStateDown : 0;
}

BOOL GetKeyboardState(BYTE keys[256]) {
  // Each GetKeyState result is turned into the one-byte form, so 0x8000 becomes 0x80.
  for (int i = 0; i < 256; ++i) keys[i] = (GetKeyState(i) & kKeyStateDown) ? kKeyboardStateDown : 0;
  return TRUE;
}

void SetKeyDown(int vk, bool down) {
  if (vk >= 0 && vk < 256) g_keys[vk] = down;
}

void ClearKeyStates() {
  for (bool& k : g_keys) k = false;
}

void SetKeyStateProvider(KeyStateProvider provider) { g_keyProvider = provider; }

BOOL GetCursorPos(POINT* p) {
  if (!p) return FALSE;
  if (Peer* peer = GetPeer())
    if (peer->cursorPos(p)) return TRUE;
  *p = g_cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  // The position is stored even when a peer exists, so GetCursorPos can fall back to it when the
  // peer's cursorPos fails.
  g_cursor = POINT{x, y};
  if (Peer* p = GetPeer()) p->setCursorPos(x, y);
  return TRUE;
}

}  // namespace platform::windows

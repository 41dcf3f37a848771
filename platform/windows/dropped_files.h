// Files dropped on a window from the desktop.
//
// A window that accepts files (DragAcceptFiles) receives WM_DROPFILES with a drop handle;
// DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0) is the number of files, DragQueryFile(drop, i,
// buffer, size) copies file i (cut to size - 1 bytes, zero-terminated) and returns its length;
// DragFinish releases the drop. The peer (or a test) makes the drop with CreateDrop.
//
//   HDROP drop = CreateDrop({"/tmp/a.kzf"});
//   window.SendMessage(WM_DROPFILES, drop, 0);   // the window calls DragFinish
#pragma once

#include <string>
#include <vector>

#include "platform/windows/types.h"

namespace platform::windows {

// The number that asks DragQueryFile for the count of files.
constexpr UINT kDropFileCount = 0xFFFFFFFF;

HDROP CreateDrop(const std::vector<std::string>& files);  // for the peer and tests
UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size);
void DragFinish(HDROP drop);
int openDrops();  // drops not yet finished (tests)

}  // namespace platform::windows

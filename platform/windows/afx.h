// The window class library in one include: application, documents and templates, frames and views,
// controls and bars, dialogs, resources, dropped files, notification icons, keyboard and cursor.
// Programs include this header and write `using namespace platform::windows;`.
#pragma once

#include "platform/windows/app.h"
#include "platform/windows/bars.h"
#include "platform/windows/cmdtarget.h"
#include "platform/windows/controls.h"
#include "platform/windows/dialog.h"
#include "platform/windows/document.h"
#include "platform/windows/dropped_files.h"
#include "platform/windows/frame.h"
#include "platform/windows/input_state.h"
#include "platform/windows/menu.h"
#include "platform/windows/notification_icons.h"
#include "platform/windows/peer.h"
#include "platform/windows/resources.h"
#include "platform/windows/types.h"
#include "platform/windows/user_input.h"
#include "platform/windows/wnd.h"

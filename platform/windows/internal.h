// Library-internal helpers shared by the core's source files.
#pragma once

#include "platform/windows/cmdtarget.h"

namespace platform::windows {

// Deletes `o` once no message is in progress (at once when none is).
void ScheduleDelete(CObject* o);

}  // namespace platform::windows

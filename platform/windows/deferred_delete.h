// Deferred deletion inside the library: objects that a message in progress may still use are
// deleted once no message is in progress. Internal to the core (document.cc, frame.cc, wnd.cc).
#pragma once

#include "platform/windows/cmdtarget.h"

namespace platform::windows {

// Deletes `o` once no message is in progress (at once when none is).
void ScheduleDelete(CObject* o);

// While one lives, nothing scheduled is deleted (as while a message is in progress): a caller that
// works on objects which a nested step may close (a template opening a document) keeps them valid.
struct DeferDeletes {
  DeferDeletes();
  ~DeferDeletes();
  DeferDeletes(const DeferDeletes&) = delete;
  DeferDeletes& operator=(const DeferDeletes&) = delete;
};

}  // namespace platform::windows

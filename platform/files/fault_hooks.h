// Fault hooks: a test makes the handler fail where it chooses, to show what a program does with a
// failure it cannot otherwise bring about. Tests set them through the functions in `testing`; the
// handler asks hookFires at every EXTFH call, stepFails at each step a test can fail, and calls
// runBeforeReplace just before an output build replaces its file. Nothing is set outside tests.
//
//   testing::failNth(FH_WRITE, 2, records::kStatusIoError);  // the second write from now fails
//   ...
//   testing::clearFailures();
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "records/file_status.h"

namespace platform::files {

using records::FileStatus;

namespace testing {
// The n-th (1-based, counted from this call) operation with code `operation` on any file returns
// `status` without doing anything. `operation` 0 matches every code.
void failNth(std::uint16_t operation, int n, FileStatus status);
// Drops every failure, step and hook set.
void clearFailures();
// Steps that a test can make fail, once each: of the close of an output open, folding the old
// file's log into it and the rename of the new file over it; the commit of a batch.
enum class Step { FoldLog, Rename, Commit };
void failStep(Step step);
// Called by the close of an output open with the build file's path, just before it checks that
// file and renames it over the data file; an empty function removes the hook.
void beforeReplace(std::function<void(const std::string& buildFile)> hook);

bool stepFails(Step step);                            // consumes a failure set by failStep
void runBeforeReplace(const std::string& buildFile);  // calls the hook set by beforeReplace
}  // namespace testing

// Whether a failure set by failNth falls on this call of `operation`; `status` then gets its status.
bool hookFires(std::uint16_t operation, FileStatus& status);

}  // namespace platform::files

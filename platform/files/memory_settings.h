// Memory settings: how much memory an output build may hold, and the one way a memory size is
// read from the environment. An output open takes outputBudget() when it opens; the sort reads
// its own budget with byteSetting.
//
//   setOutputBudget(std::size_t{256} << 20);  // for the output opens that follow
//   std::size_t budget = byteSetting("TARMIK_SORT_BUDGET", kDefaultBudget);
#pragma once

#include <cstddef>

namespace platform::files {

// Memory an output build may hold for itself, SQLite's cache included (default 64 MiB; the
// environment variable TARMIK_OUTPUT_BUDGET, read by byteSetting, overrides it). Within it
// FH_WRITE checks the alternate keys of a record against every record written before and answers
// "22" for a duplicate; the keys of records beyond what fits are checked by the unique indexes
// that FH_CLOSE builds, and a duplicate found there makes the close answer "22", leave the old
// file as it was and put into the record area the record whose key an earlier one already had.
// setOutputBudget(0) goes back to the default. An open for output takes the budget at
// FH_OPEN_OUTPUT.
void setOutputBudget(std::size_t bytes);
std::size_t outputBudget();

// The bound of a data file's log ("FX01.DAT-wal"), which grows while a reader holds up folding it
// into the file: 64 MiB, or what the environment variable TARMIK_LOG_LIMIT says (read by
// byteSetting), at least 1 MiB. Writers fold the log past half of it and stop at three quarters
// (store_connection.h).
std::size_t logLimit();

// A memory size set by environment variable `name`: bytes, or a number with K, M or G (KiB, MiB,
// GiB); `fallback` when it is unset or empty. A value that is no such size, or 0, is refused with a
// line on stderr (once per value) and `fallback` holds. The output bound and the sort's budget are
// read this way.
std::size_t byteSetting(const char* name, std::size_t fallback);

}  // namespace platform::files

// The sort module: EXTSM(operation, sort file's control block).
//
// SM_OPEN begins a sort with the block's record length, key-definition block (FCBKeyPointer) and
// work-file name; SM_RELEASE hands over the record in the record area; SM_END_INPUT orders what was
// given; SM_RETURN puts the next record in ascending key order into the record area ("10" when none
// is left); SM_FINISH ends the sort and gives back its work files. Records stay in memory up to a
// budget; beyond it sorted runs are spilled to private, unnamed work files in the folder of the
// named work file and merged. Any failure leaves a failure status in FCBStatus, and the sort stays failed.
//
// The sort's state belongs to the control block's address: the block must stay where it is from
// SM_OPEN to SM_FINISH or SM_CLOSE. While a sort is open FCBOpenMode is below X'80' (output while
// records are released, input once the input has ended), so a closing path that closes every
// open block reaches it with SM_CLOSE.
//
// Statuses: "00" done; "10" SM_RETURN has no record left; and two failures, after which every
// operation but SM_FINISH and SM_CLOSE answers the same status, no record is returned, and the
// sort's memory and work files are already given back. SM_FINISH and SM_CLOSE answer it once
// more and end the sort, so the block can begin a new one.
//   kSortIoFailure "30"   a work file cannot be created, written or read (folder missing or not
//                          writable, disk full)
//   kSortNoMemory  9/101  memory for the records held, or for reading runs back, could not be had
//   kSortRefused   9/100  an operation out of order (a release after the end of input, a return
//                          before it, any operation but SM_OPEN and SM_CLOSE without an open
//                          sort, SM_OPEN on an open one), a record length other than the sort's,
//                          no record area, an unusable key-definition block or work-file name,
//                          an unknown operation code
// A refused SM_OPEN leaves no sort open, so the operations after it are refused as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files/extfh.h"

namespace platform::sort {

inline constexpr std::uint16_t SM_OPEN = 0xFA01;
inline constexpr std::uint16_t SM_RELEASE = 0xFAF3;
inline constexpr std::uint16_t SM_END_INPUT = 0xFA10;
inline constexpr std::uint16_t SM_RETURN = 0xFAF5;
inline constexpr std::uint16_t SM_FINISH = 0xFA88;
inline constexpr std::uint16_t SM_CLOSE = 0xFA80;

inline constexpr records::FileStatus kSortIoFailure = records::kStatusIoError;
inline constexpr records::FileStatus kSortRefused = records::FileStatus::nine(100);
inline constexpr records::FileStatus kSortNoMemory = records::FileStatus::nine(101);

void EXTSM(std::uint16_t operation, files::FileControlBlock& fcb);

// Why the sort of this block failed, for a failure line: the work folder or work file and the
// system's reason after a "30", "nicht genug Speicher" after 9/101, "" when the status says all.
// SM_FINISH and SM_CLOSE forget it.
std::string failureText(const files::FileControlBlock& fcb);

// Memory the sort may hold before it spills runs: the setting (default 256 MiB; the environment
// variable TARMIK_SORT_BUDGET, read by files::byteSetting, overrides it; setMemoryBudget(0) goes
// back to that default), but never more than the cap (setMemoryCap, for a program that gives the
// sort a share of its memory; 0: none) or half of memoryRoom(), whichever is less, unless that is
// below kMinBudget. A sort takes the budget at SM_OPEN.
inline constexpr std::size_t kMinBudget = std::size_t{1} << 20;
void setMemoryBudget(std::size_t bytes);
void setMemoryCap(std::size_t bytes);
std::size_t memoryBudget();

// What the process may still take: the least of the room left under its RLIMIT_AS and RLIMIT_DATA,
// under the memory limit of its control group and of the groups above it, and the machine's
// available memory. SIZE_MAX when none of these is known.
std::size_t memoryRoom();

// How a program shares its room between the sort and an output build (the rebuild's steps, a
// load): of the room, the record-file handler keeps the page cache of each file it reads (up to
// kReadCache each) and a reserve for the rest of the process; the sort and the output build get
// half of what remains each, never below kLeastShare (a room too small for that fails with its
// line). The answer is the share of each; the caller holds it to each one's own setting too (the
// sort's budget, the output bound).
inline constexpr std::size_t kReadCache = std::size_t{16} << 20;
inline constexpr std::size_t kMemoryReserve = std::size_t{4} << 20;
inline constexpr std::size_t kLeastShare = std::size_t{1} << 20;
std::size_t memoryShare(std::size_t room, std::size_t filesRead);

namespace testing {
// The n-th block of record memory that sorts take from now on (1-based) cannot be had: its
// allocation throws std::bad_alloc, as it would when memory runs out. 0 ends this.
void failAllocation(int nth);
}  // namespace testing

}  // namespace platform::sort

// The sort module: EXTSM(operation, sort file's control block).
//
// SM_OPEN begins a sort with the block's record length, key-definition block (FCBKeyPointer) and
// work-file name; SM_RELEASE hands over the record in the record area; SM_END_INPUT orders what was
// given; SM_RETURN puts the next record in ascending key order into the record area ("10" when none
// is left); SM_FINISH ends the sort and removes its work files. Records stay in memory up to a
// budget; beyond it sorted runs are spilled to private work files beside the named work file and
// merged. Any failure leaves a failure status in FCBStatus, and the sort stays failed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/files/extfh.h"

namespace platform::sort {

inline constexpr std::uint16_t SM_OPEN = 0xFA01;
inline constexpr std::uint16_t SM_RELEASE = 0xFAF3;
inline constexpr std::uint16_t SM_END_INPUT = 0xFA10;
inline constexpr std::uint16_t SM_RETURN = 0xFAF5;
inline constexpr std::uint16_t SM_FINISH = 0xFA88;
inline constexpr std::uint16_t SM_CLOSE = 0xFA80;

void EXTSM(std::uint16_t operation, files::FileControlBlock& fcb);

// Memory the sort may hold before it spills runs (default 256 MiB; the environment variable
// TARMIK_SORT_BUDGET, in bytes, overrides it).
void setMemoryBudget(std::size_t bytes);
std::size_t memoryBudget();

}  // namespace platform::sort

// A box of a stand-in in the shell's open screenset: the stand-in takes the shell's control block
// from DialogControlCopy, runs one box procedure with a data block of its own and hands the
// control block back, as every program called from the menu does.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::suite {

// Shows `procedure` ("BOX-INFO", ...) with `text` (code page 850, cut to 100 characters) as the
// box text. Returns the box's answer, or 0 when no screen could be reached (the text then goes to
// standard error).
std::uint8_t showBox(std::uint8_t* commonArea, std::string_view procedure, std::string_view text);

// The same for a stand-in that is not handed CommonArea (U009): a control block of its own in the
// screenset that is open, with the data block of the running shell's build (layout.h). A box
// asked for before the screenset is started waits for it and is shown right after its start (the
// answer is then blank).
std::uint8_t showBoxWithoutArea(std::string_view procedure, std::string_view text);

}  // namespace platform::suite

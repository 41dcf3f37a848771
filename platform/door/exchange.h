// Putting a built file at its name in one step, for placing and replacing: at a name where nothing
// stands, or in exchange for the file that stands there. Nothing is noted; the caller notes what it
// answers.
//
//   int err = 0;
//   Why w = exchangeWithStanding(dir, "A.DAT", parent, "A.DAT", standing, err);
//   if (w == Why::Changed) ...;   // another file came out: the caller puts the two back
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/door/why.h"

namespace platform::door {

// Moves `from` in the folder `fromDir` to `to` in `toDir`, where nothing may have that name: None;
// Changed when something took the name meanwhile; else the failure, its errno in `err`.
Why moveToFreeName(int fromDir, const std::string& from, int toDir, const std::string& to, int& err);

// Exchanges `from` in `fromDir` with `to` in `toDir` in one step; the file that came out, now at
// `from`, must be `standing`. None; Changed when another file came out (the two stay exchanged);
// else the failure of the exchange (nothing moved), its errno in `err`.
Why exchangeWithStanding(int fromDir, const std::string& from, int toDir, const std::string& to,
                         const struct stat& standing, int& err);

}  // namespace platform::door

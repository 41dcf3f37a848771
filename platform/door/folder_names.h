// Names inside folders, for the door's own folders (build_folder, own_folder): what a folder holds,
// and fresh name endings for a folder beside another of the same name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform::door {

// The names in the folder `dirFd` (without "." and ".."); false when it cannot be read.
bool namesIn(int dirFd, std::vector<std::string>& out);

// `length` random letters and digits, for a name that nobody can guess.
std::string randomSuffix(std::size_t length = 6);

}  // namespace platform::door

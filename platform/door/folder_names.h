// Names inside folders, for the door's own folders (build_folder, own_folder): what a folder holds,
// fresh name endings for a folder beside another of the same name, and the making of a folder at
// such a name.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/door/fd.h"
#include "platform/door/why.h"

namespace platform::door {

// The names in the folder `dirFd` (without "." and ".."); false when it cannot be read.
bool namesIn(int dirFd, std::vector<std::string>& out);

// `length` random letters and digits, for a name that nobody can guess.
std::string randomSuffix(std::size_t length = 6);

// Makes the folder `name` in the folder `parent` with `mode` and proves it ours: opened (never
// through a link) into `dir`, found as `st`, this user's, its mode set to `mode` where it differs
// (a setgid bit that it took from `parent` goes). Why::Taken when something stands at the name or
// the folder there is not ours (nor made ours): that one stays, and the caller tries another
// name; another failure of the make is noted.
Why makeFolderAt(int parent, const std::string& name, mode_t mode, Fd& dir, struct stat& st);

}  // namespace platform::door

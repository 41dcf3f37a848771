// File names: how a name that a program gives becomes the path the handler opens, and the parts
// of such a path. Every open, hold and tool that finds a data file by a program's name goes
// through resolveFileName.
//
//   std::string path = resolveFileName("$DATEN\\FX01.DAT");  // dd_DATEN=/srv/daten: /srv/daten/FX01.DAT
#pragma once

#include <string>
#include <string_view>

#include "platform/door/open.h"

namespace platform::files {

// Resolves a file name as the handler does: a leading "$VAR\" or "$VAR/" is replaced by the value
// of dd_VAR, else VAR, else TMPDIR, else /tmp (one line on stderr then); "\" becomes "/".
std::string resolveFileName(std::string_view name);

// The folder that "$VAR\" stands for there: the value of dd_VAR, else VAR, else TMPDIR, else /tmp
// (a variable set but empty counts as unset); without resolveFileName's line on stderr.
std::string variableFolder(std::string_view var);

// The folder of `path` ("." for a bare name, "/" for a name at the root) and its last part: the
// door's, so that the handler and the door split a path alike.
using door::baseOf;
using door::folderOf;

// `path` with its folder's links resolved (the last part kept as it is), as SQLite is given it:
// SQLite refuses a link anywhere in the name it opens, and a link at the data name is refused so;
// a folder reached through a link is not.
std::string folderResolved(const std::string& path);

}  // namespace platform::files

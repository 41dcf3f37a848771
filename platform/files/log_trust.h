// Whether a log ("-wal"), index ("-shm") or rollback journal ("-journal") beside a data file may be
// used: only when its owner could have written the data file. Else a user who may write the folder
// but not the data file could put a log of her own beside it, and SQLite would apply her pages to
// the file. SQLite opens these files by name; checkLogOpens puts the check into the open of its
// unix VFS, so that it refuses every such file that fails it. That open goes through the door
// (platform/door/open.h) for every file SQLite opens: never through a link, never waiting, a
// regular file of one name; a link, a FIFO, socket, device or folder, or a file of several names at
// the data name or beside it is refused at once ("37"), with its reason noted for statusReason.
//
//   if (!checkLogOpens()) return kStatusIoError;
//   clearLogRefusal();
//   ... sqlite3_open_v2, the first read ...
//   if (logRefused()) return kStatusNoPermission;
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace platform::files::indexed {

// Whether the owner of `f`, a log, index or journal beside the data file `data` (at `dataPath`),
// could have written the data file: a regular file of one name, of root, of the data file's owner,
// of this process's user where it may write the data file, of a member of the data file's group
// where its group may write it, of anyone where others may.
bool trustedBeside(const struct stat& f, const struct stat& data, const std::string& dataPath);


// Installs the check into SQLite's unix VFS, once: every file is opened through the door, and a
// log, index or journal kept only when trustedBeside says so. False where SQLite's VFS cannot take it.
bool checkLogOpens();

// Whether the check refused a file since clearLogRefusal, on this thread.
void clearLogRefusal();
bool logRefused();

}  // namespace platform::files::indexed

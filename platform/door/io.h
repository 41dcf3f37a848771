// Reading and writing through descriptors that the door opened: the loops that carry on after a
// short count or an interrupted call, written once.
//
//   if (!door::writeAll(fd, text.data(), text.size())) return door::whyOfErrno(errno);
//   std::string content;
//   door::Why w = door::readSmallFile("SUITE.CFG", content, 1 << 20);
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "platform/door/open.h"

namespace platform::door {

// All `n` bytes, or false with errno set (ENOSPC for a write that wrote nothing, EIO for a read cut
// short by the end of the file).
bool writeAll(int fd, const void* data, std::size_t n);
bool writeAllAt(int fd, const void* data, std::size_t n, off_t offset);
bool readAllAt(int fd, void* data, std::size_t n, off_t offset);
// From now on every write of `fd` lands at the end of the file, after what other processes
// appended meanwhile (O_APPEND): for logs that several processes write a line at a time.
bool writeAtEnd(int fd);
// Up to `n` bytes: the count read (0 at the end), or -1 with errno set.
ssize_t readSome(int fd, void* data, std::size_t n);

// Reads the whole of what `fd` holds from where it stands, up to `limit` bytes (Why::Failed with
// errno EFBIG beyond).
Why readRest(int fd, std::string& out, std::size_t limit);

// Opens the regular file `path` (as openFile, one name not needed) and reads it whole, up to `limit`.
Why readSmallFile(const std::string& path, std::string& out, std::size_t limit);

}  // namespace platform::door

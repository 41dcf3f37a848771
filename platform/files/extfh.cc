/*
 * EXTFH is the entry point a program calls with an operation and its control block. It clears the
 * reasons of the call before, and a test hook may answer in its place. Otherwise it dispatches to
 * the open file behind the block's handle, turning any exception into an I/O error. Opens choose
 * the kind of file from the organisation and recording mode, and keep the result in the handle
 * only on success. Every other operation first checks that a file is open and that its open mode
 * allows the operation. statusReason later turns the noted reasons into text.
 */
#include "platform/files/extfh.h"

#include <cerrno>
#include <memory>
#include <new>
#include <string>

#include "platform/door/open.h"
#include "platform/door/why.h"
#include "platform/files/errno_status.h"
#include "platform/files/fault_hooks.h"
#include "platform/files/file_names.h"
#include "platform/files/open_file.h"

namespace platform::files {

namespace {

// Called only for the three opens, so anything that is neither input nor output is I-O.
std::uint8_t modeOf(std::uint16_t op) {
  return op == FH_OPEN_INPUT ? OPEN_INPUT : op == FH_OPEN_OUTPUT ? OPEN_OUTPUT : OPEN_I_O;
}

FileStatus openBlock(std::uint16_t op, FileControlBlock& fcb) {
  // A second open of a block that is already open is refused without touching its handle.
  if (fcb.handle) return kStatusAlreadyOpen;
  std::string path = resolveFileName(fcb.name());
  // An empty resolved path answers "35" before any kind of file is tried.
  if (path.empty()) return kStatusFileMissing;
  std::unique_ptr<OpenFile> file;
  FileStatus st;
  if (fcb.FCBOrganisation == ORG_INDEXED)
    st = openIndexed(op, fcb, path, file);
  else if (fcb.FCBOrganisation == ORG_SEQUENTIAL && fcb.FCBRecordingMode == RECORDING_VARIABLE)
    st = openDataView(op, fcb, path, file);
  else if (fcb.FCBOrganisation == ORG_SEQUENTIAL)
    st = openSequential(op, fcb, path, file);
  else
    st = kStatusAttributesDiffer;
  // Only a successful open sets the mode and moves the file into the handle; after a failure the
  // block stays closed, and whatever `file` holds is freed when it goes out of scope.
  if (st == kStatusOk) {
    file->openMode = modeOf(op);
    fcb.FCBOpenMode = file->openMode;
    fcb.handle.reset(file.release());
  }
  return st;
}

FileStatus notOpen(std::uint16_t op) {
  switch (op) {
    case FH_WRITE:
      return kStatusNotAllowedWrite;
    case FH_REWRITE:
    case FH_DELETE:
      return kStatusNotAllowedRewrite;
    default:
      return kStatusNotAllowedRead;
  }
}

FileStatus dispatch(std::uint16_t op, FileControlBlock& fcb) {
  switch (op) {
    case FH_OPEN_INPUT:
    case FH_OPEN_OUTPUT:
    case FH_OPEN_I_O:
      return openBlock(op, fcb);
    case FH_CLOSE: {
      FileStatus st = kStatusOk;
      // Closing a closed block answers "00". The handle is reset and the mode set to closed even
      // when close fails.
      if (fcb.handle) st = fcb.handle->close();
      fcb.handle.reset();
      fcb.FCBOpenMode = OPEN_CLOSED;
      return st;
    }
    default:
      break;
  }
  OpenFile* f = fcb.handle.get();
  if (!f) return notOpen(op);
  // Every operation except rewrite and delete gives up the record lock held from before; those two
  // keep it.
  if (op != FH_REWRITE && op != FH_DELETE) f->releaseRecordLock();
  std::uint8_t mode = f->openMode;
  switch (op) {
    case FH_READ_NEXT:
      // Reads and starts are refused on an output open, writes on an input open, and rewrite and
      // delete on anything but an I-O open.
      if (mode == OPEN_OUTPUT) return kStatusNotAllowedRead;
      return f->readNext(fcb);
    case FH_READ_KEY:
      if (mode == OPEN_OUTPUT) return kStatusNotAllowedRead;
      return f->readKey(fcb);
    case FH_START_EQUAL:
    case FH_START_GREATER:
    case FH_START_NOT_LESS:
      if (mode == OPEN_OUTPUT) return kStatusNotAllowedRead;
      return f->start(op, fcb);
    case FH_WRITE:
      if (mode == OPEN_INPUT) return kStatusNotAllowedWrite;
      return f->write(fcb);
    case FH_REWRITE:
      if (mode != OPEN_I_O) return kStatusNotAllowedRewrite;
      return f->rewrite(fcb);
    case FH_DELETE:
      if (mode != OPEN_I_O) return kStatusNotAllowedRewrite;
      return f->erase(fcb);
    default:
      return kStatusIoError;  // not an operation of the handler
  }
}

}  // namespace

void EXTFH(std::uint16_t operation, FileControlBlock& fcb) {
  clearReasons();
  FileStatus hooked;
  // A hook that fires sets the status itself and skips the dispatch altogether.
  if (hookFires(operation, hooked)) {
    fcb.FCBStatus = hooked;
    // A change that failed undoes its batch, as the handler's own failures do.
    bool change = operation == FH_WRITE || operation == FH_REWRITE || operation == FH_DELETE;
    if (change && fcb.handle && hooked != kStatusOk) fcb.handle->undoBatch();
    return;
  }
  try {
    fcb.FCBStatus = dispatch(operation, fcb);
  } catch (const std::bad_alloc&) {
    fcb.FCBStatus = kStatusIoError;
    door::noteWhy(door::Why::Failed, ENOMEM);  // statusReason: "nicht genug Speicher"
  } catch (...) {
    fcb.FCBStatus = kStatusIoError;
  }
  // A call that worked, or found no record, refused nothing (what it passed over on the way, say
  // a log that was not there, is no reason).
  FileStatus s = fcb.FCBStatus;
  if (s == kStatusOk || s.first == '1' || s.first == '2') clearRefusal();
}

FileStatus beginBatch(FileControlBlock& fcb) {
  clearReasons();
  // Only an I-O open takes a batch; a closed block or any other mode answers as a write that is
  // not allowed.
  if (!fcb.handle || fcb.handle->openMode != OPEN_I_O) return kStatusNotAllowedWrite;
  try {
    return fcb.handle->beginBatch();
  } catch (...) {
    return kStatusIoError;
  }
}

FileStatus commitBatch(FileControlBlock& fcb) {
  clearReasons();
  // Committing on a closed block does nothing and answers "00".
  if (!fcb.handle) return kStatusOk;
  try {
    return fcb.handle->commitBatch();
  } catch (...) {
    return kStatusIoError;
  }
}

// A lock's holder, where a lock stopped the call, says more than the refusal noted on the way to it.
std::string statusReason() { return lockReason().empty() ? refusalReason() : lockReason(); }

std::string statusReason(FileStatus status, std::string_view name) {
  std::string reason = statusReason();
  // A reason noted during the call wins, and a successful status never gets a reason from the
  // checks below.
  if (!reason.empty() || records::isOk(status)) return reason;
  if (status == records::kStatusFileLocked) return door::reasonText(door::Why::Locked);
  bool refusal = status == records::kStatusNoPermission || status == records::kStatusIoError ||
                 status == records::kStatusCorrupt;
  if (!refusal || name.empty()) return {};
  // With nothing noted, the file is looked at afresh. Only a link, something other than a regular
  // file, or a file of several names is given as the reason; any other finding gives none.
  door::Why w = door::refusalAt(resolveFileName(name));
  bool certain = w == door::Why::Link || w == door::Why::NotAFile || w == door::Why::SeveralNames;
  return certain ? door::reasonText(w) : std::string();
}

// With no reason the text is only "Status " and the description; with one, ": " and the reason
// follow.
std::string statusWithReason(FileStatus status, std::string_view reason) {
  std::string text = "Status " + status.describe();
  if (!reason.empty()) text.append(": ").append(reason);
  return text;
}

std::string statusText(FileStatus status, std::string_view name) {
  return statusWithReason(status, statusReason(status, name));
}

}  // namespace platform::files

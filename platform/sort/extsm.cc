/*
 * Keeps one sort per control-block address in a map guarded by one mutex; EXTSM locks it,
 * dispatches the operation code through operate to begin, release, endInput or giveBack, and turns
 * any exception into a failure status. A failed sort keeps its map entry with a null sorter and
 * its status until SM_FINISH or SM_CLOSE erases it, which frees the block for a new SM_OPEN. The
 * budget and cap are process-wide and read only when a sort begins.
 */
#include "platform/sort/extsm.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <mutex>
#include <optional>

#include "platform/files/file_names.h"
#include "platform/files/keydef.h"
#include "platform/files/memory_settings.h"
#include "platform/sort/record_sorter.h"

namespace platform::sort {

using files::FileControlBlock;
using records::FileStatus;
using records::kStatusOk;

namespace {

constexpr std::size_t kDefaultBudget = std::size_t{256} << 20;

struct Sort {
  std::size_t length;
  bool inputEnded = false;
  std::unique_ptr<RecordSorter> sorter;  // null once failed
  FileStatus failure = kStatusOk;
  std::string why;  // of the failure, for failureText
};

std::mutex gMutex;
std::optional<std::size_t> gBudget;
std::size_t gCap = 0;
std::map<const FileControlBlock*, Sort> gSorts;  // by control block

// The cap and half the room can lower the setting but not below kMinBudget, while a smaller
// explicit setting stays: room 29 MiB with the 256 MiB default gives 14.5 MiB; a cap of 1000 gives
// 1 MiB; setMemoryBudget(777) gives 777.
std::size_t budgetNow() {
  std::size_t setting = gBudget ? *gBudget : files::byteSetting("TARMIK_SORT_BUDGET", kDefaultBudget);
  std::size_t share = memoryRoom() / 2;
  if (gCap) share = std::min(share, gCap);
  return std::min(setting, std::max(kMinBudget, share));
}

FileStatus begin(FileControlBlock& fcb) {
  std::size_t length = fcb.FCBMaxRecordLength;
  auto keys = files::readKeyDefinitionBlock(fcb.FCBKeyPointer);
  if (length == 0 || !keys || keys->empty()) return kSortRefused;
  const files::KeyDef& key = keys->front();
  // Widening the offset before adding keeps the sum from wrapping; only the first key definition
  // is used.
  for (const auto& c : key)
    if (std::size_t{c.offset} + c.length > length) return kSortRefused;

  std::filesystem::path work(files::resolveFileName(fcb.name()));
  if (fcb.FCBNameLength == 0 || work.filename().empty()) return kSortRefused;
  std::filesystem::path folder = work.parent_path();
  if (folder.empty()) folder = ".";

  auto sorter = std::make_unique<RecordSorter>(length, key, budgetNow(), folder.string());
  // The entry is made only once the sorter exists, so a throwing constructor leaves no sort
  // behind.
  Sort& s = gSorts[&fcb];
  s.length = length;
  s.sorter = std::move(sorter);
  fcb.FCBOpenMode = files::OPEN_OUTPUT;
  return kStatusOk;
}

FileStatus fail(Sort& s, FileStatus status) {
  // Only the first reason is kept; later failures keep it.
  if (s.sorter && s.why.empty()) s.why = s.sorter->failure();
  // A null sorter marks the sort failed, so operate answers the stored status from then on.
  s.sorter.reset();  // gives back memory and removes the work files
  s.failure = status;
  return status;
}

FileStatus release(Sort& s, FileControlBlock& fcb) {
  if (s.inputEnded || fcb.FCBRecordLength != s.length || !fcb.FCBRecordPointer)
    return fail(s, kSortRefused);
  if (!s.sorter->add(fcb.FCBRecordPointer)) return fail(s, kSortIoFailure);
  return kStatusOk;
}

FileStatus endInput(Sort& s, FileControlBlock& fcb) {
  if (s.inputEnded) return fail(s, kSortRefused);
  s.inputEnded = true;
  fcb.FCBOpenMode = files::OPEN_INPUT;
  if (!s.sorter->endInput()) return fail(s, kSortIoFailure);
  return kStatusOk;
}

FileStatus giveBack(Sort& s, FileControlBlock& fcb) {
  if (!s.inputEnded || !fcb.FCBRecordPointer) return fail(s, kSortRefused);
  const std::uint8_t* r = s.sorter->next();
  // A null record means either the end or a read failure; failed() tells them apart.
  if (!r) return s.sorter->failed() ? fail(s, kSortIoFailure) : records::kStatusEnd;
  std::memcpy(fcb.FCBRecordPointer, r, s.length);
  fcb.FCBRecordLength = static_cast<std::uint16_t>(s.length);
  return kStatusOk;
}

FileStatus operate(std::uint16_t operation, FileControlBlock& fcb) {
  auto it = gSorts.find(&fcb);
  if (operation == SM_OPEN) {
    // Opening again fails the sort already there; it stays until SM_FINISH or SM_CLOSE.
    if (it != gSorts.end()) return fail(it->second, kSortRefused);
    return begin(fcb);
  }
  if (operation == SM_FINISH || operation == SM_CLOSE) {
    // SM_CLOSE on a block without a sort answers "00", so closing every open block is harmless.
    if (it == gSorts.end()) return operation == SM_CLOSE ? kStatusOk : kSortRefused;
    FileStatus status = it->second.failure;
    gSorts.erase(it);
    fcb.FCBOpenMode = files::OPEN_CLOSED;
    return status;
  }
  if (operation != SM_RELEASE && operation != SM_END_INPUT && operation != SM_RETURN)
    return kSortRefused;
  if (it == gSorts.end()) return kSortRefused;
  Sort& s = it->second;
  if (!s.sorter) return s.failure;
  switch (operation) {
    case SM_RELEASE: return release(s, fcb);
    case SM_END_INPUT: return endInput(s, fcb);
    default: return giveBack(s, fcb);
  }
}

}  // namespace

void EXTSM(std::uint16_t operation, FileControlBlock& fcb) {
  std::lock_guard lock(gMutex);
  FileStatus failure;
  try {
    fcb.FCBStatus = operate(operation, fcb);
    return;
  } catch (const std::bad_alloc&) {
    failure = kSortNoMemory;
  } catch (const std::exception&) {
    failure = kSortIoFailure;
  }
  // The operation could not finish: the sort fails and gives back what it holds. An SM_OPEN that
  // failed leaves no sort behind.
  auto it = gSorts.find(&fcb);
  if (it != gSorts.end()) {
    // A block still closed marks an SM_OPEN that did not complete, so its entry is dropped instead
    // of kept as failed.
    if (fcb.FCBOpenMode == files::OPEN_CLOSED)
      gSorts.erase(it);
    else
      fail(it->second, failure);
  }
  fcb.FCBStatus = failure;
}

void setMemoryBudget(std::size_t bytes) {
  std::lock_guard lock(gMutex);
  // Zero clears the override, so budgetNow falls back to the environment or the default.
  gBudget = bytes ? std::optional(bytes) : std::nullopt;
}

void setMemoryCap(std::size_t bytes) {
  std::lock_guard lock(gMutex);
  gCap = bytes;
}

std::string failureText(const FileControlBlock& fcb) {
  std::lock_guard lock(gMutex);
  // The status alone gives this text; no entry is looked up.
  if (fcb.FCBStatus == kSortNoMemory) return "nicht genug Speicher";
  auto it = gSorts.find(&fcb);
  return it == gSorts.end() ? std::string() : it->second.why;
}

std::size_t memoryBudget() {
  std::lock_guard lock(gMutex);
  return budgetNow();
}

std::size_t memoryShare(std::size_t room, std::size_t filesRead) {
  std::size_t reserve = kReadCache * filesRead + kMemoryReserve;
  // With 29 MiB and one file the reserve is 20 MiB and each share 4.5 MiB; at 20 MiB nothing
  // remains and kLeastShare gives 1 MiB.
  std::size_t half = room > reserve ? (room - reserve) / 2 : 0;
  return std::max(half, kLeastShare);
}

}  // namespace platform::sort

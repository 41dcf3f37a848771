// The two-byte status that every record-file and sort operation leaves.
//
// "00" ok, first byte '1' end, '2' not found or duplicate, "9" followed by a binary code byte for a
// handler condition (9/065 file locked, 9/068 record locked, 9/041 corrupt, 9/043 store information
// missing). The names below are how the programs read a status.
#pragma once

#include <cstdint>
#include <string>

namespace records {

struct FileStatus {
  std::uint8_t first = '0';
  std::uint8_t second = '0';

  static constexpr FileStatus of(char a, char b) {
    return {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)};
  }
  static constexpr FileStatus nine(std::uint8_t code) { return {'9', code}; }
  constexpr bool operator==(const FileStatus&) const = default;

  // "00", "23", or "9/065" for a handler condition.
  std::string describe() const;
};

inline constexpr FileStatus kStatusOk = FileStatus::of('0', '0');
inline constexpr FileStatus kStatusEnd = FileStatus::of('1', '0');
inline constexpr FileStatus kStatusDuplicate = FileStatus::of('2', '2');
inline constexpr FileStatus kStatusNotFound = FileStatus::of('2', '3');
inline constexpr FileStatus kStatusIoError = FileStatus::of('3', '0');
inline constexpr FileStatus kStatusFileMissing = FileStatus::of('3', '5');
inline constexpr FileStatus kStatusNoPermission = FileStatus::of('3', '7');
inline constexpr FileStatus kStatusAttributesDiffer = FileStatus::of('3', '9');
inline constexpr FileStatus kStatusAlreadyOpen = FileStatus::of('4', '1');
inline constexpr FileStatus kStatusNoPosition = FileStatus::of('4', '6');
inline constexpr FileStatus kStatusNotAllowedRead = FileStatus::of('4', '7');
inline constexpr FileStatus kStatusNotAllowedWrite = FileStatus::of('4', '8');
inline constexpr FileStatus kStatusNotAllowedRewrite = FileStatus::of('4', '9');
inline constexpr FileStatus kStatusCorrupt = FileStatus::nine(41);
inline constexpr FileStatus kStatusNoStoreInfo = FileStatus::nine(43);
inline constexpr FileStatus kStatusFileLocked = FileStatus::nine(65);
inline constexpr FileStatus kStatusRecordLocked = FileStatus::nine(68);
// The third code that the programs take for a locked file; this handler never answers it.
inline constexpr FileStatus kStatusLockedOther = FileStatus::nine(213);

// How the programs read a status, each test under the name the programs give it.
constexpr bool isOk(FileStatus s) { return s == kStatusOk; }          // STATUS_OK: "00"
constexpr bool isAtEnd(FileStatus s) { return s.first == '1'; }       // STATUS_AT_END
constexpr bool isNoRecord(FileStatus s) { return s.first == '2'; }    // STATUS_NO_RECORD
constexpr bool isLocked(FileStatus s) {                               // STATUS_LOCKED
  return s == kStatusFileLocked || s == kStatusRecordLocked || s == kStatusLockedOther;
}
constexpr bool needsReorg(FileStatus s) {                             // STATUS_NEEDS_REORG
  return s == kStatusCorrupt || s == kStatusNoStoreInfo || s == kStatusAttributesDiffer;
}
constexpr bool isNotPresent(FileStatus s) { return s.second == '5'; }  // STATUS_NOT_PRESENT

}  // namespace records

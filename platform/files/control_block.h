// The control block: what a program keeps for each file description and hands to EXTFH with every
// operation, the values of its fields, and helpers that fill one as the programs do. The program
// sets the name, record area, record lengths, organisation and key-definition block once; the
// handler answers in FCBStatus and keeps its state of the open file behind `handle`.
//
//   FileControlBlock fcb = indexedFile("FX01.DAT", menuRecord, keyBlock);
//   fcb.FCBLockMode = LOCK_SHARED;
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "records/file_status.h"

namespace platform::files {

using records::FileStatus;

// FCBOrganisation
inline constexpr std::uint8_t ORG_SEQUENTIAL = 1;
inline constexpr std::uint8_t ORG_INDEXED = 2;
inline constexpr std::uint8_t ORG_SORT = 4;
// FCBAccessMode
inline constexpr std::uint8_t ACCESS_SEQUENTIAL = 0x80;
inline constexpr std::uint8_t ACCESS_RANDOM = 0x84;
inline constexpr std::uint8_t ACCESS_DYNAMIC = 0x88;
// FCBOpenMode
inline constexpr std::uint8_t OPEN_INPUT = 0x00;
inline constexpr std::uint8_t OPEN_OUTPUT = 0x01;
inline constexpr std::uint8_t OPEN_I_O = 0x02;
inline constexpr std::uint8_t OPEN_CLOSED = 0x80;
// FCBLockMode
inline constexpr std::uint8_t LOCK_EXCLUSIVE = 1;
inline constexpr std::uint8_t LOCK_SHARED = 2;
// FCBRecordingMode
inline constexpr std::uint8_t RECORDING_FIXED = 0;
inline constexpr std::uint8_t RECORDING_VARIABLE = 1;

struct OpenFile;  // the handler's state of an open file
struct OpenFileCloser {
  // Frees the open file and releases its locks. Without FH_CLOSE before it, the open is abandoned:
  // a file opened for output is dropped and the old file stays byte for byte as it was. So a
  // program that must not keep a half-written file calls FileControlBlock::abandon() instead of
  // FH_CLOSE.
  void operator()(OpenFile* f) const;
};

// The control block. The handler reads the fields the program set and writes FCBStatus,
// FCBOpenMode, FCBRecordLength (after a read) and its own state.
struct FileControlBlock {
  FileStatus FCBStatus;
  std::uint8_t FCBOrganisation = ORG_INDEXED;
  std::uint8_t FCBAccessMode = ACCESS_DYNAMIC;
  std::uint8_t FCBOpenMode = OPEN_CLOSED;
  std::uint16_t FCBNameLength = 0;
  std::uint8_t FCBLockMode = 0;
  std::uint8_t FCBRecordingMode = RECORDING_FIXED;
  std::uint16_t FCBMaxRecordLength = 0;
  std::uint16_t FCBRecordLength = 0;  // current length
  std::uint16_t FCBMinRecordLength = 0;
  std::uint16_t FCBKeyId = 0;         // key for reads by key and starts: 0 the prime key
  std::uint16_t FCBKeyLength = 0;     // bytes of the key compared by a start
  std::uint8_t* FCBRecordPointer = nullptr;
  const char* FCBNamePointer = nullptr;            // FCBNameLength bytes, need not end in NUL
  const std::uint8_t* FCBKeyPointer = nullptr;     // key-definition block (keydef.h)
  const std::uint8_t* FCBCollatingPointer = nullptr;  // always none: keys compare as unsigned bytes
  std::unique_ptr<OpenFile, OpenFileCloser> handle;   // set while open
  // Not the vendor's: the name of the file that this one is regenerated from without being read
  // (packmbr's FM00.DAT from FM01.DAT), or empty. An output open then gives the new file the owner,
  // group and mode of that file, never those of whatever stands at the output's name, so that
  // nobody reads the records who could not read their source.
  std::string regeneratedFrom;

  std::string name() const { return std::string(FCBNamePointer ? FCBNamePointer : "", FCBNameLength); }
  std::span<std::uint8_t> record() const { return {FCBRecordPointer, FCBMaxRecordLength}; }
  // Drops the open without FH_CLOSE: an output build goes, the old file stays as it was.
  void abandon() {
    handle.reset();
    FCBOpenMode = OPEN_CLOSED;
  }
};

// Helpers that fill a control block as the programs do. `name` must outlive the block.
FileControlBlock indexedFile(std::string_view name, std::span<std::uint8_t> recordArea,
                             const std::uint8_t* keyDefinitionBlock,
                             std::uint8_t accessMode = ACCESS_DYNAMIC);
FileControlBlock sequentialFile(std::string_view name, std::span<std::uint8_t> recordArea);
FileControlBlock dataView(std::string_view indexedName, std::span<std::uint8_t> recordArea);

}  // namespace platform::files

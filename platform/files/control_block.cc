/*
 * Fills control blocks the way the programs do, and frees the handler's open-file state when a
 * block's handle goes. Each of the three builders sets the name, record area and lengths through
 * one shared step. Each then sets the organisation, access mode and recording mode, and the
 * handler's open chooses the kind of file from these.
 */
#include "platform/files/control_block.h"

#include "platform/files/open_file.h"

namespace platform::files {

// Defined here, where OpenFile is a complete type, so that the header can hold a unique_ptr to the
// incomplete type.
void OpenFileCloser::operator()(OpenFile* f) const { delete f; }

namespace {
void fillCommon(FileControlBlock& fcb, std::string_view name, std::span<std::uint8_t> area) {
  fcb.FCBNamePointer = name.data();
  fcb.FCBNameLength = static_cast<std::uint16_t>(name.size());
  fcb.FCBRecordPointer = area.data();
  // The maximum, current and minimum lengths all take the area's size, so a fixed record always
  // fills the whole area.
  fcb.FCBMaxRecordLength = fcb.FCBRecordLength = fcb.FCBMinRecordLength =
      static_cast<std::uint16_t>(area.size());
  fcb.FCBOpenMode = OPEN_CLOSED;
}
}  // namespace

FileControlBlock indexedFile(std::string_view name, std::span<std::uint8_t> recordArea,
                             const std::uint8_t* keyDefinitionBlock, std::uint8_t accessMode) {
  FileControlBlock fcb;
  fillCommon(fcb, name, recordArea);
  fcb.FCBOrganisation = ORG_INDEXED;
  fcb.FCBAccessMode = accessMode;
  fcb.FCBRecordingMode = RECORDING_FIXED;
  fcb.FCBKeyPointer = keyDefinitionBlock;
  return fcb;
}

FileControlBlock sequentialFile(std::string_view name, std::span<std::uint8_t> recordArea) {
  FileControlBlock fcb;
  fillCommon(fcb, name, recordArea);
  fcb.FCBOrganisation = ORG_SEQUENTIAL;
  fcb.FCBAccessMode = ACCESS_SEQUENTIAL;
  fcb.FCBRecordingMode = RECORDING_FIXED;
  return fcb;
}

// Sequential organisation with variable recording is the pair that openBlock takes for a data
// view, not for a plain sequential file.
FileControlBlock dataView(std::string_view indexedName, std::span<std::uint8_t> recordArea) {
  FileControlBlock fcb;
  fillCommon(fcb, indexedName, recordArea);
  fcb.FCBOrganisation = ORG_SEQUENTIAL;
  fcb.FCBAccessMode = ACCESS_SEQUENTIAL;
  fcb.FCBRecordingMode = RECORDING_VARIABLE;
  return fcb;
}

}  // namespace platform::files

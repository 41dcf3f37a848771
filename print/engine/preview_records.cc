/*
 * Implements the bounds-checked readers and writers for the byte records declared in
 * preview_records.h, plus the entry lookups declared in kz.h. Every PreviewCopyData field read
 * goes through u16, u32 or text, which return nullopt when the field does not fit inside length_.
 * subCode6Options and applySomeOptions build on imageOption, so a short record changes nothing.
 * The builder zero-fills its string up to each field before writing, so fields may be set in any
 * order. JobDialogParams stores a native pointer byte by byte, low byte first.
 */
#include "print/engine/preview_records.h"

#include <cstring>

#include "print/engine/kz.h"

namespace print::engine {

std::uint32_t PreviewOptions::option(std::size_t offset) const {
  // Offsets below 2 would overwrite the size word, and the end check keeps reads inside the
  // 200-byte array; a refused read yields 0.
  if (offset < 2 || offset + 4 > kSize) return 0;
  return readU32(bytes_.data() + offset);
}

void PreviewOptions::setOption(std::size_t offset, std::uint32_t value) {
  if (offset < 2 || offset + 4 > kSize) return;
  writeU32(bytes_.data() + offset, value);
}

std::optional<std::uint16_t> PreviewCopyData::u16(std::size_t offset) const {
  // Testing offset > length_ first keeps length_ - offset from wrapping; e.g. length 7 and offset
  // 6 leave 1 byte, fewer than 2, so nullopt.
  if (!data_ || offset > length_ || length_ - offset < 2) return std::nullopt;
  return readU16(data_ + offset);
}

std::optional<std::uint32_t> PreviewCopyData::u32(std::size_t offset) const {
  if (!data_ || offset > length_ || length_ - offset < 4) return std::nullopt;
  return readU32(data_ + offset);
}

std::optional<std::string> PreviewCopyData::text(std::size_t offset) const {
  if (!data_ || offset >= length_) return std::nullopt;
  // The search is bounded by the bytes left in the record, so a text with no terminator is refused
  // instead of read past the end.
  const void* end = std::memchr(data_ + offset, 0, length_ - offset);
  if (!end) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(data_ + offset),
                     static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - (data_ + offset)));
}

std::optional<std::array<std::uint32_t, 8>> PreviewCopyData::subCode6Options() const {
  std::array<std::uint32_t, 8> out{};
  // The largest offset, 90, reads record bytes 100..103, so a record under 104 bytes fails here
  // and nothing is returned.
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto v = imageOption(PreviewOptions::kSubCode6Options[i]);
    if (!v) return std::nullopt;
    out[i] = *v;
  }
  return out;
}

bool PreviewCopyData::applySomeOptions(PreviewOptions& options) const {
  auto values = subCode6Options();
  if (!values) return false;
  // A value equal to kOptionKept (4) leaves that option unchanged; any other value overwrites it.
  for (std::size_t i = 0; i < values->size(); ++i)
    if ((*values)[i] != kOptionKept) options.setOption(PreviewOptions::kSubCode6Options[i], (*values)[i]);
  return true;
}

bool PreviewCopyData::readImage(PreviewOptions* out) const {
  // The copied image includes its own size word at record byte 10.
  if (!data_ || length_ < kFullOptionsLength) return false;
  std::memcpy(out->data(), data_ + kImageOffset, PreviewOptions::kSize);
  return true;
}

std::optional<std::string> PreviewCopyData::tabText() const {
  constexpr std::size_t kLong = 88, kShort = 16;
  // The length must exceed 88 so that byte 88 exists; text(16) still checks for its own
  // terminator.
  if (!data_ || length_ <= kLong) return std::nullopt;  // byte 88 decides which text counts
  if (data_[kLong] != 0) return text(kLong);
  return text(kShort);
}

bool writeOptionImage(void* record, std::size_t length, const PreviewOptions& options) {
  if (!record || length < PreviewCopyData::kFullOptionsLength) return false;
  std::memcpy(static_cast<std::uint8_t*>(record) + PreviewCopyData::kImageOffset, options.data(), PreviewOptions::kSize);
  return true;
}

PreviewCopyDataBuilder::PreviewCopyDataBuilder(std::uint32_t code, std::size_t length) {
  // At least 6 bytes, so that the code at bytes 2..5 fits.
  grow(length < 6 ? 6 : length);
  writeU32(data() + 2, code);
}

void PreviewCopyDataBuilder::grow(std::size_t end) {
  // The string only grows, and new bytes are 0, so a gap between fields reads as 0.
  if (bytes_.size() < end) bytes_.resize(end, '\0');
}

PreviewCopyDataBuilder& PreviewCopyDataBuilder::u16(std::size_t offset, std::uint16_t v) {
  grow(offset + 2);
  writeU16(data() + offset, v);
  return *this;
}

PreviewCopyDataBuilder& PreviewCopyDataBuilder::u32(std::size_t offset, std::uint32_t v) {
  grow(offset + 4);
  writeU32(data() + offset, v);
  return *this;
}

PreviewCopyDataBuilder& PreviewCopyDataBuilder::text(std::size_t offset, const std::string& s) {
  grow(offset + s.size() + 1);
  std::memcpy(data() + offset, s.data(), s.size());
  data()[offset + s.size()] = 0;
  return *this;
}

PreviewCopyDataBuilder& PreviewCopyDataBuilder::image(const PreviewOptions& options) {
  grow(PreviewCopyData::kFullOptionsLength);
  std::memcpy(data() + PreviewCopyData::kImageOffset, options.data(), PreviewOptions::kSize);
  return *this;
}

JobDialogParams::JobDialogParams(std::uint32_t owner, const char* defaultExtension) {
  bytes_.fill(0);
  // On 64-bit, kSize is 6 + 8 + 12 = 26.
  writeU16(bytes_.data(), static_cast<std::uint16_t>(kSize));
  writeU32(bytes_.data() + 2, owner);
  std::uintptr_t address = reinterpret_cast<std::uintptr_t>(defaultExtension);
  // Low byte first, the same order in which read reassembles it.
  for (std::size_t i = 0; i < kAddressSize; ++i) bytes_[6 + i] = static_cast<std::uint8_t>(address >> (8 * i));
}

bool JobDialogParams::read(const std::uint8_t* block, std::uint32_t* owner, const char** defaultExtension) {
  if (!block || readU16(block) != kSize) return false;
  if (owner) *owner = readU32(block + 2);
  std::uintptr_t address = 0;
  for (std::size_t i = 0; i < kAddressSize; ++i) address |= static_cast<std::uintptr_t>(block[6 + i]) << (8 * i);
  if (defaultExtension) *defaultExtension = reinterpret_cast<const char*>(address);
  return true;
}

int ordinalOf(const char* name) {
  if (!name) return 0;
  // A by-name entry matches with ordinal 0, the same result as an unknown name.
  for (const EntryOrdinal& e : kEntries)
    if (std::strcmp(e.name, name) == 0) return e.ordinal;
  return 0;
}

const char* entryWithOrdinal(int ordinal) {
  // Ordinal 0 would otherwise match the first by-name entry.
  if (ordinal <= 0) return nullptr;
  for (const EntryOrdinal& e : kEntries)
    if (e.ordinal == ordinal) return e.name;
  return nullptr;
}

}  // namespace print::engine

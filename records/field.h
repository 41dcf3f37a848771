// Named views on fixed-size records.
//
// A record is a byte array; a Field names a slice of it (offset, length). The accessors below read
// and write that slice in the field's encoding: code-page-850 text (blank-padded), digit characters,
// signed packed decimal (two digits a byte, last half-byte the sign: C positive, D negative,
// F unsigned) and binary integers, big- or little-endian. Nothing casts record bytes to structs.
//
//   records::MenuRecord m;                       // 58 blanks
//   records::setPacked(m, MenuRecordLayout::MenuNumber, 19);
//   auto text = records::text(m, MenuRecordLayout::EntryText);
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace records {

using Bytes = std::span<std::uint8_t>;
using ConstBytes = std::span<const std::uint8_t>;

struct Field {
  std::size_t offset;
  std::size_t length;
  constexpr std::size_t end() const { return offset + length; }
};

// A record of a fixed layout. Layout is a struct with `static constexpr std::size_t kSize` and its
// fields as `static constexpr Field` members; the record starts as all blanks.
template <class Layout>
struct Record {
  static constexpr std::size_t kSize = Layout::kSize;
  std::array<std::uint8_t, kSize> bytes;

  Record() { bytes.fill(' '); }
  explicit Record(ConstBytes image) {
    assert(image.size() == kSize);
    std::copy(image.begin(), image.end(), bytes.begin());
  }
  std::uint8_t* data() { return bytes.data(); }
  const std::uint8_t* data() const { return bytes.data(); }
  static constexpr std::size_t size() { return kSize; }
  operator Bytes() { return bytes; }
  operator ConstBytes() const { return bytes; }
  Bytes slice(Field f) { return Bytes(bytes).subspan(f.offset, f.length); }
  ConstBytes slice(Field f) const { return ConstBytes(bytes).subspan(f.offset, f.length); }
  bool operator==(const Record&) const = default;
};

// --- text (code page 850 bytes, blank-padded) -------------------------------------------------
std::string_view text(ConstBytes rec, Field f);        // the raw bytes of the field
std::string trimmedText(ConstBytes rec, Field f);      // without trailing blanks
// Sets the field to `cp850`, blank-padded. A longer text is cut to the field; returns false then.
bool setText(Bytes rec, Field f, std::string_view cp850);
template <std::size_t N>
void setText(Bytes rec, Field f, const std::array<std::uint8_t, N>& image) {
  assert(N == f.length);
  std::copy(image.begin(), image.end(), rec.begin() + static_cast<std::ptrdiff_t>(f.offset));
}
void fill(Bytes rec, Field f, std::uint8_t byte);
bool equals(ConstBytes rec, Field f, std::string_view cp850);  // whole field against padded text
bool isBlank(ConstBytes rec, Field f);                         // blanks only
// The field that is the whole of a small array (a field of a program's own, not of a record).
inline Field whole(ConstBytes bytes) { return {0, bytes.size()}; }
inline bool isBlank(ConstBytes bytes) { return isBlank(bytes, whole(bytes)); }
// Copies field `from` of `src` into field `to` of `dst` as bytes: a shorter source is
// blank-padded, a longer one cut to the destination.
void copyField(Bytes dst, Field to, ConstBytes src, Field from);
// The same for a destination or source that is the whole of a small array.
inline void copyField(Bytes dst, Field to, ConstBytes src) { copyField(dst, to, src, whole(src)); }
inline void copyField(Bytes dst, ConstBytes src, Field from) { copyField(dst, whole(dst), src, from); }
// The bytes of a field as characters, for comparing and passing on (no conversion).
inline std::string_view view(ConstBytes bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// --- digit characters -------------------------------------------------------------------------
std::optional<std::uint64_t> digits(ConstBytes rec, Field f);  // nullopt unless all '0'..'9'
void setDigits(Bytes rec, Field f, std::uint64_t value);        // zero-filled, leading digits cut
bool isNumericDigits(ConstBytes rec, Field f);

// --- signed packed decimal ---------------------------------------------------------------------
// A field of L bytes holds 2L-1 digits and the sign half-byte.
std::optional<std::int64_t> packed(ConstBytes rec, Field f);  // nullopt on a bad digit or sign
void setPacked(Bytes rec, Field f, std::int64_t value);         // sign C, or D when negative
void setPackedUnsigned(Bytes rec, Field f, std::uint64_t value); // sign F
bool packedIsZero(ConstBytes rec, Field f);                     // looks at the digit halves only
bool isNumericPacked(ConstBytes rec, Field f);  // every digit 0-9 and a sign half of A-F

// --- binary integers -----------------------------------------------------------------------------
std::uint64_t binaryBE(ConstBytes rec, Field f);
void setBinaryBE(Bytes rec, Field f, std::uint64_t value);
std::uint64_t binaryLE(ConstBytes rec, Field f);
void setBinaryLE(Bytes rec, Field f, std::uint64_t value);

// Visible form of record bytes for a dump or a screen: code page 850 as UTF-8, control bytes as '·'.
std::string printable(ConstBytes bytes);

}  // namespace records

/*
 * Reads and writes one field of a record in its encoding. Text fields are blank-padded code page
 * 850; digit fields are character digits; packed decimal puts two digits per byte and the sign in
 * the last half-byte; binary integers are big- or little-endian. Writers shared by the packed
 * variants go through putPacked, and most readers go through text() or half().
 */
#include "records/field.h"

#include <algorithm>

#include "records/cp850.h"

namespace records {

// Returns a view into the record itself, so it is only valid while the record's bytes live.
std::string_view text(ConstBytes rec, Field f) {
  assert(f.end() <= rec.size());
  return {reinterpret_cast<const char*>(rec.data() + f.offset), f.length};
}

// Only trailing blanks go; leading blanks stay.
std::string trimmedText(ConstBytes rec, Field f) {
  std::string_view t = text(rec, f);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return std::string(t);
}

// Example: "AB" into five bytes gives "AB   " and true. "ABCDEFG" gives "ABCDE" and false.
bool setText(Bytes rec, Field f, std::string_view cp850) {
  assert(f.end() <= rec.size());
  std::size_t n = std::min(cp850.size(), f.length);
  std::copy_n(cp850.begin(), n, rec.begin() + static_cast<std::ptrdiff_t>(f.offset));
  std::fill_n(rec.begin() + static_cast<std::ptrdiff_t>(f.offset + n), f.length - n, ' ');
  return cp850.size() <= f.length;
}

void fill(Bytes rec, Field f, std::uint8_t byte) {
  assert(f.end() <= rec.size());
  std::fill_n(rec.begin() + static_cast<std::ptrdiff_t>(f.offset), f.length, byte);
}

// A text longer than the field never matches. The field must hold the text followed by blanks
// only.
bool equals(ConstBytes rec, Field f, std::string_view cp850) {
  if (cp850.size() > f.length) return false;
  std::string_view t = text(rec, f);
  if (t.substr(0, cp850.size()) != cp850) return false;
  return std::all_of(t.begin() + static_cast<std::ptrdiff_t>(cp850.size()), t.end(),
                     [](char c) { return c == ' '; });
}

bool isBlank(ConstBytes rec, Field f) { return equals(rec, f, {}); }

// Bytes are copied without conversion. Example: a 3-byte source into a 5-byte destination leaves 2
// trailing blanks.
void copyField(Bytes dst, Field to, ConstBytes src, Field from) {
  assert(to.end() <= dst.size() && from.end() <= src.size());
  std::size_t n = std::min(to.length, from.length);
  std::copy_n(src.begin() + static_cast<std::ptrdiff_t>(from.offset), n,
              dst.begin() + static_cast<std::ptrdiff_t>(to.offset));
  std::fill_n(dst.begin() + static_cast<std::ptrdiff_t>(to.offset + n), to.length - n, ' ');
}

// An empty field yields 0. A blank or a sign character yields nullopt.
std::optional<std::uint64_t> digits(ConstBytes rec, Field f) {
  std::uint64_t v = 0;
  for (char c : text(rec, f)) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

// Fills from the right. Example: 123 into five bytes gives "00123"; 123456 into three bytes gives
// "456".
void setDigits(Bytes rec, Field f, std::uint64_t value) {
  assert(f.end() <= rec.size());
  for (std::size_t i = f.length; i-- > 0;) {
    rec[f.offset + i] = static_cast<std::uint8_t>('0' + value % 10);
    value /= 10;
  }
}

bool isNumericDigits(ConstBytes rec, Field f) { return digits(rec, f).has_value(); }

namespace {
// The i-th half-byte of the field, counted from the left.
int half(ConstBytes rec, Field f, std::size_t i) {
  // Even i is the high half of its byte, odd i the low half.
  std::uint8_t b = rec[f.offset + i / 2];
  return (i % 2 == 0) ? (b >> 4) : (b & 0x0F);
}
}  // namespace

// Bytes 01 2D (L = 2): digits 0, 1, 2 give 12; sign D makes it -12. Signs B and D are negative; A,
// C, E and F are positive.
std::optional<std::int64_t> packed(ConstBytes rec, Field f) {
  assert(f.end() <= rec.size());
  std::int64_t v = 0;
  std::size_t nd = f.length * 2 - 1;
  for (std::size_t i = 0; i < nd; ++i) {
    int d = half(rec, f, i);
    if (d > 9) return std::nullopt;
    v = v * 10 + d;
  }
  int sign = half(rec, f, nd);
  if (sign < 0xA) return std::nullopt;
  return (sign == 0xD || sign == 0xB) ? -v : v;
}

namespace {
// Zeroing first leaves only the sign in the last byte. Digits then fill from the rightmost digit
// half leftwards, and digits beyond 2L-1 are dropped. Example: 12 with sign C in two bytes gives
// 01 2C.
void putPacked(Bytes rec, Field f, std::uint64_t mag, int sign) {
  assert(f.end() <= rec.size());
  std::size_t nd = f.length * 2 - 1;
  std::fill_n(rec.begin() + static_cast<std::ptrdiff_t>(f.offset), f.length, 0);
  rec[f.end() - 1] = static_cast<std::uint8_t>(sign);
  for (std::size_t i = nd; i-- > 0;) {
    auto d = static_cast<std::uint8_t>(mag % 10);
    mag /= 10;
    std::uint8_t& b = rec[f.offset + i / 2];
    b = (i % 2 == 0) ? static_cast<std::uint8_t>((b & 0x0F) | (d << 4))
                     : static_cast<std::uint8_t>((b & 0xF0) | d);
  }
}
}  // namespace

void setPacked(Bytes rec, Field f, std::int64_t value) {
  putPacked(rec, f, value < 0 ? static_cast<std::uint64_t>(-value) : static_cast<std::uint64_t>(value),
            value < 0 ? 0xD : 0xC);
}

void setPackedUnsigned(Bytes rec, Field f, std::uint64_t value) { putPacked(rec, f, value, 0xF); }

// The sign half is ignored, so 00 0D counts as zero. Any nonzero digit half, including one above
// 9, gives false.
bool packedIsZero(ConstBytes rec, Field f) {
  std::size_t nd = f.length * 2 - 1;
  for (std::size_t i = 0; i < nd; ++i)
    if (half(rec, f, i) != 0) return false;
  return true;
}

bool isNumericPacked(ConstBytes rec, Field f) { return packed(rec, f).has_value(); }

// The first byte is most significant: 00 01 gives 1.
std::uint64_t binaryBE(ConstBytes rec, Field f) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < f.length; ++i) v = (v << 8) | rec[f.offset + i];
  return v;
}

void setBinaryBE(Bytes rec, Field f, std::uint64_t value) {
  for (std::size_t i = f.length; i-- > 0;) {
    rec[f.offset + i] = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
}

// Walks from the last byte, so 01 00 gives 1.
std::uint64_t binaryLE(ConstBytes rec, Field f) {
  std::uint64_t v = 0;
  for (std::size_t i = f.length; i-- > 0;) v = (v << 8) | rec[f.offset + i];
  return v;
}

void setBinaryLE(Bytes rec, Field f, std::uint64_t value) {
  for (std::size_t i = 0; i < f.length; ++i) {
    rec[f.offset + i] = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
}

// Bytes below 0x20 and 0x7F become a middle dot. Every other byte, high ones included, goes
// through fromCp850 one at a time.
std::string printable(ConstBytes bytes) {
  std::string out;
  for (std::uint8_t b : bytes) {
    if (b < 0x20 || b == 0x7F)
      out += "\u00B7";
    else
      out += fromCp850(ConstBytes(&b, 1));
  }
  return out;
}

}  // namespace records

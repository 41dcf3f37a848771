/*
 * Converts between UTF-8 strings and code-page-850 bytes at run time. It uses the header's
 * decoder, byte lookup and high-byte table.
 */
#include "records/cp850.h"

namespace records {

// Picks 1 to 4 bytes by code-point range. For example, U+00FC is below 0x800 and becomes 0xC3
// 0xBC.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string toCp850(std::string_view utf8) {
  std::u8string_view s(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size());
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < s.size();) {
    int b = cp850Byte(decodeUtf8(s, pos));
    // decodeUtf8 advances pos, so the loop needs no increment. U+FFFD from malformed input has no
    // byte here and also becomes '?'.
    out += static_cast<char>(b < 0 ? '?' : b);
  }
  return out;
}

std::string fromCp850(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Bytes below 0x80 stand for themselves. Higher bytes index the table at b - 0x80.
  for (std::uint8_t b : bytes) appendUtf8(out, b < 0x80 ? char32_t(b) : kCp850High[b - 0x80]);
  return out;
}

std::string fromCp850(std::string_view bytes) {
  return fromCp850(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace records

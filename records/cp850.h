// Code page 850, the code page of every text in the suite's records.
//
// Literals in the source are UTF-8; `cp850Field<N>(u8"...")` turns one into an N-byte,
// blank-padded record field at compile time. A character without a code-page-850 form, or a text
// longer than its field, stops the build. At run time `toCp850` converts (unmappable becomes '?')
// and `fromCp850` gives UTF-8 back for display.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace records {

// Unicode code points of the bytes 0x80..0xFF.
inline constexpr std::array<char32_t, 128> kCp850High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// The code-page-850 byte of a code point, or -1 when it has none.
constexpr int cp850Byte(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  for (std::size_t i = 0; i < kCp850High.size(); ++i)
    if (kCp850High[i] == cp) return static_cast<int>(0x80 + i);
  return -1;
}

// Decodes one UTF-8 sequence at `pos`; advances `pos`. Malformed input gives U+FFFD.
constexpr char32_t decodeUtf8(std::u8string_view s, std::size_t& pos) {
  auto b = static_cast<unsigned char>(s[pos++]);
  if (b < 0x80) return b;
  int extra = (b >= 0xF0) ? 3 : (b >= 0xE0) ? 2 : (b >= 0xC0) ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  char32_t cp = b & (0x3F >> extra);
  for (int i = 0; i < extra; ++i) {
    if (pos >= s.size() || (static_cast<unsigned char>(s[pos]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(s[pos++]) & 0x3F);
  }
  return cp;
}

// Compile-time field of N bytes from a UTF-8 literal, blank-padded.
template <std::size_t N>
consteval std::array<std::uint8_t, N> cp850Field(std::u8string_view utf8) {
  std::array<std::uint8_t, N> out{};
  for (auto& b : out) b = ' ';
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    int b = cp850Byte(decodeUtf8(utf8, pos));
    if (b < 0) throw "character without a code page 850 form";
    if (n >= N) throw "text longer than its field";
    out[n++] = static_cast<std::uint8_t>(b);
  }
  return out;
}

// Appends the UTF-8 form of one code point.
void appendUtf8(std::string& out, char32_t cp);

// Run-time conversions.
std::string toCp850(std::string_view utf8);           // unmappable characters become '?'
std::string fromCp850(std::span<const std::uint8_t> bytes);  // every byte to its UTF-8 form
std::string fromCp850(std::string_view bytes);

}  // namespace records

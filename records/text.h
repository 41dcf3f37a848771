// Small helpers for text and bytes shown as text, shared by the programs, their stand-ins and tools.
//
//   records::trim("  Wert = 3\r")                 // "Wert = 3"
//   records::trimRight(field, {" \0", 2})         // without trailing blanks and NULs
//   records::hexText(key)                         // "00C1FF"
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace records {

// Blanks, tabs and carriage returns: what a line read from a settings file may carry around it.
inline constexpr std::string_view kLineSpace = " \t\r";

// `s` without the characters of `set` at its end.
inline std::string trimRight(std::string_view s, std::string_view set = kLineSpace) {
  std::size_t end = s.find_last_not_of(set);
  return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

// `s` without the characters of `set` at either end.
inline std::string trim(std::string_view s, std::string_view set = kLineSpace) {
  std::size_t begin = s.find_first_not_of(set);
  if (begin == std::string_view::npos) return {};
  return trimRight(s.substr(begin), set);
}

// Each byte as two upper-case hex digits.
inline std::string hexText(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

}  // namespace records

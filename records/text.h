// Small helpers for text and bytes shown as text, shared by the programs, their stand-ins and tools.
//
//   records::trim("  Wert = 3\r")                 // "Wert = 3"
//   records::trimRight(field, records::kBlankOrNul)  // without trailing blanks and NULs
//   records::hexText(key)                         // "00C1FF"
//   records::hexBytes("00c1FF")                   // {0x00, 0xC1, 0xFF}
//   records::utf8ErrorAt(text)                    // nullopt: well-formed UTF-8
//   records::splitWords(line, rules, words)       // words, a quoted one with its blanks
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace records {

// Blanks, tabs and carriage returns: what a line read from a settings file may carry around it.
inline constexpr std::string_view kLineSpace = " \t\r";
// Blanks and NULs: what pads a name in a block that was set up with either.
inline constexpr std::string_view kBlankOrNul{" \0", 2};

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

// The value of a hex digit of either case, or -1 for any other character.
inline int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes that `hex` spells, two hex digits of either case a byte (hexText's inverse); the
// characters of `skip` are passed over wherever they stand. nullopt for a character that is
// neither (its offset in `*badAt`), or for a digit left over at the end (`*badAt` is the size).
inline std::optional<std::vector<std::uint8_t>> hexBytes(std::string_view hex, std::string_view skip = {},
                                                         std::size_t* badAt = nullptr) {
  std::vector<std::uint8_t> out;
  out.reserve(hex.size() / 2);
  int high = -1;
  for (std::size_t i = 0; i < hex.size(); ++i) {
    if (skip.find(hex[i]) != std::string_view::npos) continue;
    int v = hexDigitValue(hex[i]);
    if (v < 0) {
      if (badAt) *badAt = i;
      return std::nullopt;
    }
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  if (high >= 0) {
    if (badAt) *badAt = hex.size();
    return std::nullopt;
  }
  return out;
}

// Where `s` first departs from well-formed UTF-8: the offset of a byte that starts no sequence, of
// a sequence cut short or broken, of an overlong form, a surrogate or a code point above U+10FFFF.
// nullopt when all of `s` is well-formed.
inline std::optional<std::size_t> utf8ErrorAt(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t extra = 0;
    std::uint32_t cp = 0, min = 0;
    if ((c >> 5) == 0x6) {
      extra = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c >> 4) == 0xE) {
      extra = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c >> 3) == 0x1E) {
      extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
      return i;
    }
    if (i + extra >= s.size()) return i;
    for (std::size_t k = 1; k <= extra; ++k) {
      auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
    i += extra + 1;
  }
  return std::nullopt;
}

// One word of a line, and whether it stood in double quotes.
struct Word {
  std::string text;
  bool quoted = false;
};

// How splitWords reads a line of a text format of ours.
struct WordRules {
  std::string_view blanks = " \t";  // what separates words
  bool quoteEndsWord = false;       // a double quote ends a word that is not quoted
  bool blankAfterQuote = false;     // a closing quote must be followed by a blank or the line's end
  // Reads the escape after a backslash inside quotes: `rest` starts with the character after the
  // backslash; appends what the escape stands for to `out` and returns the characters it used, or
  // 0 with `error` set. Unset: only \" and \\ (a quote and a backslash).
  std::function<std::size_t(std::string_view rest, std::string& out, std::string& error)> escape;
};

// What was wrong with a line that splitWords refused.
enum class WordError {
  None,
  Unclosed,          // a quote without its closing quote
  LoneBackslash,     // the line ends with the backslash of an escape
  BadEscape,         // an escape the rules do not know (`error` says which)
  NoBlankAfterQuote, // a closing quote with more of the word after it
};

// Splits `line` into words by `rules`; a quoted word keeps its inner blanks and its escapes are
// read. The words found so far stay in `words` when the line is refused.
inline WordError splitWords(std::string_view line, const WordRules& rules, std::vector<Word>& words,
                            std::string* error = nullptr) {
  std::string ignored;
  std::string& why = error ? *error : ignored;
  auto blank = [&](char c) { return rules.blanks.find(c) != std::string_view::npos; };
  std::size_t i = 0;
  while (i < line.size()) {
    if (blank(line[i])) {
      ++i;
      continue;
    }
    Word w;
    if (line[i] != '"') {
      while (i < line.size() && !blank(line[i]) && !(rules.quoteEndsWord && line[i] == '"')) w.text += line[i++];
      words.push_back(std::move(w));
      continue;
    }
    w.quoted = true;
    ++i;
    bool closed = false;
    while (i < line.size()) {
      char c = line[i++];
      if (c == '"') {
        closed = true;
        break;
      }
      if (c != '\\') {
        w.text += c;
        continue;
      }
      if (i >= line.size()) return WordError::LoneBackslash;
      std::size_t used = 0;
      if (rules.escape) {
        used = rules.escape(line.substr(i), w.text, why);
      } else if (line[i] == '"' || line[i] == '\\') {
        w.text += line[i];
        used = 1;
      }
      if (used == 0) return WordError::BadEscape;
      i += used;
    }
    if (!closed) return WordError::Unclosed;
    if (rules.blankAfterQuote && i < line.size() && !blank(line[i])) return WordError::NoBlankAfterQuote;
    words.push_back(std::move(w));
  }
  return WordError::None;
}

}  // namespace records

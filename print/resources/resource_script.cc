/*
 * Reads the names and numbers of a header's `constexpr UINT kName = NUMBER;` lines into a map,
 * then rewrites a script line by line, putting each name's number in place of the word.
 * readNamedIds builds the NamedIds that resolveNames consults. Both split their input at '\n' and
 * hand one line at a time to readDeclaration or resolveLine. Header lines that match no
 * declaration are passed over, but a name-shaped word in the script that the map lacks stops the
 * whole rewrite.
 */
#include "print/resources/resource_script.h"

#include <cctype>
#include <cstdlib>

namespace print::resources {

namespace {

// A name has at least two characters, 'k' then a capital: "kCmdA" and "kUnknown" qualify, "key"
// does not.
bool isName(std::string_view word) {
  if (word.size() < 2 || word[0] != 'k' || !std::isupper(static_cast<unsigned char>(word[1]))) return false;
  for (char c : word)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Copies one line of the script into `out`, a name replaced by its number; false (and `unknown`
// set) at a name that `ids` does not hold.
bool resolveLine(std::string_view line, const NamedIds& ids, std::string& out, std::string& unknown) {
  std::size_t first = line.find_first_not_of(" \t\r");
  // Blank and '#' lines are copied whole, so names in comment lines are never looked up.
  if (first == std::string_view::npos || line[first] == '#') {
    out += line;
    return true;
  }
  bool quoted = false;
  for (std::size_t i = 0; i < line.size();) {
    char c = line[i];
    if (quoted) {
      out += c;
      // A backslash copies the next character too, so an escaped quote leaves the text open.
      if (c == '\\' && i + 1 < line.size()) out += line[++i];
      else if (c == '"') quoted = false;
      ++i;
    } else if (c == '"') {
      quoted = true;
      out += c;
      ++i;
    } else if (isSpace(c)) {
      out += c;
      ++i;
    } else {
      std::size_t end = i;
      while (end < line.size() && !isSpace(line[end]) && line[end] != '"') ++end;
      std::string_view word = line.substr(i, end - i);
      if (isName(word)) {
        auto it = ids.find(word);
        if (it == ids.end()) {
          unknown = word;
          return false;
        }
        out += std::to_string(it->second);
      } else {
        out += word;
      }
      i = end;
    }
  }
  return true;
}

// Reads one `constexpr UINT kName = NUMBER;` line; false for any other line.
bool readDeclaration(std::string_view line, std::string& name, unsigned& number) {
  auto skipSpace = [&line] {
    while (!line.empty() && (isSpace(line.front()) || line.front() == '\n')) line.remove_prefix(1);
  };
  auto word = [&line] {
    std::size_t n = 0;
    while (n < line.size() && (std::isalnum(static_cast<unsigned char>(line[n])) || line[n] == '_')) ++n;
    std::string_view w = line.substr(0, n);
    line.remove_prefix(n);
    return w;
  };
  auto expect = [&](std::string_view text) {
    skipSpace();
    if (line.substr(0, text.size()) != text) return false;
    line.remove_prefix(text.size());
    return true;
  };
  skipSpace();
  // Each lambda consumes `line`, so these checks must run in this order; text after the ';', such
  // as a comment, is never read.
  if (word() != "constexpr" || line.empty() || !isSpace(line.front())) return false;
  skipSpace();
  if (word() != "UINT") return false;
  skipSpace();
  std::string_view id = word();
  if (id.size() < 2 || id[0] != 'k' || !expect("=")) return false;
  skipSpace();
  std::string_view digits = word();
  if (digits.empty() || !std::isdigit(static_cast<unsigned char>(digits[0])) || !expect(";")) return false;
  std::string text(digits);
  char* end = nullptr;
  // Base 0 takes decimal and 0x hexadecimal, so "0x15DE" gives 5598. `end` must reach the word's
  // end, so "12ab" is refused rather than read as 12.
  unsigned long value = std::strtoul(text.c_str(), &end, 0);
  if (end != text.c_str() + text.size()) return false;
  name = id;
  number = static_cast<unsigned>(value);
  return true;
}

}  // namespace

NamedIds readNamedIds(std::string_view header) {
  NamedIds ids;
  std::size_t start = 0;
  while (start < header.size()) {
    std::size_t end = header.find('\n', start);
    if (end == std::string_view::npos) end = header.size();
    std::string name;
    unsigned number = 0;
    // A name declared twice keeps its later number.
    if (readDeclaration(header.substr(start, end - start), name, number)) ids[name] = number;
    start = end + 1;
  }
  return ids;
}

Resolved resolveNames(std::string_view script, const NamedIds& ids) {
  Resolved r;
  r.text.reserve(script.size());
  std::size_t start = 0;
  for (int number = 1; start < script.size(); ++number) {
    std::size_t end = script.find('\n', start);
    std::string_view line = script.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::string unknown;
    if (!resolveLine(line, ids, r.text, unknown)) {
      r.error = "Zeile " + std::to_string(number) + ": unbekannter Name " + unknown;
      // The text is cleared on failure, so a caller never gets a half-resolved script.
      r.text.clear();
      return r;
    }
    // '\n' goes back only where the script had one, so a missing final newline stays missing and
    // an empty script gives empty text.
    if (end == std::string_view::npos) break;
    r.text += '\n';
    start = end + 1;
  }
  return r;
}

}  // namespace print::resources

#include "print/resources/resource_script.h"

#include <cctype>
#include <cstdlib>
#include <regex>

namespace print::resources {

namespace {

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
  if (first == std::string_view::npos || line[first] == '#') {
    out += line;
    return true;
  }
  bool quoted = false;
  for (std::size_t i = 0; i < line.size();) {
    char c = line[i];
    if (quoted) {
      out += c;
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

}  // namespace

NamedIds readNamedIds(std::string_view header) {
  static const std::regex declaration(R"(^\s*constexpr\s+UINT\s+(k\w+)\s*=\s*(0[xX][0-9A-Fa-f]+|[0-9]+)\s*;)");
  NamedIds ids;
  std::size_t start = 0;
  while (start < header.size()) {
    std::size_t end = header.find('\n', start);
    if (end == std::string_view::npos) end = header.size();
    std::string line(header.substr(start, end - start));
    std::smatch m;
    if (std::regex_search(line, m, declaration))
      ids[m[1].str()] = static_cast<unsigned>(std::strtoul(m[2].str().c_str(), nullptr, 0));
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
      r.text.clear();
      return r;
    }
    if (end == std::string_view::npos) break;
    r.text += '\n';
    start = end + 1;
  }
  return r;
}

}  // namespace print::resources

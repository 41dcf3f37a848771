/*
 * Turns key definitions between three forms: the text notation, the big-endian key-definition
 * block, and the key bytes of a record. parseKeys and parseKeyNotation give the KeyDefs that
 * buildKeyDefinitionBlock lays out and readKeyDefinitionBlock reads back. The sort block uses the
 * same layout, so the same reader accepts it. extractKey and keyLength apply one KeyDef to a
 * record.
 */
#include "platform/files/keydef.h"

#include <charconv>

namespace platform::files {
namespace {

// Writes the low 16 bits of `v`; higher bits are dropped.
void putBE16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}
void putBE32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
std::uint32_t getBE16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }
std::uint32_t getBE32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Accepts one to six decimal digits and nothing more. A sign, a space or any trailing character
// gives nullopt, because from_chars into an unsigned type takes no '-' and `end` must reach the
// end of `s`.
std::optional<std::uint32_t> number(std::string_view s) {
  std::uint32_t v = 0;
  if (s.empty() || s.size() > 6) return std::nullopt;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Sizes of the block header, of one key description and of one component description.
constexpr std::size_t kHeader = 14, kKeyDesc = 16, kCompDesc = 10;

}  // namespace

std::optional<KeyDef> parseKeyNotation(std::string_view text) {
  KeyDef key;
  while (true) {
    // A text ending in '+' leaves an empty part with no colon, so it is rejected below; so is an
    // empty text.
    auto plus = text.find('+');
    std::string_view part = text.substr(0, plus);
    auto colon = part.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto off = number(part.substr(0, colon));
    auto len = number(part.substr(colon + 1));
    // A zero length is refused, so every component adds at least one byte to the key.
    if (!off || !len || *len == 0) return std::nullopt;
    key.push_back({*off, *len});
    if (plus == std::string_view::npos) break;
    text.remove_prefix(plus + 1);
  }
  return key;
}

std::optional<KeyDefs> parseKeys(const std::vector<std::string>& texts) {
  if (texts.empty()) return std::nullopt;
  KeyDefs keys;
  for (const auto& t : texts) {
    auto k = parseKeyNotation(t);
    if (!k) return std::nullopt;
    keys.push_back(std::move(*k));
  }
  return keys;
}

std::string keyNotation(const KeyDef& key) {
  std::string s;
  for (const auto& c : key) {
    if (!s.empty()) s += '+';
    s += std::to_string(c.offset) + ':' + std::to_string(c.length);
  }
  return s;
}

std::uint32_t keyLength(const KeyDef& key) {
  std::uint32_t n = 0;
  for (const auto& c : key) n += c.length;
  return n;
}

// The component descriptions follow all key descriptions. Example: keys 0:4, 10:30+0:4 and
// 168:4+0:4 give 14 + 3·16 + 5·10 = 112 bytes, with components starting at 62.
std::vector<std::uint8_t> buildKeyDefinitionBlock(const KeyDefs& keys) {
  std::size_t components = 0;
  for (const auto& k : keys) components += k.size();
  std::size_t total = kHeader + kKeyDesc * keys.size() + kCompDesc * components;
  std::vector<std::uint8_t> b(total, 0);
  putBE16(b, 0, static_cast<std::uint32_t>(total));
  b[2] = 0x02;
  putBE16(b, 6, static_cast<std::uint32_t>(keys.size()));
  std::size_t comp = kHeader + kKeyDesc * keys.size();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::size_t at = kHeader + kKeyDesc * i;
    putBE16(b, at, static_cast<std::uint32_t>(keys[i].size()));
    // Each key names the block offset of its first component; its components lie next to each
    // other from there.
    putBE16(b, at + 2, static_cast<std::uint32_t>(comp));
    b[at + 4] = i == 0 ? 0x10 : 0x00;
    b[at + 5] = 3;
    b[at + 7] = 0x20;
    for (const auto& c : keys[i]) {
      putBE32(b, comp + 2, c.offset);
      putBE32(b, comp + 6, c.length);
      comp += kCompDesc;
    }
  }
  return b;
}

// The block's size comes only from its first two bytes, so the caller must supply at least that
// many readable bytes. Every offset is checked against that size before it is used.
std::optional<KeyDefs> readKeyDefinitionBlock(const std::uint8_t* block) {
  if (!block) return std::nullopt;
  std::uint32_t total = getBE16(block);
  // The smallest valid block holds one key with one component: 14 + 16 + 10 = 40 bytes.
  if (total < kHeader + kKeyDesc + kCompDesc) return std::nullopt;
  std::uint32_t count = getBE16(block + 6);
  if (count == 0 || kHeader + kKeyDesc * count > total) return std::nullopt;
  KeyDefs keys;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* k = block + kHeader + kKeyDesc * i;
    std::uint32_t n = getBE16(k);
    std::uint32_t first = getBE16(k + 2);
    if (n == 0 || first < kHeader || first + kCompDesc * n > total) return std::nullopt;
    KeyDef key;
    for (std::uint32_t j = 0; j < n; ++j) {
      const std::uint8_t* c = block + first + kCompDesc * j;
      KeyComponent kc{getBE32(c + 2), getBE32(c + 6)};
      // Each offset and length must fit in 16 bits.
      if (kc.length == 0 || kc.offset > 0xFFFF || kc.length > 0xFFFF) return std::nullopt;
      key.push_back(kc);
    }
    keys.push_back(std::move(key));
  }
  return keys;
}

// Has the same layout as a one-key block: key description at 14, its single component at 30 (bytes
// 16–17), offset 0 at 32 and `length` at 36. readKeyDefinitionBlock therefore reads it back as
// {{0, length}}.
std::vector<std::uint8_t> buildSortKeyBlock(std::uint32_t length) {
  std::vector<std::uint8_t> b(40, 0);
  putBE16(b, 0, 40);
  b[2] = 0x02;
  putBE16(b, 6, 1);
  putBE16(b, 14, 1);
  putBE16(b, 16, 30);
  b[18] = 0x30;
  putBE32(b, 32, 0);
  putBE32(b, 36, length);
  return b;
}

std::vector<std::uint8_t> extractKey(std::span<const std::uint8_t> record, const KeyDef& key) {
  std::vector<std::uint8_t> out;
  out.reserve(keyLength(key));
  for (const auto& c : key) {
    for (std::uint32_t i = 0; i < c.length; ++i) {
      std::size_t at = std::size_t{c.offset} + i;
      // A component that runs past the record's end is padded with zeros, so the result always has
      // keyLength(key) bytes.
      out.push_back(at < record.size() ? record[at] : 0);
    }
  }
  return out;
}

}  // namespace platform::files

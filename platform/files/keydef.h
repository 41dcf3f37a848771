// Key definitions: the notation "offset:length+offset:length" and the vendor's key-definition
// block that control blocks point to (all integers big-endian).
//
//   auto block = buildKeyDefinitionBlock(parseKeys({"0:16", "16:30+0:16"}).value());
//   fcb.FCBKeyPointer = block.data();
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::files {

struct KeyComponent {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  bool operator==(const KeyComponent&) const = default;
};
using KeyDef = std::vector<KeyComponent>;  // one key, its components in order
using KeyDefs = std::vector<KeyDef>;       // the prime key first, then the alternate keys

// "0:16+20:4" -> one key; nullopt on a malformed text.
std::optional<KeyDef> parseKeyNotation(std::string_view text);
std::optional<KeyDefs> parseKeys(const std::vector<std::string>& texts);
std::string keyNotation(const KeyDef& key);
std::uint32_t keyLength(const KeyDef& key);

// The vendor block: 14-byte header, 16 bytes per key, 10 per component; the prime key flagged X'10'.
std::vector<std::uint8_t> buildKeyDefinitionBlock(const KeyDefs& keys);
// Reads a block back; nullopt when it is malformed. The length comes from its first two bytes.
std::optional<KeyDefs> readKeyDefinitionBlock(const std::uint8_t* block);

// The sort's 40-byte block: one key, one component at offset 0 of `length` bytes, ascending.
std::vector<std::uint8_t> buildSortKeyBlock(std::uint32_t length);

// The key bytes of `record` for `key` (components concatenated).
std::vector<std::uint8_t> extractKey(std::span<const std::uint8_t> record, const KeyDef& key);

// The FNV-1a hash of those key bytes, without copying them out (a byte past the record's end
// counts as 0, as in extractKey): the same in every program and build, since record locks are
// placed by it.
inline std::uint64_t keyHash(std::span<const std::uint8_t> record, const KeyDef& key) {
  std::uint64_t h = 1469598103934665603ULL;
  for (const auto& c : key)
    for (std::uint32_t i = 0; i < c.length; ++i) {
      std::size_t at = std::size_t{c.offset} + i;
      h ^= at < record.size() ? record[at] : 0;
      h *= 1099511628211ULL;
    }
  return h;
}

// How the keys `key` of two whole records compare, component by component as unsigned bytes:
// negative, 0 or positive.
inline int compareKeys(const std::uint8_t* a, const std::uint8_t* b, const KeyDef& key) {
  for (const auto& c : key)
    if (int r = std::memcmp(a + c.offset, b + c.offset, c.length)) return r;
  return 0;
}

}  // namespace platform::files

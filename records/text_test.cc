/*
 * Checks the text helpers against worked inputs: trimming, hex writing and reading with the offset
 * where reading stops, finding the first malformed UTF-8 byte, and splitting a line into plain and
 * quoted words under two rule sets. Each table test runs its cases in a loop and tags each failure
 * with the case's input.
 */
#include "records/text.h"

#include <gtest/gtest.h>

#include <iterator>

namespace records {
namespace {

TEST(Text, TrimAndHex) {
  EXPECT_EQ(trim("  Wert = 3\r"), "Wert = 3");
  EXPECT_EQ(trim(" \t "), "");
  // The view is five bytes with a NUL inside, and the set to trim holds both a blank and a NUL, so
  // the tail " \0 " goes and "AB" is left.
  EXPECT_EQ(trimRight(std::string_view("AB \0 ", 5), {" \0", 2}), "AB");
  const std::uint8_t bytes[] = {0x00, 0xC1, 0xFF};
  EXPECT_EQ(hexText(bytes), "00C1FF");
}

TEST(Text, HexBytesReadWhatHexTextWritesAndSayWhereTheyStop) {
  const std::uint8_t bytes[] = {0x00, 0xC1, 0xFF, 0x7A};
  EXPECT_EQ(hexBytes(hexText(bytes)), std::vector<std::uint8_t>(std::begin(bytes), std::end(bytes)));
  struct Case {
    std::string_view hex, skip;
    std::optional<std::vector<std::uint8_t>> bytes;
    // The offset where reading stopped; it is 0 for each case that reads, and for "C1F" it is 3,
    // the odd digit at the end.
    std::size_t badAt;
  } cases[] = {
      {"", "", std::vector<std::uint8_t>{}, 0},
      {"c1fF", "", std::vector<std::uint8_t>{0xC1, 0xFF}, 0},
      {" C 1\tF F ", " \t", std::vector<std::uint8_t>{0xC1, 0xFF}, 0},
      {"C1 FF", "", std::nullopt, 2},   // a blank where none is passed over
      {"C1G0", "", std::nullopt, 2},    // not a digit
      {"+1", "", std::nullopt, 0},      // nor a sign
      {"C1F", "", std::nullopt, 3},     // a digit left over
      {"C1F ", " ", std::nullopt, 4},
  };
  for (const auto& c : cases) {
    std::size_t badAt = 0;
    EXPECT_EQ(hexBytes(c.hex, c.skip, &badAt), c.bytes) << c.hex;
    EXPECT_EQ(badAt, c.badAt) << c.hex;
  }
}

TEST(Text, Utf8ErrorAtFindsEveryMalformedForm) {
  struct Case {
    std::string_view text;
    std::optional<std::size_t> at;
  } cases[] = {
      {"M\xC3\xBCller", std::nullopt},
      {"\xF0\x9F\x98\x80", std::nullopt},   // U+1F600
      {"ab\xFF", 2},                        // starts no sequence
      {"a\xC3", 1},                         // cut short
      {"a\xC3" "b", 1},                     // broken
      {"\xC0\xAF", 0},                      // overlong
      {"\xED\xA0\x80", 0},                  // surrogate
      {"\xF4\x90\x80\x80", 0},              // above U+10FFFF
  };
  // The offset is the lead byte of the bad sequence; in "a\xC3" it is 1, not the end of the text.
  for (const auto& c : cases) EXPECT_EQ(utf8ErrorAt(c.text), c.at) << c.text;
}

TEST(Text, SplitWordsByItsRules) {
  const WordRules plain{" \t", false, true, {}};
  // An escape goes to the lambda with the text after the backslash; it appends what it stands for
  // and returns the bytes it used, and 0 with an error makes the split a BadEscape.
  const WordRules resource{" \t\r", true, false, [](std::string_view rest, std::string& out, std::string& error) {
    if (rest[0] == 'n') {
      out += '\n';
      return std::size_t{1};
    }
    error = "unknown";
    return std::size_t{0};
  }};
  struct Case {
    const WordRules* rules;
    std::string_view line;
    WordError error;
    std::vector<std::string> words;  // quoted ones in brackets
  } cases[] = {
      {&plain, "text 1 \"zwei Worte\"", WordError::None, {"text", "1", "[zwei Worte]"}},
      {&plain, "a\"b\"", WordError::None, {"a\"b\""}},
      {&plain, "\"a \\\" \\\\ b\"", WordError::None, {"[a \" \\ b]"}},
      {&plain, "\"a\"b", WordError::NoBlankAfterQuote, {}},
      {&plain, "\"a\\n\"", WordError::BadEscape, {}},
      {&plain, "\"offen", WordError::Unclosed, {}},
      {&plain, "\"a\\", WordError::LoneBackslash, {}},
      {&resource, "key\"a\\nb\"\r", WordError::None, {"key", "[a\nb]"}},
      {&resource, "\"a\\q\"", WordError::BadEscape, {}},
  };
  for (const auto& c : cases) {
    std::vector<Word> words;
    EXPECT_EQ(splitWords(c.line, *c.rules, words), c.error) << c.line;
    // Only the error is compared when the split fails.
    if (c.error != WordError::None) continue;
    std::vector<std::string> shown;
    // The brackets tell quoted words from plain ones with the same text.
    for (const auto& w : words) shown.push_back(w.quoted ? "[" + w.text + "]" : w.text);
    EXPECT_EQ(shown, c.words) << c.line;
  }
}

}  // namespace
}  // namespace records

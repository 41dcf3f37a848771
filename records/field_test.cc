/*
 * Round-trips each field codec over small byte vectors: packed decimal with its sign nibble,
 * blank-padded text, zero-padded digits, big- and little-endian binary, and the printable form of
 * raw bytes.
 */
#include "records/field.h"

#include <gtest/gtest.h>

#include <vector>

namespace records {
namespace {

TEST(Field, PackedKeysEncodeAsStated) {
  // Each case gives a value and its two packed bytes: three digit nibbles, then the sign nibble, C
  // for zero and positive and D for negative, so -5 is 00 5D.
  struct Case { std::int64_t v; std::uint8_t b0, b1; } cases[] = {
      {0, 0x00, 0x0C}, {19, 0x01, 0x9C}, {100, 0x10, 0x0C}, {775, 0x77, 0x5C}, {-5, 0x00, 0x5D}};
  for (auto c : cases) {
    std::vector<std::uint8_t> r(2);
    setPacked(r, {0, 2}, c.v);
    EXPECT_EQ(r[0], c.b0) << c.v;
    EXPECT_EQ(r[1], c.b1) << c.v;
    EXPECT_EQ(packed(r, {0, 2}), c.v);
  }
}

TEST(Field, PackedValidityAndZero) {
  std::vector<std::uint8_t> blanks(4, ' ');
  EXPECT_FALSE(isNumericPacked(blanks, {0, 4}));
  std::vector<std::uint8_t> zeroF = {0x00, 0x00, 0x00, 0x0F};
  EXPECT_TRUE(isNumericPacked(zeroF, {0, 4}));
  EXPECT_TRUE(packedIsZero(zeroF, {0, 4}));
  std::vector<std::uint8_t> badDigit = {0x0A, 0x00, 0x00, 0x0C};
  EXPECT_FALSE(isNumericPacked(badDigit, {0, 4}));
  std::vector<std::uint8_t> lowSign = {0x00, 0x00, 0x00, 0x09};
  EXPECT_FALSE(isNumericPacked(lowSign, {0, 4}));
  EXPECT_TRUE(packedIsZero(lowSign, {0, 4}));  // the sign half is not looked at
}

TEST(Field, TextDigitsAndBinary) {
  std::vector<std::uint8_t> r(12, 0);
  // Text longer than the field is cut to the field's length, and the call answers false.
  EXPECT_FALSE(setText(r, {0, 3}, "ABCD"));
  EXPECT_EQ(text(r, {0, 3}), "ABC");
  setText(r, {0, 3}, "A");
  EXPECT_EQ(text(r, {0, 3}), "A  ");
  EXPECT_TRUE(equals(r, {0, 3}, "A"));
  setDigits(r, {3, 3}, 7);
  EXPECT_EQ(text(r, {3, 3}), "007");
  EXPECT_EQ(digits(r, {3, 3}), 7u);
  r[4] = ' ';
  // With byte 4 now a blank, the field reads "0 7" and is no longer all digits.
  EXPECT_FALSE(digits(r, {3, 3}).has_value());
  setBinaryBE(r, {6, 2}, 0x0028);
  EXPECT_EQ(r[6], 0x00);
  EXPECT_EQ(r[7], 0x28);
  setBinaryLE(r, {8, 4}, 200);
  EXPECT_EQ(r[8], 200);
  EXPECT_EQ(binaryLE(r, {8, 4}), 200u);
  EXPECT_EQ(binaryBE(r, {6, 2}), 40u);
}

TEST(Field, PrintableNeverPassesControlBytes) {
  std::vector<std::uint8_t> r = {'A', 0x1B, 0x84, 0x00};
  // Bytes 0x1B and 0x00 become a middle dot, while 0x84 shows as its code-page-850 letter.
  EXPECT_EQ(printable(r), "A\u00B7\u00E4\u00B7");
}

}  // namespace
}  // namespace records

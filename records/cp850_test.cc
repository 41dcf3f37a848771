#include "records/cp850.h"

#include <gtest/gtest.h>

namespace records {
namespace {

TEST(Cp850, CompileTimeFieldIsPaddedAndConverted) {
  constexpr auto f = cp850Field<8>(u8"Löß ü");
  EXPECT_EQ(f[0], 'L');
  EXPECT_EQ(f[1], 0x94);  // ö
  EXPECT_EQ(f[2], 0xE1);  // ß
  EXPECT_EQ(f[4], 0x81);  // ü
  EXPECT_EQ(f[5], ' ');
  EXPECT_EQ(f[7], ' ');
}

TEST(Cp850, RoundTripsEveryHighByte) {
  for (int b = 0x80; b < 0x100; ++b) {
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(toCp850(fromCp850(one)), one) << b;
  }
}

TEST(Cp850, UnmappableBecomesQuestionMark) {
  EXPECT_EQ(toCp850("a\u20ACb"), "a?b");  // the euro sign has no code page 850 form
  EXPECT_EQ(toCp850("Gr\u00FC\u00DFe"), "Gr\x81\xE1" "e");
}

}  // namespace
}  // namespace records

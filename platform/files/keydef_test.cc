/*
 * Tests for the key notation, the key-definition block and the sort block, against fixed byte
 * positions and by reading each built block back.
 */
#include "platform/files/keydef.h"

#include <gtest/gtest.h>

namespace platform::files {
namespace {

TEST(KeyNotation, ParsesAndPrints) {
  auto k = parseKeyNotation("0:2+72:4+2:3");
  ASSERT_TRUE(k);
  EXPECT_EQ(*k, (KeyDef{{0, 2}, {72, 4}, {2, 3}}));
  EXPECT_EQ(keyNotation(*k), "0:2+72:4+2:3");
  EXPECT_EQ(keyLength(*k), 9u);
  // Each of these fails for its own reason: no colon, an empty number, a zero length, a letter, an
  // empty part after '+', a trailing space, a minus sign, or an empty middle part.
  for (const char* bad : {"", "0", "0:", ":4", "0:0", "a:4", "0:4+", "0:4+1", "0:4 ", "-1:4", "0:4++2:3"})
    EXPECT_FALSE(parseKeyNotation(bad)) << bad;
  // An empty list of keys is refused as well as a bad member.
  EXPECT_FALSE(parseKeys({}));
  EXPECT_FALSE(parseKeys({"0:4", "x"}));
}

TEST(KeyDefinitionBlock, HasTheVendorLayoutAndReadsBack) {
  // Three keys, five components: 112 bytes, key descriptions at 14, components at 62.
  KeyDefs keys = parseKeys({"0:4", "10:30+0:4", "168:4+0:4"}).value();
  auto b = buildKeyDefinitionBlock(keys);
  // The 112 bytes are 14 + 3·16 + 5·10.
  ASSERT_EQ(b.size(), 112u);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[1], 112);
  EXPECT_EQ(b[2], 0x02);
  EXPECT_EQ(b[7], 3);
  // prime key: one component at 62, flags X'10', compression 3, X'20'
  EXPECT_EQ((std::vector<std::uint8_t>(b.begin() + 14, b.begin() + 22)),
            (std::vector<std::uint8_t>{0, 1, 0, 62, 0x10, 3, 0, 0x20}));
  // second key: two components at 72, flags 0
  EXPECT_EQ(b[31], 2);
  // The second key's first component is at 62 + 10 = 72, just after the prime key's single
  // component.
  EXPECT_EQ(b[33], 72);
  EXPECT_EQ(b[34], 0x00);
  // component 2 (10:30): offset and length big-endian
  EXPECT_EQ((std::vector<std::uint8_t>(b.begin() + 72, b.begin() + 82)),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 10, 0, 0, 0, 30}));
  EXPECT_EQ(readKeyDefinitionBlock(b.data()), keys);

  // Six keys with 1+4+4+7+5+7 = 28 components: 14 + 96 + 280 = 390 bytes.
  auto fm70 = parseKeys({"0:16", "0:2+2:3+13:3+5:8", "0:2+5:8+2:3+13:3", "0:2+72:4+2:3+7:2+9:2+11:2+13:3",
                         "0:2+2:3+86:8+13:3+5:8", "0:2+5:4+114:4+2:3+13:3+9:2+11:2"})
                  .value();
  EXPECT_EQ(buildKeyDefinitionBlock(fm70).size(), 390u);
  EXPECT_EQ(readKeyDefinitionBlock(buildKeyDefinitionBlock(fm70).data()), fm70);
}

TEST(KeyDefinitionBlock, RejectsMalformedBlocks) {
  // Two keys with one component each: 14 + 32 + 20 = 66 bytes, with components starting at 46.
  auto b = buildKeyDefinitionBlock(parseKeys({"0:4", "4:2"}).value());
  EXPECT_FALSE(readKeyDefinitionBlock(nullptr));
  auto noKeys = b;
  noKeys[7] = 0;
  EXPECT_FALSE(readKeyDefinitionBlock(noKeys.data()));
  auto pastEnd = b;
  // Byte 17 is the low byte of the prime key's first-component offset; 200 + 10 goes past 66.
  pastEnd[17] = 200;  // first component description beyond the block
  EXPECT_FALSE(readKeyDefinitionBlock(pastEnd.data()));
  auto zeroLength = b;
  // Byte 55 is the low byte of the prime key's component length (46 + 6 to 46 + 9), which becomes
  // 0.
  zeroLength[14 + 32 + 9] = 0;
  EXPECT_FALSE(readKeyDefinitionBlock(zeroLength.data()));
}

TEST(SortKeyBlock, IsFortyBytesWithOneComponent) {
  auto b = buildSortKeyBlock(16);
  ASSERT_EQ(b.size(), 40u);
  EXPECT_EQ(b[1], 40);
  EXPECT_EQ(b[2], 0x02);
  EXPECT_EQ(b[7], 1);
  EXPECT_EQ(b[15], 1);
  EXPECT_EQ(b[17], 30);
  EXPECT_EQ(b[18], 0x30);
  EXPECT_EQ(b[39], 16);
  // The size stays 40 whatever the length, since only bytes 36–39 depend on it.
  EXPECT_EQ(buildSortKeyBlock(4).size(), 40u);
  auto back = readKeyDefinitionBlock(b.data());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, (KeyDefs{{{0, 16}}}));
}

TEST(ExtractKey, ConcatenatesComponents) {
  std::vector<std::uint8_t> rec{'a', 'b', 'c', 'd', 'e'};
  // Components are taken in key order, not record order: 3:2 gives "de", then 0:1 gives "a".
  EXPECT_EQ(extractKey(rec, {{3, 2}, {0, 1}}), (std::vector<std::uint8_t>{'d', 'e', 'a'}));
}

}  // namespace
}  // namespace platform::files

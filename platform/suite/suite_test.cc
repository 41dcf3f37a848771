#include "platform/suite/suite.h"

#include <gtest/gtest.h>

namespace platform::suite {
namespace {

TEST(Suite, StoredUserKeyDiffersVisiblyAndComesBack) {
  for (std::string id : {"ANNA      ", "M1        ", "AN        ", "0123456789", "ZZ-9      "}) {
    std::string key = userKeyOf(id);
    EXPECT_EQ(key.size(), id.size());
    EXPECT_NE(trimRight(key), trimRight(id)) << id;
    EXPECT_EQ(userIdOf(key), id);
  }
  EXPECT_EQ(userKeyOf("ANNA"), "naan");
}

TEST(Suite, SpacedTitleIsCentred) {
  // "Menü" in code page 850: the shell's own title has 16 blanks, the spaced word and 17 blanks.
  std::string menu = "Men\x81";
  EXPECT_EQ(spacedTitle(menu, 40), std::string(16, ' ') + "M e n \x81" + std::string(17, ' '));
  EXPECT_EQ(spacedTitle("  AB  ", 7), "  A B  ");
  std::string longText(30, 'X');  // spaced it would need 59 characters
  EXPECT_EQ(spacedTitle(longText, 40), pad(longText, 40));
}

TEST(Suite, SettingsParseKeysValuesAndComments) {
  auto s = Settings::parse("# comment\n installation_type = TARMIK \nentry.PB13.followup1=PX97 # note\nnonsense\n");
  EXPECT_EQ(s.get("installation_type"), "TARMIK");
  EXPECT_EQ(s.get("entry.PB13.followup1"), "PX97");
  EXPECT_EQ(s.get("missing", "x"), "x");
  EXPECT_FALSE(s.has("nonsense"));
}

}  // namespace
}  // namespace platform::suite

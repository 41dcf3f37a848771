// The engine's configuration file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "print/engine/real/config.h"
#include "testing/scratch_folder.h"

namespace print::engine {
namespace {

TEST(EngineConfig, ReadsKeysSkipsJunkAndStoresKeepingOtherLines) {
  std::vector<std::string> problems;
  // The comment and the blank line are skipped silently. "ohne Gleichheitszeichen" and " = 5" are
  // the two reported problems.
  Config c = Config::parse("# Kommentar\nzoom.table = 2\n\nohne Gleichheitszeichen\n = 5\nfeatures=1,3-4\n"
                           "option.54 = 99999999999999999999\n",
                           &problems);
  EXPECT_EQ(c.integer("zoom.table", 1, 1, 3), 2);
  // Twenty digits overflow `long`, so the lookup falls back to 0 even though the key is present.
  EXPECT_EQ(c.integer("option.54", 0, 0, 0x7FFFFFFF), 0) << "a number out of range falls back";
  EXPECT_EQ(c.text("features", "all"), "1,3-4");
  EXPECT_EQ(problems.size(), 2u);
  std::vector<bool> f;
  ASSERT_TRUE(parseFeatureList("1,3-4", &f));
  // "1,3-4" sets features 1, 3 and 4, and leaves 2 and 5 unset.
  EXPECT_TRUE(f[1] && !f[2] && f[3] && f[4] && !f[5]);
  ASSERT_TRUE(parseFeatureList("all", &f));
  // "all" sets every feature except index 0.
  EXPECT_TRUE(f[42] && !f[0]);
  EXPECT_FALSE(parseFeatureList("1,x", &f));

  test_support::ScratchFolder folder("kzconfig");
  const std::string dir = folder.path().string();
  std::string path = dir + "/sub/qor30kzq.conf";
  // The "sub" folder does not exist yet, so `store` has to create it.
  ASSERT_TRUE(Config::store(path, "pdf.folder", "/tmp/a"));
  ASSERT_TRUE(Config::store(path, "zoom.default", "150"));
  // The second "pdf.folder" store rewrites its line in place rather than appending, so the file
  // holds exactly two keys.
  ASSERT_TRUE(Config::store(path, "pdf.folder", "/tmp/b"));
  Config back = Config::loadFrom(path);
  EXPECT_EQ(back.text("pdf.folder", ""), "/tmp/b");
  EXPECT_EQ(back.integer("zoom.default", 0), 150);
  EXPECT_EQ(back.values().size(), 2u);
}

// What is not a plain file at the configuration's name (a FIFO would hang the engine's start): the
// defaults hold at once, and storing a setting leaves it alone.
TEST(EngineConfig, AFifoOrLinkAtTheNameGivesTheDefaultsAndIsNotReplaced) {
  test_support::ScratchFolder folder("kzconfig");
  const std::string dir = folder.path().string();
  ASSERT_TRUE(Config::store(dir + "/real.conf", "zoom.default", "150"));
  const std::string fifo = dir + "/fifo.conf", link = dir + "/link.conf";
  // A FIFO at the configuration's name would block a plain open, so it must be refused before
  // anything is read.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The link points to a readable plain file, yet it is still refused.
  std::filesystem::create_symlink(dir + "/real.conf", link);
  for (const std::string& path : {fifo, link}) {
    EXPECT_TRUE(Config::loadFrom(path).values().empty()) << path;
    // Neither path reads as a plain file, so `store` refuses rather than losing whatever is there.
    EXPECT_FALSE(Config::store(path, "zoom.default", "200")) << path;
  }
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  // Refusing the link left its target unchanged: it still holds 150, not 200.
  EXPECT_EQ(Config::loadFrom(dir + "/real.conf").integer("zoom.default", 0), 150);
}

}  // namespace
}  // namespace print::engine

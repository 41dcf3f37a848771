/*
 * Tests call by name against the RTPROBE shared library in TARMIK_PROGRAM_DIR, a folder fixed when
 * the test is built, and against a linked entry registered under the same name. The fixture points
 * the program path at that folder and unloads RTPROBE before and after each test, so each test
 * starts with the library's counter fresh; it also clears the service log, so log checks see only
 * that test's lines. The ProgramPath and death tests run without the fixture and set or unset the
 * path variable themselves.
 */
#include "platform/runtime/call.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "platform/runtime/services.h"
#include "platform/runtime/stop.h"
#include "testing/scratch_folder.h"

namespace fs = std::filesystem;
using namespace platform::runtime;

namespace {

class CallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TARMIK_PROGRAM_PATH", TARMIK_PROGRAM_DIR, 1);
    unloadProgram("RTPROBE");
    clearServiceLog();
  }
  void TearDown() override {
    unloadProgram("RTPROBE");
    unsetenv("TARMIK_PROGRAM_PATH");
  }
  static bool logged(const std::string& line) {
    auto log = serviceLog();
    return std::find(log.begin(), log.end(), line) != log.end();
  }
};

TEST_F(CallTest, SharedProgramSeesTheCallersRecordAndKeepsItsStorageUntilUnloaded) {
  std::uint8_t rec[4] = {0, 0, 0, 0};
  auto r = callProgram("RTPROBE", {rec});
  EXPECT_TRUE(r.found);
  // RTPROBE returns 7 and writes its call count into the first byte: 1 after the first call and 2
  // after the second show that the library stayed loaded between the calls.
  EXPECT_EQ(r.returnCode, 7);
  EXPECT_EQ(rec[0], 1);
  EXPECT_TRUE(isLoaded("RTPROBE"));
  callProgram("RTPROBE   ", {rec});  // blank-padded as in a record
  EXPECT_EQ(rec[0], 2);

  unloadProgram("RTPROBE");
  EXPECT_FALSE(isLoaded("RTPROBE"));
  callProgram("RTPROBE", {rec});
  EXPECT_EQ(rec[0], 1) << "an unloaded program starts with fresh storage";
  // No UNLOADKEPT line means the loader really dropped the library; the fresh count of 1 relies on
  // that.
  EXPECT_FALSE(logged("UNLOADKEPT RTPROBE"));
  EXPECT_TRUE(logged("CALL RTPROBE"));
  EXPECT_TRUE(logged("UNLOAD RTPROBE"));
}

TEST_F(CallTest, MissingProgramIsReportedToTheCaller) {
  auto r = callProgram("NOSUCH", {}, NotFound::Detect);
  EXPECT_FALSE(r.found);
  EXPECT_TRUE(logged("NOTFOUND NOSUCH"));
  unloadProgram("NOSUCH");  // not loaded: nothing happens
  unloadProgram("");
}

TEST_F(CallTest, BadNamesAreNeverLookedUp) {
  // A lower-case copy of the program in its own folder: a name check that let it through would
  // find it.
  test_support::ScratchFolder folder("rt-bad");
  const fs::path& dir = folder.path();
  fs::copy_file(fs::path(TARMIK_PROGRAM_DIR) / "RTPROBE.so", dir / "rtprobe.so",
                fs::copy_options::overwrite_existing);
  fs::copy_file(fs::path(TARMIK_PROGRAM_DIR) / "RTPROBE.so", dir / "RT-PROBE.so",
                fs::copy_options::overwrite_existing);
  setenv("TARMIK_PROGRAM_PATH", dir.c_str(), 1);
  // Each name breaks one rule: lower case, a hyphen, a path part, a suffix, empty, all blanks,
  // eleven characters, a leading blank, an inner blank, shell characters.
  for (std::string_view bad : {"rtprobe", "RT-PROBE", "../RTPROBE", "RTPROBE.so", "",
                               "          ", "ABCDEFGHIJK", " RTPROBE", "RT PROBE", "$(id)"}) {
    EXPECT_FALSE(callProgram(bad, {}).found) << bad;
    EXPECT_EQ(checkedProgramName(bad), "") << bad;
  }
  // The explicit length keeps the embedded NULs, which a plain character pointer would cut off.
  EXPECT_EQ(checkedProgramName(std::string_view("PX01\0\0 ", 7)), "PX01");
  EXPECT_EQ(checkedProgramName("ABCDEFGHIJ"), "ABCDEFGHIJ");
}

int g_linkedCalls = 0;
int g_resets = 0;
// With two parameters the entry copies the first record's byte into the second, which shows that
// both pointers arrive in order.
int linkedEntry(int count, std::uint8_t** params) {
  ++g_linkedCalls;
  if (count == 2) params[1][0] = params[0][0];
  return 3;
}
void linkedReset() { ++g_resets; }

TEST_F(CallTest, LinkedProgramIsFoundFirstAndResetOnUnload) {
  registerLinkedProgram("RTPROBE", linkedEntry, linkedReset);
  std::uint8_t a = 9, b = 0;
  auto r = callProgram("RTPROBE", {&a, &b});
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.returnCode, 3);
  EXPECT_EQ(b, 9);
  EXPECT_EQ(g_linkedCalls, 1);
  unloadProgram("RTPROBE");
  unloadProgram("RTPROBE");  // not called since: no second reset
  EXPECT_EQ(g_resets, 1);
  registerLinkedProgram("RTPROBE", nullptr);  // taken out: the library is found again
  std::uint8_t rec[1] = {0};
  // Return code 7 instead of 3 shows that the library is found once the linked entry is taken out.
  EXPECT_EQ(callProgram("RTPROBE", {rec}).returnCode, 7);
}

TEST(ProgramPath, DefaultIsTheProgramsFolderBesideTheExecutable) {
  unsetenv("TARMIK_PROGRAM_PATH");
  auto path = programPath();
  ASSERT_EQ(path.size(), 1u);
  EXPECT_EQ(fs::path(path[0]).filename(), "programs");
  // The test expects RTPROBE.so in that folder, so the test binary has to sit where the default
  // search finds it.
  EXPECT_TRUE(fs::exists(fs::path(path[0]) / "RTPROBE.so"));
}

TEST(ProgramPath, SettingListsFoldersAndRelativeOnesKeepTheirMeaning) {
  setenv("TARMIK_PROGRAM_PATH", "/a/b::rel/progs:", 1);
  auto path = programPath();
  ASSERT_EQ(path.size(), 2u);
  EXPECT_EQ(path[0], "/a/b");
  // The relative folder is anchored at the start directory, so it comes back absolute.
  EXPECT_EQ(path[1].front(), '/');
  EXPECT_TRUE(path[1].ends_with("/rel/progs"));
  unsetenv("TARMIK_PROGRAM_PATH");
}

TEST(CallDeathTest, MissingProgramWithoutDetectionStopsAfterTheCleanUp) {
  // The hook registered with atStop writes first, so the expected order on standard error proves
  // the cleanup ran before the message and the exit.
  EXPECT_EXIT(
      {
        atStop([] { std::cerr << "terminal restored\n"; });
        callProgram("NOSUCH", {}, NotFound::Stop);
      },
      ::testing::ExitedWithCode(kExitProgramNotFound),
      "terminal restored\nProgramm NOSUCH kann nicht geladen werden");
}

}  // namespace

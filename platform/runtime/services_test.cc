/*
 * Tests the services and the console through their public calls: the command line's width and
 * conversion, in-place code-page conversion, the time of day with an injected clock, changing and
 * reading directories in a scratch folder, the service log, and console output and input through
 * redirected streams. DirectoryTest saves the current directory when it is built and restores it
 * in TearDown, since changeDirectory changes it for the whole process.
 */
#include "platform/runtime/services.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>

#include "platform/runtime/console.h"
#include "records/cp850.h"
#include "testing/scratch_folder.h"

namespace fs = std::filesystem;
using namespace platform::runtime;

namespace {

std::string str(std::span<const std::uint8_t> b) { return {b.begin(), b.end()}; }

TEST(CommandLine, ArgumentsJoinedBySingleBlanksAndReadAsTwentyCharacters) {
  const char* argv[] = {"tarmik", "ANNA", "X"};
  setCommandLine(3, argv);
  EXPECT_EQ(commandLine(), "ANNA X              ");
  const char* longer[] = {"tarmik", "ABCDEFGHIJKL", "MNOPQRSTUVWXYZ"};
  setCommandLine(3, longer);
  EXPECT_EQ(commandLine(), "ABCDEFGHIJKL MNOPQRS");
  const char* none[] = {"tarmik"};
  setCommandLine(1, none);
  EXPECT_EQ(commandLine(), std::string(20, ' '));
  // Twenty characters in code page 850, not twenty bytes of UTF-8.
  const char* umlaut[] = {"tarmik", "Jürgen", "Größe€ABCDEFGHIJ"};
  setCommandLine(3, umlaut);
  // J, ü, r, g, e, n, a blank, G, r, ö, ß, e and € make thirteen characters, and A to G bring them
  // to twenty; € has no cp850 form and becomes '?'.
  EXPECT_EQ(commandLine(), "J\x81rgen Gr\x94\xE1" "e?ABCDEFG");
}

TEST(CodePage, FieldConvertedInPlaceUnmappableBecomesQuestionMark) {
  std::string s = "Jürgen €x";
  // The text is twelve bytes of UTF-8, padded to 14; after conversion ü and € take one byte each,
  // so the text shrinks and the freed end becomes blank.
  s.resize(14, ' ');
  std::vector<std::uint8_t> field(s.begin(), s.end());
  EXPECT_EQ(toOemCodePage(field), 0);
  EXPECT_EQ(str(field), "J\x81rgen ?x     ");
}

TEST(TimeOfDay, EightDigitsAndAnInjectableClock) {
  std::string t = timeOfDay();
  ASSERT_EQ(t.size(), 8u);
  for (char c : t) EXPECT_TRUE(c >= '0' && c <= '9') << t;
  EXPECT_LT(std::stoi(t.substr(0, 2)), 24);
  setClock([] { return std::string("12345678"); });
  EXPECT_EQ(timeOfDay(), "12345678");
  setClock({});
}

class DirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(root_ / "Müll"); }
  void TearDown() override { fs::current_path(saved_); }
  std::vector<std::uint8_t> field(const std::string& utf8Path, char pad) {
    std::string cp = records::toCp850(utf8Path);
    cp.resize(250, pad);
    return {cp.begin(), cp.end()};
  }
  fs::path saved_ = fs::current_path();
  test_support::ScratchFolder folder_{"rt-dir"};
  fs::path root_ = folder_.path();
};

TEST_F(DirectoryTest, ChangeTrimsBlanksAndNulsAndReadsBackAsCodePage850) {
  auto f = field((root_ / "Müll").string(), ' ');
  // Two trailing NULs after the blanks check that changeDirectory trims both kinds of padding.
  f[249] = 0;
  f[248] = 0;
  EXPECT_EQ(changeDirectory(f), 0);
  EXPECT_EQ(fs::current_path(), fs::canonical(root_ / "Müll"));

  // The field is filled with 'x' and only its first 200 bytes are passed, so byte 200 staying 'x'
  // shows that nothing is written past the span.
  std::vector<std::uint8_t> got(250, 'x');
  EXPECT_EQ(currentDirectory(std::span(got).first(200)), 0);
  std::string expect = records::toCp850(fs::current_path().string());
  EXPECT_EQ(str(std::span(got).first(expect.size())), expect);
  EXPECT_EQ(got[expect.size()], ' ');
  EXPECT_EQ(got[200], 'x') << "only the given length is written";
}

TEST_F(DirectoryTest, FailuresReturnTheSystemsCodeAndStayPut) {
  fs::current_path(root_);
  EXPECT_EQ(changeDirectory(field((root_ / "missing").string(), ' ')), ENOENT);
  EXPECT_EQ(changeDirectory(field("", ' ')), ENOENT);
  // A NUL inside the name, before the padding, must give EINVAL rather than a path cut short at
  // root_.
  auto inner = field(root_.string() + std::string(1, '\0') + "x", ' ');
  EXPECT_EQ(changeDirectory(inner), EINVAL);
  EXPECT_EQ(fs::current_path(), fs::canonical(root_));
  // Three bytes cannot hold any absolute path, so the call gives ERANGE and a blank field.
  std::vector<std::uint8_t> tiny(3, 'x');
  EXPECT_EQ(currentDirectory(tiny), ERANGE);
  EXPECT_EQ(str(tiny), "   ");
}

TEST(ServiceLog, LibraryLoadsAndKeyConfigurationAreRecordedOnly) {
  clearServiceLog();
  EXPECT_EQ(loadLibrary("DSGRUN"), 0);
  const std::uint8_t block[] = {3, '2', 27, 1};
  EXPECT_EQ(configureKeys(1, block), 0);
  const std::uint8_t off[] = {0};
  configureKeys(66, off);
  // Each parameter byte appears as two upper-case hex digits, as the expected lines show.
  EXPECT_EQ(serviceLog(), (std::vector<std::string>{"LOAD DSGRUN", "AF 1 03321B01", "AF 66 00"}));
}

TEST(Console, FieldsShowAsUtf8WithPlaceholdersAndEndOfInputCountsAsACharacter) {
  std::istringstream in("x");
  std::ostringstream out;
  setConsoleStreams(&in, &out);
  consoleShowText("Fehlernr. : ");
  const std::uint8_t f[] = {'G', 0x81, 0x1B, '['};
  consoleShowField(f);
  consoleNewLine();
  // The non-printable 0x1B shows as the placeholder U+00B7, while the printable bytes around it
  // pass through converted.
  EXPECT_EQ(out.str(), "Fehlernr. : Gü\u00B7[\n");
  EXPECT_EQ(consoleReadChar(), 'x');
  // The input holds one byte, so the second read meets the end of input and gives 0.
  EXPECT_EQ(consoleReadChar(), 0);
  // Passing nullptr puts the standard streams back for the tests that follow.
  setConsoleStreams(nullptr, nullptr);
}

}  // namespace

#include "platform/suite/suite.h"
#include "testing/scratch_folder.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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

TEST(Suite, LogLinesEscapeWhatIsNotPrintableText) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"CALL PX00 NORA", "CALL PX00 NORA"},
      {"Pr\xC3\xBC" "fung \xE2\x82\xAC", "Pr\xC3\xBC" "fung \xE2\x82\xAC"},  // UTF-8 stays
      {"A\x1B[2JB", "A\\x1B[2JB"},                                       // an escape sequence
      {"a\nb\tc\x7F", "a\\x0Ab\\x09c\\x7F"},
      {"Men\x81", "Men\\x81"},                                             // code page 850, not UTF-8
      {"\xC2\x9B" "1m", "\\xC2\\x9B1m"},                                   // a C1 control in UTF-8
      {"\xC3", "\\xC3"},                                                   // cut sequence
      {"\xE0\x80\xAF", "\\xE0\\x80\\xAF"},                                 // overlong
      {"back\\slash", "back\\\\slash"},
  };
  for (const auto& c : cases) EXPECT_EQ(escapedForLog(c.in), c.out) << c.in;
}

TEST(Suite, PlainFilesRefuseLinksAndOtherKinds) {
  test_support::ScratchFolder folder("suite");
  const std::string dir = folder.path().string();
  const std::string target = dir + "/target", link = dir + "/link", fifo = dir + "/fifo";
  { std::ofstream(target) << "alt\n"; }
  std::filesystem::create_symlink(target, link);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string content, why;
  EXPECT_EQ(readPlainFile(link, content, why), PlainRead::Failed);
  EXPECT_EQ(why, "ist ein Verweis");
  EXPECT_EQ(readPlainFile(fifo, content, why), PlainRead::Failed);
  EXPECT_EQ(why, "ist keine gewöhnliche Datei");
  EXPECT_EQ(readPlainFile(dir + "/missing", content, why), PlainRead::Missing);
  EXPECT_EQ(openPlainFile(link, O_RDWR, why), -1);
  EXPECT_EQ(openPlainFile(fifo, O_RDWR, why), -1);
  EXPECT_FALSE(replacePlainFile(link, "neu\n", why));
  EXPECT_EQ(why, "ist ein Verweis");
  ASSERT_EQ(readPlainFile(target, content, why), PlainRead::Ok);
  EXPECT_EQ(content, "alt\n");

  // A replaced file keeps its mode; no temporary file stays behind.
  ::chmod(target.c_str(), 0640);
  EXPECT_TRUE(replacePlainFile(target, "neu\n", why)) << why;
  ASSERT_EQ(readPlainFile(target, content, why), PlainRead::Ok);
  EXPECT_EQ(content, "neu\n");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 3u);
  // ... at most rw of it: set-id and execute bits of a file put in its place are not passed on.
  ::chmod(target.c_str(), 06775);
  EXPECT_TRUE(replacePlainFile(target, "neu\n", why)) << why;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u);

  // ... and its group, where this user may give it (root may give any).
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(target.c_str(), 0, 4242), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    EXPECT_TRUE(replacePlainFile(target, "neu\n", why)) << why;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, 4242u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
  // A file of two names is read, but not replaced: the other name would keep the old contents.
  const std::string second = dir + "/second";
  ASSERT_EQ(::link(target.c_str(), second.c_str()), 0);
  ASSERT_EQ(readPlainFile(second, content, why), PlainRead::Ok);
  EXPECT_FALSE(replacePlainFile(second, "anders\n", why));
  EXPECT_EQ(why, "hat mehr als einen Namen");
  ASSERT_EQ(readPlainFile(target, content, why), PlainRead::Ok);
  EXPECT_EQ(content, "neu\n");
  ASSERT_EQ(::unlink(second.c_str()), 0);

  // Settings are neither read nor written through a link.
  EXPECT_FALSE(Settings::write(link, {{"installation_type", "GRAVIL"}}));
  EXPECT_FALSE(Settings::write(fifo, {{"installation_type", "GRAVIL"}}));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  ASSERT_TRUE(Settings::write(dir + "/SUITE.CFG", {{"installation_type", "GRAVIL"}}));
  EXPECT_EQ(Settings::load(dir + "/SUITE.CFG").get("installation_type"), "GRAVIL");
  std::filesystem::create_symlink(dir + "/SUITE.CFG", dir + "/LINK.CFG");
  EXPECT_FALSE(Settings::load(dir + "/LINK.CFG").has("installation_type"));

  // The log of calls is not written through a link.
  ::setenv("TARMIK_SUITE_LOG", link.c_str(), 1);
  logLine("CALL X");
  ::unsetenv("TARMIK_SUITE_LOG");
  ASSERT_EQ(readPlainFile(target, content, why), PlainRead::Ok);
  EXPECT_EQ(content, "neu\n");
  std::filesystem::remove_all(dir);
}

// What the user may not do is said as what cannot be done to the file, after its name: "U009PROF.DAT
// darf nicht gelesen werden". As root the test acts as another user, who may do nothing here.
TEST(Suite, PlainFilesTellAMissingPermissionWithItsVerb) {
  test_support::ScratchFolder folder("suite");
  const std::string dir = folder.path().string(), file = dir + "/U009PROF.DAT";
  { std::ofstream(file) << "alt\n"; }
  ASSERT_EQ(::chmod(file.c_str(), 0), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                             ::setresuid(65534, 65534, 65534) != 0))
      ::_exit(1);
    std::string said, content, why;
    said += readPlainFile(file, content, why) == PlainRead::Failed ? why : "gelesen";
    said += "|" + std::string(openPlainFile(file, O_RDONLY, why) < 0 ? why : "geöffnet");
    said += "|" + std::string(replacePlainFile(file, "neu\n", why) ? "ersetzt" : why);
    (void)!::write(pipeFds[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string said;
  char buf[256];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  ::waitpid(pid, nullptr, 0);
  ::chmod(dir.c_str(), 0755);
  EXPECT_EQ(said, "darf nicht gelesen werden|darf nicht geöffnet werden|darf nicht ersetzt werden");
}

}  // namespace
}  // namespace platform::suite

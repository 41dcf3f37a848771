#include "print/jobfile/kzf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

namespace print::job {
namespace {

const char* kSample =
    "KZF 1\n"
    "# Mitgliederliste\n"
    "page 210 297\n"
    "text 20 30 12 \"Helvetica\" \"Mitgliederliste M\xC3\xA4rz \\\"2026\\\"\"\n"
    "line 20 35 190 35 0.5\n"
    "rect 20 40 170 100 0.3\n"
    "endpage\n"
    "page 210 297\n"
    "text 20 30 10.25 \"Times\" \"Seite 2\"\n"
    "endpage\n"
    "section \"\xC3\x9C" "bersicht\" 1 2\n"
    "end\n";

TEST(KzfJob, ParsesAndRoundTrips) {
  ParseResult r = parseJob(kSample);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.job.pages.size(), 2u);
  const auto& t = std::get<TextItem>(r.job.pages[0].items[0]);
  EXPECT_EQ(t.text, "Mitgliederliste M\xC3\xA4rz \"2026\"");
  EXPECT_DOUBLE_EQ(std::get<TextItem>(r.job.pages[1].items[0]).size, 10.25);
  ASSERT_EQ(r.job.sections.size(), 1u);
  EXPECT_EQ(r.job.sections[0].lastPage, 2);

  ParseResult again = parseJob(formatJob(r.job));
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(formatJob(again.job), formatJob(r.job));
}

TEST(KzfJob, RefusesDamagedFilesWithAGermanMessage) {
  struct Case { const char* text; const char* error; } cases[] = {
      {"", "keine Druckjobdatei"},
      {"\x7F" "ELF\x02\x01", "Zeile 1: ung"},
      {"KZF 1\npage 210 297\nendpage\n", "\"end\" fehlt"},
      {"KZF 1\npage 210 297\nend\n", "Zeile 3: \"endpage\" fehlt"},
      {"KZF 1\npage 210 99999999999\nendpage\nend\n", "Zeile 2: Zahl"},
      {"KZF 1\npage 210 -5\nendpage\nend\n", "Zeile 2: Zahl"},
      {"KZF 1\npage 210 297\ntext 1 1 12 \"A\" \"offen\nendpage\nend\n", "Zeile 3: Anf"},
      {"KZF 1\npage 210 297\nendpage\nsection \"A\" 1 5\nend\n", "letzte Seite"},
      {"KZF 1\npage 210 297\nbogus 1\nendpage\nend\n", "Zeile 3: unbekannte"},
      {"KZF 1\nend\n", "keine Seite"},
      {"KZF 1\npage 210 297\ntext 1 1 12 \"A\" \"\x1B[2J\"\nendpage\nend\n", "Zeile 3: ung"},
  };
  for (const auto& c : cases) {
    ParseResult r = parseJob(c.text);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_NE(r.error.find(c.error), std::string::npos) << c.text << " -> " << r.error;
  }
}

TEST(KzfJob, LimitsBoundMemory) {
  Limits tight;
  tight.maxPages = 3;
  std::string many = "KZF 1\n";
  for (int i = 0; i < 4; ++i) many += "page 210 297\nendpage\n";
  many += "end\n";
  EXPECT_FALSE(parseJob(many, tight).ok);
  EXPECT_TRUE(parseJob(many).ok);
  std::string longLine = "KZF 1\n# " + std::string(5000, 'x') + "\n";
  EXPECT_NE(parseJob(longLine).error.find("zu lang"), std::string::npos);
}

// Bounded mutation fuzzing: mutated jobs and junk never crash the parser, and anything it accepts
// formats and parses back to the same job.
TEST(KzfJob, FuzzMutationsNeverCrash) {
  std::mt19937 rng(12345);
  const std::string base = kSample;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (int i = 0; i < 200000 && std::chrono::steady_clock::now() < deadline; ++i) {
    std::string s = base;
    int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      std::size_t at = s.empty() ? 0 : rng() % s.size();
      switch (rng() % 4) {
        case 0: if (!s.empty()) s[at] = static_cast<char>(rng() & 0xFF); break;
        case 1: if (!s.empty()) s.erase(at, 1 + rng() % 16); break;
        case 2: s.insert(at, 1 + rng() % 8, static_cast<char>(rng() & 0xFF)); break;
        case 3: s.insert(at, base.substr(rng() % base.size(), rng() % 40)); break;
      }
    }
    ParseResult r = parseJob(s);
    if (r.ok) {
      ParseResult again = parseJob(formatJob(r.job));
      ASSERT_TRUE(again.ok) << again.error;
      ASSERT_EQ(formatJob(again.job), formatJob(r.job));
    }
  }
}

}  // namespace
}  // namespace print::job

#include "print/jobfile/kzf.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>

#include "testing/scratch_folder.h"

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

  // A byte-order mark that an editor put in front of the file is no part of it.
  ParseResult marked = parseJob(std::string("\xEF\xBB\xBF") + kSample);
  ASSERT_TRUE(marked.ok) << marked.error;
  EXPECT_EQ(formatJob(marked.job), formatJob(r.job));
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
      {"KZF 1\npage 210 297\ntext 1 1 12 \"A\" \"offen\\\nendpage\nend\n", "Zeile 3: Anf"},
      {"KZF 1\npage 210 297\ntext 1 1 12 \"A\" \"C:\\neu\"\nendpage\nend\n",
       "Zeile 3: unbekannte Escape-Folge \\n (erlaubt sind \\\" und \\\\)"},
      {"KZF 1\npage 210 297\ntext 1 1 12 \"A\" \"\\\xC3\xA4\"\nendpage\nend\n", "Zeile 3: unbekannte Escape-Folge \\\xC3\xA4 ("},
      {"KZF 1\n\xEF\xBB\xBFpage 210 297\nendpage\nend\n", "Zeile 2: unbekannte Angabe"},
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

// Each bound that keeps a file from asking for unbounded memory refuses it with the bound named.
TEST(KzfJob, LimitsBoundMemoryAndTheRefusalNamesTheLimit) {
  Limits pages, items, sections, bytes;
  pages.maxPages = 3;
  items.maxItemsPerPage = 2;
  sections.maxSections = 1;
  bytes.maxBytes = 40;
  std::string four = "KZF 1\n";
  for (int i = 0; i < 4; ++i) four += "page 210 297\nline 1 1 2 2 0\nendpage\n";
  four += "section \"A\" 1 2\nsection \"B\" 3 4\nend\n";
  const std::string threeLines = "KZF 1\npage 210 297\nline 1 1 2 2 0\nline 1 1 2 2 0\nline 1 1 2 2 0\nendpage\nend\n";
  test_support::ScratchFolder folder("kzfjob");
  struct Case { std::string content; const Limits& limits; std::string error; } cases[] = {
      {four, pages, "Zeile 11: zu viele Seiten, erlaubt sind h\xC3\xB6" "chstens 3"},
      {threeLines, items, "Zeile 5: zu viele Angaben auf der Seite, erlaubt sind h\xC3\xB6" "chstens 2 Texte, Linien und Rahmen"},
      {four, sections, "Zeile 15: zu viele Abschnitte, erlaubt sind h\xC3\xB6" "chstens 1"},
      {threeLines, bytes, "Die Druckjobdatei ist zu gro\xC3\x9F: 76 Bytes, erlaubt sind h\xC3\xB6" "chstens 40."},
      {"KZF 1\n# " + std::string(5000, 'x') + "\n", Limits{}, "Zeile 2: Zeile zu lang"},
  };
  for (const Case& c : cases) {
    std::string path = folder.file("auftrag.kzf");
    std::ofstream(path, std::ios::binary) << c.content;
    for (const ParseResult& r : {parseJob(c.content, c.limits), loadJobFile(path, c.limits)}) {
      EXPECT_FALSE(r.ok) << c.error;
      EXPECT_EQ(r.error, c.error);
    }
  }
  EXPECT_TRUE(parseJob(four).ok);
  EXPECT_TRUE(parseJob(threeLines).ok);
}

// The whole job is bounded by its texts, lines and frames, counted over all pages before anything
// is built: a job beyond the bound is refused with the count, whatever else it holds.
TEST(KzfJob, TheWholeJobIsBoundedByItsItems) {
  auto job = [](std::vector<int> perPage, const std::string& tail = "end\n") {
    std::string s = "KZF 1\n";
    for (int n : perPage) {
      s += "page 210 297\n";
      for (int i = 0; i < n; ++i) s += i % 3 == 0 ? "text 1 1 9 \"A\" \"B\"\n" : i % 3 == 1 ? "line 1 1 2 2 0\n" : "  rect 1 1 2 2 0\n";
      s += "endpage\n";
    }
    return s + tail;
  };
  Limits five;
  five.maxItems = 5;
  Limits thousand;
  thousand.maxItems = 1000;
  test_support::ScratchFolder folder("kzfjob");
  struct Case { std::string content; const Limits& limits; const char* error; } cases[] = {
      {job({3, 2}), five, nullptr},
      {job({3, 3}), five, "Die Druckjobdatei ist zu umfangreich: 6 Texte, Linien und Rahmen, erlaubt sind h\xC3\xB6" "chstens 5."},
      {job({3, 3}, "unsinn\n"), five, "zu umfangreich: 6 Texte"},  // counted before it is read
      {job({600, 634}), thousand, "zu umfangreich: 1.234 Texte, Linien und Rahmen, erlaubt sind h\xC3\xB6" "chstens 1.000."},
  };
  for (const Case& c : cases) {
    std::string path = folder.file("auftrag.kzf");
    std::ofstream(path, std::ios::binary) << c.content;
    for (const ParseResult& r : {parseJob(c.content, c.limits), loadJobFile(path, c.limits)}) {
      EXPECT_EQ(r.ok, c.error == nullptr) << r.error;
      if (c.error) {
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
      }
    }
  }
}

// A file is read in blocks, never whole: lines that cross a block, a line too long for a block,
// carriage returns, a byte-order mark and a last line without its newline read as from memory.
TEST(KzfJob, AFileReadsInBlocksAsTheSameJobFromMemory) {
  std::string body;
  for (int i = 0; i < 1500; ++i)  // some 100 KB, 67,000 characters
    body += "text 1 " + std::to_string(1 + i % 280) + " 9 \"Helvetica\" \"" +
            std::string(static_cast<std::size_t>(i * 37 % 90), 'x') + "\"\n";
  std::string good = "\xEF\xBB\xBFKZF 1\r\n";
  for (int p = 0; p < 3; ++p) good += "page 210 297\r\n" + body + "endpage\n";
  good += "end";
  std::string longLine = "KZF 1\npage 210 297\n" + body + "# " + std::string(5000, 'y') + "\nendpage\nend\n";
  std::string hugeLine = "KZF 1\npage 210 297\n" + body + "# " + std::string(200000, 'y') + "\nendpage\nend\n";
  // Line 64 as long as a line may be, its carriage return the last byte of the first block (64 KB),
  // and then what follows it.
  auto acrossBlock = [](const char* rest) {
    std::string s = "KZF 1\n";
    const std::size_t lineStart = 65536 - 4097;
    while (s.size() + 1001 <= lineStart) s += "# " + std::string(998, 'z') + "\n";
    s += "# " + std::string(lineStart - s.size() - 3, 'z') + "\n";
    return s + "# " + std::string(4094, 'z') + "\r" + rest + "page 210 297\nendpage\nend\n";
  };
  const std::string bom = "\xEF\xBB\xBF";
  Limits small;
  small.maxBytes = 100000;
  test_support::ScratchFolder folder("kzfjob");
  struct Case { std::string content; Limits limits; const char* expect; } cases[] = {
      {good, {}, nullptr},
      {longLine, {}, "Zeile 1503: Zeile zu lang"},
      {hugeLine, {}, "Zeile 1503: Zeile zu lang"},
      {good, small, "zu gro\xC3\x9F: "},
      {acrossBlock("\n"), {}, nullptr},
      {acrossBlock("mehr\n"), {}, "Zeile 64: Zeile zu lang"},
      // The mark counts for no line: the first line may be as long as any, and no longer.
      {bom + "# " + std::string(4094, 'z') + "\nKZF 1\npage 210 297\nendpage\nend\n", {}, nullptr},
      {bom + "# " + std::string(4095, 'z') + "\nKZF 1\npage 210 297\nendpage\nend\n", {}, "Zeile 1: Zeile zu lang"},
      {bom + "KZF 1" + std::string(70000, ' ') + "\npage 210 297\nendpage\nend\n", {}, "Zeile 1: Zeile zu lang"},
      {"KZF 1" + std::string(70000, ' ') + "\npage 210 297\nendpage\nend\n", {}, "Zeile 1: Zeile zu lang"},
  };
  for (const Case& c : cases) {
    std::string path = folder.file("auftrag.kzf");
    std::ofstream(path, std::ios::binary) << c.content;
    ParseResult fromFile = loadJobFile(path, c.limits), fromMemory = parseJob(c.content, c.limits);
    EXPECT_EQ(fromFile.ok, c.expect == nullptr) << fromFile.error;
    EXPECT_EQ(fromFile.error, fromMemory.error);
    if (c.expect) {
      EXPECT_NE(fromFile.error.find(c.expect), std::string::npos) << fromFile.error;
    }
    if (fromFile.ok) {
      EXPECT_EQ(formatJob(fromFile.job), formatJob(fromMemory.job));
    }
  }
}

// One page's text is bounded by characters times the square of their size: a line of 4,000
// characters at 500 points is refused, and so is a 161st character at 500 points; the same
// characters spread over pages, or small, are fine.
TEST(KzfJob, TextOfOnePageIsBoundedByCharactersTimesSquaredSize) {
  auto page = [](int texts, const char* size, int chars) {
    std::string p = "page 210 297\n";
    for (int i = 0; i < texts; ++i)
      p += std::string("text 1 100 ") + size + " \"Helvetica\" \"" + std::string(static_cast<std::size_t>(chars), 'W') + "\"\n";
    return p + "endpage\n";
  };
  ParseResult heavy = parseJob("KZF 1\n" + page(2, "500", 4000) + "end\n");
  EXPECT_FALSE(heavy.ok);
  EXPECT_NE(heavy.error.find("Zeile 3: zu viel Text auf der Seite"), std::string::npos) << heavy.error;
  EXPECT_TRUE(parseJob("KZF 1\n" + page(16, "500", 10) + "end\n").ok);   // 160 characters at 500 points
  EXPECT_FALSE(parseJob("KZF 1\n" + page(16, "500", 10) + "text 1 1 500 \"A\" \"W\"\nendpage\nend\n").ok ||
               parseJob("KZF 1\n" + page(17, "500", 10) + "end\n").ok);
  EXPECT_TRUE(parseJob("KZF 1\n" + page(16, "500", 10) + page(16, "500", 10) + "end\n").ok);
  EXPECT_TRUE(parseJob("KZF 1\n" + page(25, "8", 4000) + "end\n").ok);   // 100,000 small characters
  EXPECT_FALSE(parseJob("KZF 1\n" + page(26, "8", 4000) + "end\n").ok);
  // Characters, not bytes: umlauts count once.
  std::string umlauts;
  for (int i = 0; i < 2000; ++i) umlauts += "\xC3\xBC";
  EXPECT_TRUE(parseJob("KZF 1\npage 210 297\ntext 1 1 20 \"A\" \"" + umlauts + "\"\n" +
                       "text 1 1 20 \"A\" \"" + umlauts + "\"\nendpage\nend\n").ok);
}

TEST(KzfJob, ReadableNamesAndFilesThatAreNoFiles) {
  struct Case { std::string bytes, shown; } cases[] = {
      {"M\xC3\xBCller.kzf", "M\xC3\xBCller.kzf"},        // UTF-8 stays
      {"M\xFCller.kzf", "M\xC3\xBCller.kzf"},             // Latin-1 is read as such
      {"a\nb\x1B[2J", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD[2J"},   // controls show as U+FFFD
      {"\xC3", "\xC3\x83"},                             // a cut sequence: Latin-1
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                 // an overlong form: Latin-1
  };
  for (const Case& c : cases) EXPECT_EQ(readableName(c.bytes), c.shown) << c.bytes;

  test_support::ScratchFolder scratch("kzfjob");
  std::string folder = scratch.path().string();
  ParseResult dir = loadJobFile(folder);
  EXPECT_NE(dir.error.find("ist ein Ordner, keine Datei"), std::string::npos) << dir.error;
  ParseResult missing = loadJobFile(folder + "/M\xFCller.kzf");
  EXPECT_NE(missing.error.find("kann nicht geöffnet werden: " + folder + "/M\xC3\xBCller.kzf (nicht vorhanden)"),
            std::string::npos)
      << missing.error;
  std::string fifo = folder + "/pipe.kzf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_NE(loadJobFile(fifo).error.find("keine gewöhnliche Datei"), std::string::npos);
  // A link is not followed, not even to a sound job.
  std::string job = folder + "/job.kzf", link = folder + "/link.kzf";
  std::ofstream(job, std::ios::binary) << kSample;
  ASSERT_TRUE(loadJobFile(job).ok);
  ASSERT_EQ(symlink(job.c_str(), link.c_str()), 0);
  EXPECT_NE(loadJobFile(link).error.find("kann nicht geöffnet werden: " + link + " ist ein Verweis."), std::string::npos)
      << loadJobFile(link).error;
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

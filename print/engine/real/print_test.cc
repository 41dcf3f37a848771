// Printing and saving jobs: the PDF printer, page ranges, the current page, failures, kzfprint.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/windows/afx.h"
#include "print/engine/kz.h"
#include "print/engine/messages.h"
#include "print/engine/real/engine.h"
#include "print/engine/real/test_support.h"
#include "print/jobfile/kzf.h"

namespace print::engine {
namespace {

using namespace print::engine::testing;
namespace w = platform::windows;
namespace fs = std::filesystem;

HostView* openSample(EngineFixture& f) {
  KZLoadJobFile(samplePath().c_str(), f.main->m_hWnd, 0);
  w::PumpMessages();
  return f.main->views.empty() ? nullptr : f.main->views.back().get();
}

// The "Seite n von 4" footers in the text, in order.
std::vector<int> footers(const std::string& text) {
  std::vector<int> pages;
  for (std::size_t at = text.find("Seite "); at != std::string::npos; at = text.find("Seite ", at + 1))
    if (text.compare(at + 7, 6, " von 4") == 0) pages.push_back(text[at + 6] - '0');
  return pages;
}

TEST(EnginePrint, TheSampleJobPrintsEveryPageInOrderToThePdfFolder) {
  EngineFixture f;
  HostView* v = openSample(f);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(PreviewDlgHook(v->m_hWnd, w::WM_COMMAND, 1117, reinterpret_cast<LPARAM>("PDF")), 1);
  std::string pdf = f.pdfFolder + "/mitgliederliste.pdf";
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(pdfPageCount(pdf), 4);
  // A second print does not overwrite the first.
  EXPECT_EQ(PreviewDlgHook(v->m_hWnd, w::WM_COMMAND, 1117, reinterpret_cast<LPARAM>("")), 1) << "default: PDF";
  EXPECT_TRUE(fs::exists(f.pdfFolder + "/mitgliederliste (2).pdf"));
  std::string text;
  if (!pdfText(pdf, &text)) GTEST_SKIP() << "pdftotext is not installed";
  EXPECT_EQ(footers(text), (std::vector<int>{1, 2, 3, 4}));
  for (const char* s : {"TSV Überlingen e. V.", "Übersicht März 2024", "Müller", "Größer", "Beitragsübersicht", "€"})
    EXPECT_NE(text.find(s), std::string::npos) << s;
}

TEST(EnginePrint, ARangeOrTheCurrentPagePrintsOnlyThosePages) {
  EngineFixture f;
  HostView* v = openSample(f);
  ASSERT_NE(v, nullptr);
  std::string out = f.folder + "/bereich.pdf";
  std::string printer = "PDF:" + out;
  EXPECT_EQ(PreviewDlgHook(v->m_hWnd, kHookPrintRange, reinterpret_cast<WPARAM>("3, 2-3, 9"),
                           reinterpret_cast<LPARAM>(printer.c_str())),
            1);
  EXPECT_EQ(pdfPageCount(out), 2);
  std::string current = f.folder + "/aktuell.pdf";
  std::string printer2 = "PDF:" + current;
  PreviewDlgHook(v->m_hWnd, w::WM_COMMAND, 1148, 0);
  EXPECT_EQ(PreviewDlgHook(v->m_hWnd, w::WM_COMMAND, 1116, reinterpret_cast<LPARAM>(printer2.c_str())), 1);
  EXPECT_EQ(pdfPageCount(current), 1);
  std::string text;
  if (!pdfText(out, &text)) GTEST_SKIP() << "pdftotext is not installed";
  EXPECT_EQ(footers(text), (std::vector<int>{3, 2})) << "in the order of the range";
  ASSERT_TRUE(pdfText(current, &text));
  EXPECT_EQ(footers(text), std::vector<int>{4});
}

TEST(EnginePrint, FailuresAreReportedAndLeaveNoFile) {
  EngineFixture f;
  HostView* v = openSample(f);
  ASSERT_NE(v, nullptr);
  w::DialogScript script;
  auto print = [&](UINT msg, WPARAM wp, const std::string& printer) {
    return PreviewDlgHook(v->m_hWnd, msg, wp, reinterpret_cast<LPARAM>(printer.c_str()));
  };
  EXPECT_EQ(print(kHookPrintRange, reinterpret_cast<WPARAM>("7-9"), "PDF"), 0);
  EXPECT_EQ(print(kHookPrintRange, reinterpret_cast<WPARAM>("2-"), "PDF"), 0);
  EXPECT_EQ(print(w::WM_COMMAND, 1117, "Gibt es nicht"), 0);
  EXPECT_EQ(print(w::WM_COMMAND, 1117, "PDF:" + f.folder + "/fehlt/x.pdf"), 0);
  writeFile(f.pdfFolder, "eine Datei, kein Ordner");
  EXPECT_EQ(print(w::WM_COMMAND, 1117, "PDF"), 0);
  std::vector<std::string> texts;
  for (auto& e : script.log()) texts.push_back(e.text);
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_NE(texts[0].find("keine Seite"), std::string::npos);
  EXPECT_NE(texts[1].find("ungültig"), std::string::npos);
  EXPECT_NE(texts[2].find("nicht bekannt"), std::string::npos);
  EXPECT_NE(texts[3].find("PDF-Datei kann nicht"), std::string::npos);
  EXPECT_NE(texts[4].find("PDF-Ordner"), std::string::npos);
  EXPECT_FALSE(fs::exists(f.folder + "/fehlt"));
}

TEST(EnginePrint, SavingAJobWritesItBackOrReportsTheFailure) {
  EngineFixture f;
  HostView* v = openSample(f);
  ASSERT_NE(v, nullptr);
  w::DialogScript script;
  std::string target = f.folder + "/Kopie März.kzf";
  EXPECT_EQ(PreviewDlgHook(v->m_hWnd, kHookSaveJob, 0, reinterpret_cast<LPARAM>(target.c_str())), 1);
  job::ParseResult original = job::loadJobFile(samplePath());
  job::ParseResult saved = job::loadJobFile(target);
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(job::formatJob(saved.job), job::formatJob(original.job));
  std::string bad = f.folder + "/fehlt/x.kzf";
  EXPECT_EQ(PreviewDlgHook(v->m_hWnd, kHookSaveJob, 0, reinterpret_cast<LPARAM>(bad.c_str())), 0);
  EXPECT_EQ(PreviewDlgHook(v->m_hWnd, kHookSaveJob, 0, 0), 0);
  ASSERT_EQ(script.log().size(), 2u);
  EXPECT_NE(script.log()[0].text.find("kann nicht gespeichert werden"), std::string::npos);
  // An empty preview has nothing to save.
  HostView* empty = f.main->openView("Vorschaufenster");
  EXPECT_EQ(PreviewDlgHook(empty->m_hWnd, kHookSaveJob, 0, reinterpret_cast<LPARAM>(target.c_str())), 0);
}

TEST(Kzfprint, PrintsAJobIntoAPdfWithoutAWindow) {
  char tmpl[] = "/tmp/kzfprint-XXXXXX";
  std::string folder = mkdtemp(tmpl);
  std::string out = folder + "/liste.pdf";
  auto run = [](const std::string& args) {
    int status = std::system((std::string(KZFPRINT_PATH) + " " + args + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run("'" + samplePath() + "' '" + out + "'"), 0);
  EXPECT_EQ(pdfPageCount(out), 4);
  EXPECT_EQ(run("'" + samplePath() + "' '" + folder + "/teil.pdf' 2-3"), 0);
  EXPECT_EQ(pdfPageCount(folder + "/teil.pdf"), 2);
  EXPECT_EQ(run("'" + samplePath() + "' '" + folder + "/x.pdf' 3-1"), 2);
  EXPECT_EQ(run("'" + folder + "/fehlt.kzf' '" + folder + "/y.pdf'"), 1);
  EXPECT_EQ(run(""), 2);
  EXPECT_FALSE(fs::exists(folder + "/x.pdf"));
  EXPECT_FALSE(fs::exists(folder + "/y.pdf"));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace print::engine

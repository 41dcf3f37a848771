// Printing and saving jobs: the PDF printer, page ranges, the current page, failures, kzfprint.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include <QCursor>
#include <QGuiApplication>
#include <QTimer>

#include "platform/windows/afx.h"
#include "print/engine/kz.h"
#include "print/engine/preview_ids.h"
#include "print/engine/real/engine.h"
#include "print/engine/real/output_file.h"
#include "print/engine/real/render.h"
#include "print/engine/real/test_support.h"
#include "print/jobfile/kzf.h"
#include "testing/scratch_folder.h"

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

// The names beside `path` in its folder that builds of it use ("NAME.new", "NAME.new-Xk3v9Q").
std::set<std::string> buildsBeside(const std::string& path) {
  std::set<std::string> names;
  const std::string prefix = fs::path(path).filename().string() + ".new";
  for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
    if (e.path().filename().string().rfind(prefix, 0) == 0) names.insert(e.path().filename().string());
  return names;
}

TEST(EnginePrint, TheSampleJobPrintsEveryPageInOrderToThePdfFolder) {
  EngineFixture f;
  HostView* v = openSample(f);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(PreviewDlgHook(v->m_hWnd, w::WM_COMMAND, kCmdPrintAll, reinterpret_cast<LPARAM>("PDF")), 1);
  std::string pdf = f.pdfFolder + "/mitgliederliste.pdf";
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(pdfPageCount(pdf), 4);
  // A second print does not overwrite the first.
  EXPECT_EQ(PreviewDlgHook(v->m_hWnd, w::WM_COMMAND, kCmdPrintAll, reinterpret_cast<LPARAM>("")), 1) << "default: PDF";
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
  PreviewDlgHook(v->m_hWnd, w::WM_COMMAND, kCmdLastPage, 0);
  EXPECT_EQ(PreviewDlgHook(v->m_hWnd, w::WM_COMMAND, kCmdPrintCurrent, reinterpret_cast<LPARAM>(printer2.c_str())), 1);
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
  EXPECT_EQ(print(w::WM_COMMAND, kCmdPrintAll, "Gibt es nicht"), 0);
  EXPECT_EQ(print(w::WM_COMMAND, kCmdPrintAll, "PDF:" + f.folder + "/fehlt/x.pdf"), 0);
  writeFile(f.pdfFolder, "eine Datei, kein Ordner");
  EXPECT_EQ(print(w::WM_COMMAND, kCmdPrintAll, "PDF"), 0);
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

// Output goes into a new file built beside the target (in a build folder), never through a link
// that someone placed in a shared folder, and then takes the target's name; the PDF folder is made
// for its owner only and PDFs are readable by their owner only.
TEST(EnginePrint, OutputNeverGoesThroughALinkAndPdfsAreTheOwnersOnly) {
  EngineFixture f;
  HostView* v = openSample(f);
  ASSERT_NE(v, nullptr);
  w::DialogScript script;
  auto mode = [](const std::string& p) { return static_cast<int>(fs::status(p).permissions() & fs::perms::all); };
  std::string victim = f.folder + "/opfer.txt";
  writeFile(victim, "bleibt");

  // The PDF printer: its folder is made 0700, the file 0600; a link planted under the name of the
  // build folder and one under the file's own name are both left alone.
  ASSERT_EQ(PreviewDlgHook(v->m_hWnd, w::WM_COMMAND, kCmdPrintAll, reinterpret_cast<LPARAM>("PDF")), 1);
  EXPECT_EQ(mode(f.pdfFolder), 0700);
  EXPECT_EQ(mode(f.pdfFolder + "/mitgliederliste.pdf"), 0600);
  fs::create_symlink(victim, f.pdfFolder + "/mitgliederliste (2).pdf.new");
  fs::create_symlink(f.folder + "/nirgends", f.pdfFolder + "/mitgliederliste (3).pdf");
  ASSERT_EQ(PreviewDlgHook(v->m_hWnd, w::WM_COMMAND, kCmdPrintAll, reinterpret_cast<LPARAM>("PDF")), 1);
  EXPECT_EQ(pdfPageCount(f.pdfFolder + "/mitgliederliste (2).pdf"), 4);
  EXPECT_EQ(readFile(victim), "bleibt");
  EXPECT_FALSE(fs::exists(f.folder + "/nirgends"));
  EXPECT_EQ(buildsBeside(f.pdfFolder + "/mitgliederliste (2).pdf"), std::set<std::string>{"mitgliederliste (2).pdf.new"});
  EXPECT_TRUE(fs::is_symlink(f.pdfFolder + "/mitgliederliste (2).pdf.new"));

  // A named PDF and a saved job: a link in place of the target is replaced, not followed.
  for (const std::string& target : {f.folder + "/liste.pdf", f.folder + "/kopie.kzf"}) {
    SCOPED_TRACE(target);
    fs::create_symlink(victim, target);
    fs::create_symlink(victim, target + ".new");
    std::string printer = "PDF:" + target;
    if (target.ends_with(".pdf"))
      EXPECT_EQ(PreviewDlgHook(v->m_hWnd, w::WM_COMMAND, kCmdPrintAll, reinterpret_cast<LPARAM>(printer.c_str())), 1);
    else
      EXPECT_EQ(PreviewDlgHook(v->m_hWnd, kHookSaveJob, 0, reinterpret_cast<LPARAM>(target.c_str())), 1);
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_GT(fs::file_size(target), 100u);
    EXPECT_EQ(readFile(victim), "bleibt");
    EXPECT_EQ(buildsBeside(target), std::set<std::string>{fs::path(target).filename().string() + ".new"})
        << "the build went, the link stayed";
  }
  EXPECT_EQ(mode(f.folder + "/liste.pdf"), 0600);
  EXPECT_TRUE(script.log().empty());

  // A folder in place of the target: the job is not saved, the engine says why, nothing is left.
  fs::create_directory(f.folder + "/ordner.kzf");
  EXPECT_EQ(PreviewDlgHook(v->m_hWnd, kHookSaveJob, 0, reinterpret_cast<LPARAM>((f.folder + "/ordner.kzf").c_str())), 0);
  ASSERT_EQ(script.log().size(), 1u);
  EXPECT_NE(script.log()[0].text.find("kann nicht gespeichert werden: " + f.folder + "/ordner.kzf (ein Ordner)"),
            std::string::npos)
      << script.log()[0].text;
  EXPECT_TRUE(buildsBeside(f.folder + "/ordner.kzf").empty());

  // A file that someone put at a free name while the print ran stays, and the print says why.
  OutputFile out("Die PDF-Datei kann nicht geschrieben werden");
  std::string error;
  const std::string late = f.folder + "/spaet.pdf";
  ASSERT_TRUE(out.create(late, 0600, &error) && out.write("%PDF-1.4", &error)) << error;
  writeFile(late, "kam dazwischen");
  EXPECT_FALSE(out.commit(&error));
  EXPECT_NE(error.find("kann nicht geschrieben werden: " + late + " (inzwischen von anderer Seite geändert)"),
            std::string::npos)
      << error;
  EXPECT_EQ(readFile(late), "kam dazwischen");
  EXPECT_TRUE(buildsBeside(late).empty());
}

// A print run shows the wait cursor and lets the window system's events through before its first
// page and between pages, so that the windows stay painted; the events may even close the preview
// that prints, and the run ends without touching it.
TEST(EnginePrint, ARunShowsTheWaitCursorAndLetsEventsThrough) {
  EngineFixture f;
  HostView* v = openSample(f);
  ASSERT_NE(v, nullptr);
  ensureGui();
  std::vector<Qt::CursorShape> seen;
  auto during = [&seen] {
    const QCursor* c = QGuiApplication::overrideCursor();
    seen.push_back(c ? c->shape() : Qt::ArrowCursor);
  };
  QTimer::singleShot(0, during);
  std::string out = "PDF:" + f.folder + "/liste.pdf";
  EXPECT_EQ(PreviewDlgHook(v->m_hWnd, w::WM_COMMAND, kCmdPrintAll, reinterpret_cast<LPARAM>(out.c_str())), 1);
  EXPECT_EQ(seen, std::vector<Qt::CursorShape>{Qt::WaitCursor}) << "the event came during the run";
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "and the cursor is back";

  QTimer::singleShot(0, [] { Engine::get().hostClosing(); });
  EXPECT_EQ(PreviewDlgHook(v->m_hWnd, w::WM_COMMAND, kCmdPrintAll, reinterpret_cast<LPARAM>(out.c_str())), 1);
  EXPECT_EQ(Engine::get().previews().count(), 0);
  EXPECT_EQ(pdfPageCount(f.folder + "/liste.pdf"), 4);
}

// On paper a text stands where the job puts it and is as large as its size says, from 2 to 150
// points: its width in the PDF grows with its size, and it starts at its x.
TEST(EnginePrint, PrintedTextsHaveTheirSizeAndPlace) {
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
  EngineFixture f;
  const double sizes[] = {2, 12, 72, 150};
  std::string text = "KZF 1\npage 210 297\n";
  for (int i = 0; i < 4; ++i)
    text += "text 20 " + std::to_string(30 + 70 * i) + " " + std::to_string(static_cast<int>(sizes[i])) +
            " \"Helvetica\" \"Mi\"\n";
  auto job = job::parseJob(text + "endpage\nend\n");
  ASSERT_TRUE(job.ok) << job.error;
  const std::string pdf = f.folder + "/masse.pdf";
  std::string error;
  ASSERT_TRUE(writePdf(pdf, job.job, {0}, "Maße", &error)) << error;
  FILE* p = popen(("pdftotext -q -bbox '" + pdf + "' -").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<std::pair<double, double>> words;  // x and width in points, top down
  char line[512];
  while (fgets(line, sizeof line, p)) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (std::sscanf(line, " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0, &x1, &y1) == 4)
      words.push_back({x0, x1 - x0});
  }
  pclose(p);
  ASSERT_EQ(words.size(), 4u);
  const double perPoint = words[1].second / sizes[1];
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(words[i].first, 20 / 25.4 * 72, 0.2) << sizes[i];
    EXPECT_NEAR(words[i].second / sizes[i], perPoint, perPoint * 0.01) << sizes[i];
  }
  // "Mi" in Helvetica or a stand-in of the system is about an em wide.
  EXPECT_GT(perPoint, 0.9);
  EXPECT_LT(perPoint, 1.25);
}

// No build outlives its print. One that a print killed outright left goes with the next print of
// that name; one that another print still writes stays, and so do a user's file and link at names
// that builds use. A print ended by SIGTERM, SIGINT or SIGHUP removes its build before the signal
// ends the program, also where the program has a handler of its own, which still runs (the print
// then fails); where the program ignores the signal, the print goes on and ends with its file.
TEST(EnginePrint, NoBuildOutlivesItsPrint) {
  EngineFixture f;
  HostView* v = openSample(f);
  ASSERT_NE(v, nullptr);
  const std::string target = f.folder + "/liste.pdf";
  {
    OutputFile live("Die PDF-Datei kann nicht geschrieben werden");
    std::string error;
    ASSERT_TRUE(live.create(target, 0600, &error) && live.write("wird noch geschrieben", &error)) << error;
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto* killed = new OutputFile("Die PDF-Datei kann nicht geschrieben werden");  // never destroyed
      if (!killed->create(target, 0600, &error) || !killed->write("von einem abgebrochenen Druck", &error)) ::_exit(10);
      ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_EQ(buildsBeside(target).size(), 2u) << "the live build and the killed one";
    writeFile(target + ".new-meine1", "eine Datei des Benutzers");
    fs::create_symlink(f.folder + "/nirgends", target + ".new-link00");

    std::string printer = "PDF:" + target;
    ASSERT_EQ(PreviewDlgHook(v->m_hWnd, w::WM_COMMAND, kCmdPrintAll, reinterpret_cast<LPARAM>(printer.c_str())), 1);
    EXPECT_EQ(pdfPageCount(target), 4);
    EXPECT_EQ(buildsBeside(target), (std::set<std::string>{"liste.pdf.new", "liste.pdf.new-link00", "liste.pdf.new-meine1"}));
    EXPECT_EQ(readFile(target + ".new/liste.pdf"), "wird noch geschrieben");
  }
  EXPECT_EQ(buildsBeside(target), (std::set<std::string>{"liste.pdf.new-link00", "liste.pdf.new-meine1"}));
  EXPECT_EQ(readFile(target + ".new-meine1"), "eine Datei des Benutzers");

  // Ended by a signal while it writes: a child process as the program.
  enum class Handling { Default, Own, Ignored };
  struct Case {
    int signal;
    Handling handling;
    const char* pdf;
  };
  const std::string marker = f.folder + "/eigener-handler";
  for (const Case& c : {Case{SIGTERM, Handling::Default, "/a.pdf"}, Case{SIGINT, Handling::Own, "/b.pdf"},
                        Case{SIGHUP, Handling::Ignored, "/c.pdf"}}) {
    SCOPED_TRACE(c.pdf);
    const std::string pdf = f.folder + c.pdf;
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      static std::string note;
      note = marker;
      if (c.handling == Handling::Own)
        std::signal(c.signal, [](int) { ::close(::open(note.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)); });
      if (c.handling == Handling::Ignored) std::signal(c.signal, SIG_IGN);
      OutputFile out("Die PDF-Datei kann nicht geschrieben werden");
      std::string error;
      if (!out.create(pdf, 0600, &error) || !out.write("%PDF-1.4 halb", &error)) ::_exit(10);
      ::raise(c.signal);
      ::_exit(out.commit(&error) ? 3 : 4);  // the program goes on
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    switch (c.handling) {
      case Handling::Default:
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        EXPECT_FALSE(fs::exists(pdf));
        break;
      case Handling::Own:
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << status;
        EXPECT_TRUE(fs::exists(marker));
        EXPECT_FALSE(fs::exists(pdf));
        break;
      case Handling::Ignored:
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
        EXPECT_EQ(readFile(pdf), "%PDF-1.4 halb");
        break;
    }
    EXPECT_TRUE(buildsBeside(pdf).empty());
  }
}

TEST(Kzfprint, PrintsAJobIntoAPdfWithoutAWindow) {
  test_support::ScratchFolder scratch("kzfprint");
  const std::string folder = scratch.path().string();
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
  // A failure is told once, in one German line, with no notes of the toolkit.
  for (const std::string& args : {"'" + folder + "/fehlt.kzf' '" + folder + "/y.pdf'",
                                  "'" + folder + "' '" + folder + "/y.pdf'",
                                  "'" + samplePath() + "' '" + folder + "/fehlt/y.pdf'"}) {
    FILE* p = popen((std::string(KZFPRINT_PATH) + " " + args + " 2>&1 >/dev/null").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string err;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) err += buf;
    pclose(p);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("kzfprint: Die ", 0), 0u) << err;
  }
  EXPECT_FALSE(fs::exists(folder + "/x.pdf"));
  EXPECT_FALSE(fs::exists(folder + "/y.pdf"));

  // A job beyond the bound of a whole job, 1,000,000 texts, lines and frames, is refused at once.
  {
    std::string page = "page 210 297\n";
    for (int i = 0; i < 20000; ++i) page += "line 0 0 1 1 0\n";
    std::ofstream big(folder + "/gross.kzf", std::ios::binary);
    big << "KZF 1\n";
    for (int p = 0; p < 50; ++p) big << page << "endpage\n";
    big << "page 210 297\nrect 1 1 2 2 0\nendpage\nend\n";
  }
  FILE* p = popen((std::string(KZFPRINT_PATH) + " '" + folder + "/gross.kzf' '" + folder + "/z.pdf' 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string err;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) err += buf;
  int status = pclose(p);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(err, "kzfprint: " + folder + "/gross.kzf: Die Druckjobdatei ist zu umfangreich: 1.000.001 Texte, Linien und Rahmen, "
                 "erlaubt sind h\xC3\xB6" "chstens 1.000.000.\n");
  EXPECT_FALSE(fs::exists(folder + "/z.pdf"));
}

}  // namespace
}  // namespace print::engine

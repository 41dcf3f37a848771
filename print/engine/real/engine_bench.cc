// qor30kzq_bench [PAGES]: opens a generated job of PAGES pages (500 by default) in a preview of a
// stand-in host and shows its first page, then pages through it; prints the times. Targets: open
// and first page under 300 ms, each page turn (command and repaint) within one frame (16 ms).
// Then the heaviest pages a job may hold (the text bound of the job format) are drawn at 100 %,
// 400 % and 1600 % and printed to PDF, and a hostile job (one page of 15,000 texts of 4,000
// characters at 500 points) is offered: it must be refused. Target: any page well under a second,
// peak memory printed. Last, whole jobs: 223 pages of 20,000 lines (64 MB, 4,460,000 items) must be
// refused at once; 50 such pages, the most items a job may hold, open within 200 MB.
#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QImage>
#include <QPainter>

#include "platform/door/io.h"
#include "platform/door/open.h"
#include "platform/door/own_folder.h"
#include "print/engine/real/engine.h"
#include "print/engine/real/test_support.h"
#include "testing/measure.h"

using namespace print::engine;
using namespace print::engine::testing;

namespace {

namespace door = platform::door;

// A new file `path` that the benchmark writes piece by piece; false when it cannot be made.
bool newFile(const std::string& path, door::Opened& out) {
  if (door::createFileAt(AT_FDCWD, path, 0600, out) == door::Why::None) return true;
  std::fprintf(stderr, "%s %s\n", path.c_str(), door::reasonText(door::lastWhy(), door::lastErrno()).c_str());
  return false;
}

bool put(const door::Opened& file, const std::string& text) { return door::writeAll(file.fd.get(), text.data(), text.size()); }

std::string bigJob(int pages) {
  std::string s = "KZF 1\n";
  for (int p = 1; p <= pages; ++p) {
    s += "page 210 297\n";
    s += "text 20 20 16 \"Helvetica\" \"Mitgliederliste – Seite " + std::to_string(p) + "\"\n";
    s += "line 20 24 190 24 0.5\n";
    for (int r = 0; r < 40; ++r) {
      int y = 32 + r * 6;
      s += "text 20 " + std::to_string(y) + " 9 \"Helvetica\" \"Müller-Lüdenscheidt, Jürgen " + std::to_string(p * 100 + r) +
           "\"\n";
      s += "text 120 " + std::to_string(y) + " 9 \"Helvetica\" \"Hauptstraße " + std::to_string(r + 1) + "\"\n";
    }
    s += "rect 15 15 180 267 0.3\nendpage\n";
  }
  for (int p = 1; p <= pages; p += 50)
    s += "section \"Teil " + std::to_string(p / 50 + 1) + "\" " + std::to_string(p) + " " +
         std::to_string(std::min(p + 49, pages)) + "\n";
  return s + "end\n";
}

long peakMiB() { return bench::peakKiB() / 1024; }

// Texts first to first + count - 1 of `total`, spread down the page or all on one spot.
std::string heavyText(int count, const char* size, int chars, bool spread, int first = 0, int total = 0) {
  if (total == 0) total = count;
  std::string s;
  for (int i = first; i < first + count; ++i)
    s += "text 5 " + std::to_string(spread ? 10 + (i * 280) / std::max(total, 1) : 150) + " " + size +
         " \"Helvetica\" \"" + std::string(static_cast<std::size_t>(chars), 'W') + "\"\n";
  return s;
}

// The heaviest pages the job format allows, one kind per page.
std::string heavyJob() {
  std::string s = "KZF 1\n";
  auto page = [&](const std::string& items) { s += "page 210 297\n" + items + "endpage\n"; };
  page(heavyText(25, "20", 4000, true));  // 100,000 characters at 20 points
  page(heavyText(16, "500", 10, false));  // 160 characters at 500 points, all on one spot
  page(heavyText(20, "72", 385, true));   // 7,700 characters at 72 points
  std::string lines, rects;
  for (int i = 0; i < 20000; ++i) {
    lines += "line " + std::to_string(i % 210) + " 0 " + std::to_string(210 - i % 210) + " 297 0.1\n";
    rects += "rect " + std::to_string(i % 100) + " " + std::to_string(i % 140) + " 100 150 0.1\n";
  }
  page(lines);  // 20,000 lines across the page
  page(rects);  // 20,000 frames
  return s + "end\n";
}

// A job file of `pages` pages of 20,000 short lines each, the most items a page may hold; written
// page by page, so that the benchmark's own memory stays small.
bool writeLineJob(const std::string& path, int pages) {
  door::Opened out;
  if (!newFile(path, out) || !put(out, "KZF 1\n")) return false;
  for (int p = 0; p < pages; ++p) {
    std::string s = "page 210 297\n";
    for (int i = 0; i < 20000; ++i)
      s += "line " + std::to_string(i % 10) + " " + std::to_string(i / 10 % 10) + " " + std::to_string(9 - i % 10) + " 5 0\n";
    if (!put(out, s + "endpage\n")) return false;
  }
  return put(out, "end\n");
}

void paint(HostView* v, QImage& img) {
  QPainter p(&img);
  v->control()->SendMessage(w::WM_PRINTCLIENT, reinterpret_cast<WPARAM>(&p), 0);
}

// The job of `pages` pages in the fixture's folder; its path.
std::string writeBigJob(EngineFixture& f, int pages) {
  std::string path = f.folder + "/gross.kzf";
  writeFile(path, bigJob(pages));
  std::printf("Auftrag: %d Seiten, %.1f MiB\n", pages, std::filesystem::file_size(path) / 1048576.0);
  return path;
}

// A running host has drawn its windows' texts already: the font database is loaded.
void loadFonts(QImage& img) {
  bench::Stopwatch w0;
  QPainter p(&img);
  p.drawText(10, 10, QStringLiteral("Kessbor Druckvorschau"));
  std::printf("Start der Schriften (einmal je Prozess, bevor das Programm sein Fenster zeigt): %.1f ms\n", w0.milliseconds());
}

// Opens the job at `path` in a preview and shows its first page; null when no preview opened.
HostView* openAndShow(EngineFixture& f, const std::string& path, QImage& img) {
  bench::Stopwatch t0;
  KZLoadJobFile(path.c_str(), f.main->m_hWnd, 0);
  platform::windows::PumpMessages();
  if (f.main->views.empty()) {
    std::fprintf(stderr, "keine Vorschau geöffnet: %s\n", Engine::get().lastError().c_str());
    return nullptr;
  }
  HostView* v = f.main->views.back().get();
  paint(v, img);
  double openMs = t0.milliseconds();
  std::printf("Öffnen und erste Seite zeigen: %.1f ms (Ziel < 300 ms), gemeldet %s\n", openMs, v->lastPage().c_str());
  return v;
}

// Pages forward through up to 200 pages, then jumps to the middle, each with its repaint.
void turnPages(HostView* v, int pages, QImage& img) {
  double worst = 0, total = 0;
  int worstAt = 0;
  int turns = std::min(pages - 1, 200);
  for (int i = 0; i < turns; ++i) {
    bench::Stopwatch a;
    PreviewDlgHook(v->m_hWnd, platform::windows::WM_COMMAND, kCmdNextPage, 0);
    paint(v, img);
    double d = a.milliseconds();
    if (d > worst) worstAt = i + 2;
    worst = std::max(worst, d);
    total += d;
  }
  std::printf("Umblättern mit Neuzeichnen in ein Bild (Druckmodul und Zeichnen; auf dem Bildschirm: qorctl32_xbench): "
              "%.2f ms im Mittel, %.2f ms höchstens (Seite %d) bei %d Blättern (Ziel < 16 ms)\n",
              turns ? total / turns : 0.0, worst, worstAt, turns);
  bench::Stopwatch a;
  PreviewDlgHook(v->m_hWnd, platform::windows::WM_COMMAND, kCmdGotoPage, pages / 2);
  paint(v, img);
  std::printf("Sprung auf Seite %d mit Neuzeichnen: %.2f ms\n", pages / 2, a.milliseconds());
}

// Opens the heaviest pages in a preview of their own; null when it was refused.
HostView* openHeavyJob(EngineFixture& f) {
  HostView* before = f.main->views.back().get();
  std::string heavy = f.folder + "/schwer.kzf";
  writeFile(heavy, heavyJob());
  KZLoadJobFile(heavy.c_str(), f.main->m_hWnd, 0);
  platform::windows::PumpMessages();
  HostView* hv = f.main->views.back().get();
  if (hv == before) {
    std::fprintf(stderr, "schwerer Auftrag abgewiesen: %s\n", Engine::get().lastError().c_str());
    return nullptr;
  }
  return hv;
}

// Each of the heaviest pages drawn at 100, 400 and 1600 %.
void drawHeavyPages(HostView* hv, QImage& img) {
  const char* kinds[] = {"100.000 Zeichen in 20 pt", "160 Zeichen in 500 pt an einer Stelle",
                         "7.700 Zeichen in 72 pt", "20.000 Linien", "20.000 Rahmen"};
  for (int pg = 1; pg <= 5; ++pg) {
    PreviewDlgHook(hv->m_hWnd, platform::windows::WM_COMMAND, kCmdGotoPage, pg);
    for (int zoom : {100, 400, 1600}) {
      KZSetZoom(hv->handle, 0, static_cast<KzArg>(zoom), 0, 0);
      bench::Stopwatch b;
      paint(hv, img);
      std::printf("schwerste Seite %d (%s) bei %d %%: Neuzeichnen %.1f ms\n", pg, kinds[pg - 1], zoom, b.milliseconds());
    }
  }
}

// The heaviest pages printed to a PDF file.
void printHeavyPages(EngineFixture& f, HostView* hv) {
  std::string pdf = f.folder + "/schwer.pdf";
  std::string printer = "PDF:" + pdf;
  bench::Stopwatch c;
  bool printed =
      PreviewDlgHook(hv->m_hWnd, platform::windows::WM_COMMAND, kCmdPrintAll, reinterpret_cast<LPARAM>(printer.c_str())) != 0;
  std::printf("schwerste Seiten als PDF: %s in %.0f ms, %.1f MiB; höchster Speicher bisher %ld MiB\n", printed ? "gedruckt" : "FEHLGESCHLAGEN",
              c.milliseconds(), printed ? std::filesystem::file_size(pdf) / 1048576.0 : 0.0, peakMiB());
}

// The hostile job offered without a window; false when it could not be written.
bool offerHostileJob(EngineFixture& f) {
  std::string hostile = f.folder + "/feindlich.kzf";
  {
    door::Opened out;
    bool written = newFile(hostile, out) && put(out, "KZF 1\npage 210 297\n");
    for (int i = 0; written && i < 15000; i += 500) written = put(out, heavyText(500, "500", 4000, true, i, 15000));
    if (!written || !put(out, "endpage\nend\n")) return false;
  }
  bench::Stopwatch d;
  std::size_t before = f.main->views.size();
  KZLoadJobFile(hostile.c_str(), 0, 0);
  platform::windows::PumpMessages();
  std::printf("feindlicher Auftrag (15.000 Texte aus 4.000 Zeichen in 500 pt, %.1f MiB): %s in %.0f ms: %s\n",
              std::filesystem::file_size(hostile) / 1048576.0, f.main->views.size() == before ? "abgewiesen" : "GEÖFFNET",
              d.milliseconds(), Engine::get().lastError().c_str());
  std::printf("höchster Speicher bisher: %ld MiB\n", peakMiB());
  return true;
}

// A whole job of `linePages` pages of 20,000 lines, in a folder of its own that is removed with
// what it holds afterwards: opened and shown, and saved again; false when it could not be written.
// A job beyond the bound is offered without a window, as the hostile one: its refusal is told
// here, in its line, and not in a message box as well.
bool openWholeJob(EngineFixture& f, int linePages, QImage& img) {
  door::OwnFolder own;
  if (own.make(f.folder, "ganz") != door::Why::None) return false;
  std::string whole = own.path() + "/ganz" + std::to_string(linePages) + ".kzf";
  if (!writeLineJob(whole, linePages)) return false;
  bench::Stopwatch e;
  std::size_t before = f.main->views.size();
  KZLoadJobFile(whole.c_str(), linePages > 50 ? 0 : f.main->m_hWnd, 0);
  platform::windows::PumpMessages();
  bool opened = f.main->views.size() != before;
  if (opened) paint(f.main->views.back().get(), img);
  double wholeMs = e.milliseconds();
  std::printf("%d Seiten aus 20.000 Linien (%.1f MiB): %s in %.0f ms, höchster Speicher bisher %ld MiB%s%s\n", linePages,
              std::filesystem::file_size(whole) / 1048576.0, opened ? "geöffnet und gezeigt" : "abgewiesen", wholeMs,
              peakMiB(), opened ? "" : ": ", opened ? "" : Engine::get().lastError().c_str());
  if (opened) {
    std::string copy = own.path() + "/kopie.kzf";
    bench::Stopwatch g;
    bool saved = PreviewDlgHook(f.main->views.back()->m_hWnd, kHookSaveJob, 0, reinterpret_cast<LPARAM>(copy.c_str())) != 0;
    std::printf("  wieder gespeichert: %s in %.0f ms, höchster Speicher bisher %ld MiB\n", saved ? "erledigt" : "FEHLGESCHLAGEN", g.milliseconds(),
                peakMiB());
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  long count = bench::countArgument(argc, argv, 500, 1, 99999,
                                    "Aufruf: qor30kzq_bench [SEITEN]\n  SEITEN: 1 bis 99999 (Vorgabe 500)\n");
  if (count < 0) return 2;
  int pages = static_cast<int>(count);
  EngineFixture f;
  std::string path = writeBigJob(f, pages);
  QImage img(800, 576, QImage::Format_RGB32);
  loadFonts(img);

  HostView* v = openAndShow(f, path, img);
  if (!v) return 1;
  turnPages(v, pages, img);

  HostView* hv = openHeavyJob(f);
  if (!hv) return 1;
  drawHeavyPages(hv, img);
  printHeavyPages(f, hv);
  if (!offerHostileJob(f)) return 1;

  // The whole job: 223 pages of 20,000 lines each (64 MB) lie beyond the bound of 1,000,000 items
  // and must be refused at once; 50 such pages, 1,000,000 items, are the most a job may hold.
  for (int linePages : {223, 50})
    if (!openWholeJob(f, linePages, img)) return 1;
  return 0;
}

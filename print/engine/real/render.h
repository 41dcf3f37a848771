// Page drawing and printing of print jobs: one drawing code for the screen and for paper or PDF.
//
// drawPage paints one page of a job into a target rectangle of any QPainter (a preview control's
// widget, an image, a PDF writer, a printer), scaled so that the page fills the rectangle's width.
// printPages sends a list of pages to a paged device (QPdfWriter or QPrinter), each page in its own
// size, with a step before each page for the caller. ensureGui makes sure a Qt GUI application exists (fonts need one); it creates an offscreen
// one when the program has none, as kzfprint and the tests do.
//
//   QImage img(794, 1123, QImage::Format_RGB32);
//   QPainter p(&img);
//   print::engine::drawPage(p, job.pages[0], QRectF(0, 0, 794, 1123));
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QPainter>
#include <QPagedPaintDevice>
#include <QRectF>

#include "print/jobfile/kzf.h"

namespace print::engine {

void ensureGui();

// Pixels of a page side of `mm` millimetres at `percent` zoom on the screen (96 pixels per inch).
double screenPixels(double mm, int percent);

void drawPage(QPainter& painter, const job::Page& page, const QRectF& target);

// Called before each page of a print run (the caller lets events through there).
using PageStep = std::function<void()>;

// Prints `pages` (0-based indexes into job.pages) on `device`; false with `error` set in German
// when the device refuses.
bool printPages(QPagedPaintDevice& device, const job::Job& job, const std::vector<int>& pages,
                std::string* error, const PageStep& step = {});

// Writes `pages` as a PDF file at `path`, mode 0600, through an OutputFile (never through a link;
// replaced atomically: a failure leaves an existing file).
bool writePdf(const std::string& path, const job::Job& job, const std::vector<int>& pages,
              const std::string& title, std::string* error, const PageStep& step = {});

}  // namespace print::engine

#include "print/engine/real/render.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <variant>

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPen>

namespace print::engine {

namespace {

// Drawing works in hundredths of a millimetre, so that font pixel sizes (whole numbers) stay fine.
constexpr double kUnitsPerMm = 100.0;

int units(double mm) { return static_cast<int>(mm * kUnitsPerMm + 0.5); }

void drawItems(QPainter& p, const job::Page& page) {
  for (const job::Item& item : page.items) {
    if (auto* t = std::get_if<job::TextItem>(&item)) {
      QFont font(QString::fromStdString(t->font));
      font.setPixelSize(std::max(1, units(t->size * 25.4 / 72.0)));
      p.setFont(font);
      p.setPen(Qt::black);
      p.drawText(QPointF(t->x * kUnitsPerMm, t->y * kUnitsPerMm), QString::fromStdString(t->text));
    } else if (auto* l = std::get_if<job::LineItem>(&item)) {
      p.setPen(QPen(Qt::black, l->pen * kUnitsPerMm));
      p.drawLine(QPointF(l->x1 * kUnitsPerMm, l->y1 * kUnitsPerMm), QPointF(l->x2 * kUnitsPerMm, l->y2 * kUnitsPerMm));
    } else if (auto* r = std::get_if<job::RectItem>(&item)) {
      p.setPen(QPen(Qt::black, r->pen * kUnitsPerMm));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(r->x * kUnitsPerMm, r->y * kUnitsPerMm, r->width * kUnitsPerMm, r->height * kUnitsPerMm));
    }
  }
}

}  // namespace

void ensureGui() {
  if (QCoreApplication::instance()) return;
  // Our own application never shows a window: it only needs fonts and the PDF writer.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "qor30kzq";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);  // lives as long as the process
}

double screenPixels(double mm, int percent) { return mm / 25.4 * 96.0 * percent / 100.0; }

void drawPage(QPainter& painter, const job::Page& page, const QRectF& target) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.fillRect(target, Qt::white);
  painter.setClipRect(target, Qt::IntersectClip);
  double scale = target.width() / (page.width * kUnitsPerMm);
  painter.translate(target.topLeft());
  painter.scale(scale, scale);
  drawItems(painter, page);
  painter.restore();
}

bool printPages(QPagedPaintDevice& device, const job::Job& job, const std::vector<int>& pages,
                std::string* error) {
  if (pages.empty()) {
    if (error) *error = "Es ist keine Seite zu drucken.";
    return false;
  }
  auto layoutFor = [&](int index) {
    const job::Page& pg = job.pages[static_cast<std::size_t>(index)];
    QPageSize size(QSizeF(pg.width, pg.height), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
  };
  device.setPageLayout(layoutFor(pages.front()));
  QPainter painter;
  if (!painter.begin(&device)) {
    if (error) *error = "Der Drucker kann nicht geöffnet werden.";
    return false;
  }
  for (std::size_t k = 0; k < pages.size(); ++k) {
    if (k > 0) {
      device.setPageLayout(layoutFor(pages[k]));
      if (!device.newPage()) {
        painter.end();
        if (error) *error = "Der Drucker hat eine neue Seite verweigert.";
        return false;
      }
    }
    const job::Page& pg = job.pages[static_cast<std::size_t>(pages[k])];
    QRectF target = device.pageLayout().fullRectPixels(device.logicalDpiX());
    target.moveTo(0, 0);
    // Keep the page's proportions even where the device rounds its size.
    target.setHeight(target.width() * pg.height / pg.width);
    drawPage(painter, pg, target);
  }
  if (!painter.end()) {
    if (error) *error = "Der Druck konnte nicht abgeschlossen werden.";
    return false;
  }
  return true;
}

bool writePdf(const std::string& path, const job::Job& job, const std::vector<int>& pages,
              const std::string& title, std::string* error) {
  ensureGui();
  namespace fs = std::filesystem;
  fs::path target(path);
  fs::path temp = target;
  temp += ".part";
  {
    QPdfWriter writer(QString::fromStdString(temp.string()));
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("Kessbor"));
    writer.setTitle(QString::fromStdString(title));
    if (!printPages(writer, job, pages, error)) {
      std::error_code ec;
      fs::remove(temp, ec);
      if (error && error->rfind("Der Drucker kann", 0) == 0)
        *error = "Die PDF-Datei kann nicht geschrieben werden: " + path;
      return false;
    }
  }
  std::error_code ec;
  if (fs::file_size(temp, ec) == 0 || ec) {
    fs::remove(temp, ec);
    if (error) *error = "Die PDF-Datei kann nicht geschrieben werden: " + path;
    return false;
  }
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    if (error) *error = "Die PDF-Datei kann nicht geschrieben werden: " + path;
    return false;
  }
  return true;
}

}  // namespace print::engine

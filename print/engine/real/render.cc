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

#include "platform/windows/qt/qt_start.h"
#include "print/engine/real/output_file.h"

namespace print::engine {

namespace {

// Drawing works in hundredths of a millimetre, so that font pixel sizes (whole numbers) stay fine.
constexpr double kUnitsPerMm = 100.0;

int units(double mm) { return static_cast<int>(mm * kUnitsPerMm + 0.5); }

// An item's extent grows by this much around what it covers, so that pens, accents and descenders
// are never cut by the test below.
constexpr double kSlack = 0.2;  // of an em, or of a pen

// No glyph of a text is taken to advance less than this part of an em: a text is drawn only up to
// the character that could still start inside the visible part of the page.
constexpr double kMinAdvance = 0.1;
// ... and none more than this (wide symbols); the widest a text can be is its characters times it.
constexpr double kMaxAdvance = 2.0;

double emUnits(double points) { return points * 25.4 / 72.0 * kUnitsPerMm; }

// The text's characters that can reach into the visible part: those before `room` units.
QString visiblePart(const std::string& utf8, double em, double room) {
  QString text = QString::fromStdString(utf8);
  if (room <= 0) return QString();
  double fit = room / (em * kMinAdvance) + 1;
  if (fit >= text.size()) return text;
  qsizetype keep = static_cast<qsizetype>(fit);
  if (keep > 0 && text.at(keep - 1).isHighSurrogate()) --keep;
  return text.left(keep);
}

// Where a page is drawn: the screen (a preview, an image) or paper (a PDF file, a printer).
enum class Surface { Screen, Paper };

// On paper a text is set in a font of this many pixels and scaled to its size: with the font's
// own advances, unhinted (hinting fits glyphs to screen pixels), Qt keeps the glyphs it has
// measured, where at the full size it measures every glyph of every text again (a job of a
// million texts printed three times slower).
constexpr int kPaperFontPixels = 48;

// Draws the items of a page in page units (hundredths of a millimetre); `visible` is the part of
// the page that can show. Items wholly outside it are skipped, and a text is cut after the last
// character that could start inside it, so that the work per page follows what is seen.
void drawItems(QPainter& p, const job::Page& page, const QRectF& visible, Surface surface) {
  const QTransform pageTransform = p.worldTransform();
  for (const job::Item& item : page.items) {
    if (auto* t = std::get_if<job::TextItem>(&item)) {
      double em = emUnits(t->size);
      double x = t->x * kUnitsPerMm, y = t->y * kUnitsPerMm;
      double widest = static_cast<double>(job::characterCount(t->text)) * em * kMaxAdvance;
      QRectF extent(x - kSlack * em, y - (1 + kSlack) * em, widest + 2 * kSlack * em, (1.5 + kSlack) * em);
      if (!extent.intersects(visible)) continue;
      QString shown = visiblePart(t->text, em, visible.right() - x);
      if (shown.isEmpty()) continue;
      QFont font(QString::fromStdString(t->font));
      p.setPen(Qt::black);
      if (surface == Surface::Paper) {
        font.setPixelSize(kPaperFontPixels);
        font.setHintingPreference(QFont::PreferNoHinting);
        p.setFont(font);
        double scale = t->size * 25.4 / 72.0 * kUnitsPerMm / kPaperFontPixels;
        p.setWorldTransform(QTransform(scale, 0, 0, scale, x, y) * pageTransform);
        p.drawText(QPointF(0, 0), shown);
        p.setWorldTransform(pageTransform);
        continue;
      }
      font.setPixelSize(std::max(1, units(t->size * 25.4 / 72.0)));
      p.setFont(font);
      p.drawText(QPointF(x, y), shown);
    } else if (auto* l = std::get_if<job::LineItem>(&item)) {
      double pen = std::max(l->pen * kUnitsPerMm, 1.0);
      QRectF extent = QRectF(QPointF(l->x1, l->y1) * kUnitsPerMm, QPointF(l->x2, l->y2) * kUnitsPerMm).normalized();
      if (!extent.adjusted(-pen, -pen, pen, pen).intersects(visible)) continue;
      p.setPen(QPen(Qt::black, l->pen * kUnitsPerMm));
      p.drawLine(QPointF(l->x1 * kUnitsPerMm, l->y1 * kUnitsPerMm), QPointF(l->x2 * kUnitsPerMm, l->y2 * kUnitsPerMm));
    } else if (auto* r = std::get_if<job::RectItem>(&item)) {
      double pen = std::max(r->pen * kUnitsPerMm, 1.0);
      QRectF box(r->x * kUnitsPerMm, r->y * kUnitsPerMm, r->width * kUnitsPerMm, r->height * kUnitsPerMm);
      if (!box.adjusted(-pen, -pen, pen, pen).intersects(visible)) continue;
      // A frame around the whole visible part draws nothing there: only its edges can show.
      if (box.adjusted(pen, pen, -pen, -pen).contains(visible)) continue;
      p.setPen(QPen(Qt::black, r->pen * kUnitsPerMm));
      p.setBrush(Qt::NoBrush);
      p.drawRect(box);
    }
  }
}

void drawPageOn(QPainter& painter, const job::Page& page, const QRectF& target, Surface surface) {
  // What can show: the target within the device (and within a clip the caller set).
  QRectF shown = target & QRectF(painter.window());
  if (painter.hasClipping()) shown &= painter.clipBoundingRect();
  if (shown.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.fillRect(shown, Qt::white);
  painter.setClipRect(shown, Qt::IntersectClip);
  double scale = target.width() / (page.width * kUnitsPerMm);
  painter.translate(target.topLeft());
  painter.scale(scale, scale);
  QRectF visible((shown.left() - target.left()) / scale, (shown.top() - target.top()) / scale, shown.width() / scale,
                 shown.height() / scale);
  drawItems(painter, page, visible, surface);
  painter.restore();
}

}  // namespace

void drawPage(QPainter& painter, const job::Page& page, const QRectF& target) {
  drawPageOn(painter, page, target, Surface::Screen);
}

void ensureGui() {
  if (QCoreApplication::instance()) return;
  // A program without a desktop of its own (kzfprint) reports its own errors: Qt's start-up notes
  // about the environment (a missing runtime folder, say) are no business of its user.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  });
  // Our own application never shows a window: it only needs fonts and the PDF writer.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "qor30kzq";
  static char* argv[] = {name, nullptr};
  platform::windows::qt::QtStart start;  // a platform that cannot start: one German line, exit 1
  new QGuiApplication(argc, argv);  // lives as long as the process
}

double screenPixels(double mm, int percent) { return mm / 25.4 * 96.0 * percent / 100.0; }

bool printPages(QPagedPaintDevice& device, const job::Job& job, const std::vector<int>& pages,
                std::string* error, const PageStep& step) {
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
    if (step) step();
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
    drawPageOn(painter, pg, target, Surface::Paper);
  }
  if (!painter.end()) {
    if (error) *error = "Der Druck konnte nicht abgeschlossen werden.";
    return false;
  }
  return true;
}

bool writePdf(const std::string& path, const job::Job& job, const std::vector<int>& pages,
              const std::string& title, std::string* error, const PageStep& step) {
  ensureGui();
  // Member lists: readable by their owner only.
  OutputFile out("Die PDF-Datei kann nicht geschrieben werden");
  if (!out.create(path, 0600, error)) return false;
  {
    QFile file;
    if (!file.open(out.fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
      if (error) *error = "Die PDF-Datei kann nicht geschrieben werden: " + job::readableName(path);
      return false;
    }
    QPdfWriter writer(&file);
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("Kessbor"));
    writer.setTitle(QString::fromStdString(title));
    if (!printPages(writer, job, pages, error, step)) {
      if (error && error->rfind("Der Drucker kann", 0) == 0)
        *error = "Die PDF-Datei kann nicht geschrieben werden: " + job::readableName(path);
      return false;
    }
  }
  return out.commit(error);
}

}  // namespace print::engine

// kzres_images OUTDIR: assembles the engine's resource library in OUTDIR: draws its images (tool
// icons 32 x 32, toolbar bitmaps 20 x 20) as PNG files into OUTDIR/icons and OUTDIR/toolbar, and
// writes OUTDIR/kzres.krc, the script of this folder with the numbers of the preview's names
// (print/engine/preview_ids.h) put in and a line for each toolbar bitmap.
//
// Each image is a few plain shapes, so the library needs no binary files in the source tree. The
// toolbar needs a picture for each of its buttons (print/engine/preview_toolbar.h): a button
// without one, or a picture without a button, stops the build.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "platform/door/io.h"
#include "platform/door/replace.h"
#include "platform/windows/qt/qt_start.h"
#include "print/engine/preview_ids.h"
#include "print/engine/preview_toolbar.h"
#include "print/resources/resource_script.h"

namespace {

namespace door = platform::door;
using namespace print::engine::ids;

using Draw = std::function<void(QPainter&)>;

bool save(const QString& path, int size, const Draw& draw) {
  QImage img(size, size, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  draw(p);
  p.end();
  if (!img.save(path, "PNG")) {
    std::fprintf(stderr, "kzres_images: %s kann nicht geschrieben werden\n", path.toLocal8Bit().constData());
    return false;
  }
  return true;
}

void page(QPainter& p, QRectF r) {
  p.setPen(QPen(QColor(60, 60, 60), 1));
  p.setBrush(Qt::white);
  p.drawRect(r);
  p.setPen(QPen(QColor(120, 120, 120), 1));
  for (double y = r.top() + 4; y < r.bottom() - 2; y += 3) p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
}

void arrow(QPainter& p, bool left, bool bar, bool twice) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(30, 80, 160));
  auto tri = [&](double x) {
    QPolygonF t;
    if (left)
      t << QPointF(x, 10) << QPointF(x + 6, 4) << QPointF(x + 6, 16);
    else
      t << QPointF(x + 6, 10) << QPointF(x, 4) << QPointF(x, 16);
    p.drawPolygon(t);
  };
  double x = twice ? 4 : 7;
  tri(x);
  if (twice) tri(x + 6);
  if (bar) p.drawRect(left ? QRectF(2, 4, 2, 12) : QRectF(16, 4, 2, 12));
}

void magnifier(QPainter& p, bool plus) {
  p.setPen(QPen(QColor(40, 40, 40), 2));
  p.setBrush(QColor(220, 235, 250));
  p.drawEllipse(QRectF(2, 2, 11, 11));
  p.drawLine(QPointF(12, 12), QPointF(18, 18));
  p.setPen(QPen(QColor(40, 40, 40), 1.5));
  p.drawLine(QPointF(5, 7.5), QPointF(10, 7.5));
  if (plus) p.drawLine(QPointF(7.5, 5), QPointF(7.5, 10));
}

void printer(QPainter& p, QColor mark) {
  p.setPen(QPen(QColor(50, 50, 50), 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(5, 2, 10, 7));
  p.setBrush(QColor(170, 170, 170));
  p.drawRect(QRectF(2, 8, 16, 7));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(5, 13, 10, 5));
  p.setPen(Qt::NoPen);
  p.setBrush(mark);
  p.drawEllipse(QRectF(14.5, 9.5, 2.5, 2.5));
}

// The pictures of the toolbar buttons, by command.
std::map<UINT, Draw> toolbarPictures() {
  std::map<UINT, Draw> m;
  m[kCmdOpenJob] = [](QPainter& p) {  // open: a folder
    p.setPen(QPen(QColor(120, 90, 20), 1));
    p.setBrush(QColor(240, 200, 80));
    p.drawRect(QRectF(2, 6, 16, 11));
    p.drawRect(QRectF(2, 4, 7, 3));
  };
  m[kCmdSaveJob] = [](QPainter& p) {  // save: a disk
    p.setPen(QPen(QColor(20, 40, 90), 1));
    p.setBrush(QColor(60, 100, 180));
    p.drawRect(QRectF(2, 2, 16, 16));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5, 2, 10, 6));
    p.drawRect(QRectF(5, 11, 10, 7));
  };
  m[kCmdZoomOut] = [](QPainter& p) { magnifier(p, false); };
  m[kCmdZoomIn] = [](QPainter& p) { magnifier(p, true); };
  m[kCmdZoomChosen] = [](QPainter& p) { page(p, QRectF(4, 2, 12, 16)); };
  m[kCmdFirstPage] = [](QPainter& p) { arrow(p, true, true, false); };
  m[kCmdPreviousPage] = [](QPainter& p) { arrow(p, true, false, false); };
  m[kCmdNextPage] = [](QPainter& p) { arrow(p, false, false, false); };
  m[kCmdLastPage] = [](QPainter& p) { arrow(p, false, true, false); };
  m[kCmdGotoPage] = [](QPainter& p) {  // go to page: a page with an arrow
    page(p, QRectF(2, 2, 11, 16));
    arrow(p, false, false, false);
  };
  m[kCmdPrintCurrent] = [](QPainter& p) { printer(p, QColor(230, 160, 0)); };
  m[kCmdPrintAll] = [](QPainter& p) { printer(p, QColor(0, 170, 0)); };
  m[kCmdPrint] = [](QPainter& p) { printer(p, QColor(30, 80, 160)); };
  m[kCmdRedraw] = [](QPainter& p) {  // redraw: a circle arrow
    p.setPen(QPen(QColor(0, 120, 0), 2));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(3, 3, 14, 14), 30 * 16, 300 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 120, 0));
    p.drawPolygon(QPolygonF() << QPointF(14, 2) << QPointF(19, 6) << QPointF(13, 8));
  };
  m[kCmdViewMode1] = [](QPainter& p) { page(p, QRectF(5, 2, 10, 16)); };
  m[kCmdViewMode2] = [](QPainter& p) {
    page(p, QRectF(1, 3, 8, 14));
    page(p, QRectF(11, 3, 8, 14));
  };
  m[kCmdReloadJob] = [](QPainter& p) {  // reload: page and arrow
    page(p, QRectF(2, 2, 11, 16));
    p.setPen(QPen(QColor(0, 120, 0), 2));
    p.drawArc(QRectF(9, 8, 9, 9), 0, 270 * 16);
  };
  m[kCmdCommandDialog] = [](QPainter& p) {  // commands: a list
    p.setPen(QPen(QColor(40, 40, 40), 2));
    for (int y = 5; y <= 15; y += 5) {
      p.drawPoint(QPointF(4, y));
      p.drawLine(QPointF(8, y), QPointF(17, y));
    }
  };
  return m;
}

// A tool icon: a coloured tile with the tool's first letter.
Draw toolIcon(int id, QChar letter) {
  return [id, letter](QPainter& p) {
    QColor c = QColor::fromHsv((id * 47) % 360, 150, 200);
    p.setPen(QPen(c.darker(150), 1.5));
    p.setBrush(c);
    p.drawRoundedRect(QRectF(2, 2, 28, 28), 5, 5);
    QFont f;
    f.setPixelSize(18);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(2, 2, 28, 28), Qt::AlignCenter, QString(letter));
  };
}

// Draws a bitmap for each button of the preview toolbar, in the toolbar's order, and appends its
// line to `lines`; false when a button has no picture, a picture no button, or a file fails.
bool drawToolbar(const QDir& out, std::string& lines) {
  std::map<UINT, Draw> pictures = toolbarPictures();
  std::set<UINT> drawn;
  bool ok = true;
  for (const print::engine::ToolButton& b : print::engine::kPreviewToolbar) {
    if (b.command == 0 || !drawn.insert(b.command).second) continue;
    auto it = pictures.find(b.command);
    if (it == pictures.end()) {
      std::fprintf(stderr, "kzres_images: kein Bild für den Knopf %u der Werkzeugleiste\n", b.command);
      ok = false;
      continue;
    }
    std::string file = "toolbar/" + std::to_string(b.command) + ".png";
    ok = save(out.filePath(QString::fromStdString(file)), 20, it->second) && ok;
    lines += "bitmap " + std::to_string(b.command) + " \"" + file + "\"\n";
  }
  for (const auto& picture : pictures) {
    if (drawn.count(picture.first)) continue;
    std::fprintf(stderr, "kzres_images: Bild %u ohne Knopf der Werkzeugleiste\n", picture.first);
    ok = false;
  }
  return ok;
}

// The icons of the panel's tools and of the programs' windows.
bool drawIcons(const QDir& out) {
  const std::map<int, const char*> tools = {
      {1001, "F"}, {1002, "D"}, {1003, "F"}, {1015, "S"}, {1016, "S"}, {1037, "R"}, {1273, "K"},
      {1274, "F"}, {1341, "E"}, {1451, "S"}, {1709, "P"}, {1716, "S"}, {1717, "W"}, {1732, "B"},
      {1777, "B"}, {1778, "L"}, {1814, "Ü"}, {1826, "i"}, {1857, "A"}, {5674, "Z"}, {5686, "P"},
      {30004, "K"}, {30005, "K"}, {118, "V"}, {1561, "K"}};
  bool ok = true;
  for (auto& [id, letter] : tools)
    ok = save(out.filePath(QString("icons/%1.png").arg(id)), 32, toolIcon(id, QString::fromUtf8(letter).at(0))) && ok;
  return ok;
}

// Writes `folder`/kzres.krc: the script of the source tree with the numbers of the preview's names
// put in, and `bitmapLines` after it.
bool writeScript(const std::string& folder, const std::string& bitmapLines) {
  constexpr std::size_t kLimit = 1 << 20;
  std::string header, script;
  for (auto [path, text] : {std::pair{KZ_PREVIEW_IDS, &header}, std::pair{KZRES_SCRIPT, &script}}) {
    if (door::Why w = door::readSmallFile(path, *text, kLimit); w != door::Why::None) {
      std::fprintf(stderr, "kzres_images: %s %s\n", path, door::reasonText(w, door::lastErrno()).c_str());
      return false;
    }
  }
  print::resources::Resolved r = print::resources::resolveNames(script, print::resources::readNamedIds(header));
  if (!r.error.empty()) {
    std::fprintf(stderr, "kzres_images: %s: %s (%s nennt ihn nicht)\n", KZRES_SCRIPT, r.error.c_str(), KZ_PREVIEW_IDS);
    return false;
  }
  std::string target = folder + "/kzres.krc";
  std::string text = r.text + "\n# Toolbar bitmaps of the preview windows, 20 x 20, by command id (drawn by kzres_images).\n" +
                     bitmapLines;
  if (door::Why w = door::replaceFileWith(target, text); w != door::Why::None) {
    std::fprintf(stderr, "kzres_images: %s %s\n", target.c_str(), door::reasonText(w, door::lastErrno()).c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
    std::fprintf(stderr, "Aufruf: kzres_images ZIELVERZEICHNIS\n");
    return 2;
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  platform::windows::qt::QtStart start;
  QGuiApplication app(argc, argv);
  start.done();
  QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.mkpath("icons") || !out.mkpath("toolbar")) {
    std::fprintf(stderr, "kzres_images: in %s können keine Verzeichnisse angelegt werden\n", argv[1]);
    return 1;
  }
  std::string bitmapLines;
  bool ok = drawToolbar(out, bitmapLines);
  ok = drawIcons(out) && ok;
  return ok && writeScript(argv[1], bitmapLines) ? 0 : 1;
}

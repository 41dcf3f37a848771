// The engine's resource library: it loads with the window library's reader and holds what the
// print programs take from it by id.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/windows/resources.h"
#include "print/engine/kz.h"
#include "print/engine/preview_toolbar.h"
#include "print/engine/real/dialogs.h"
#include "print/engine/real/render.h"

namespace print::engine {
namespace {

namespace w = platform::windows;

// All tests of the suite share one parse of the resource library. It is read once in
// SetUpTestSuite and deleted in TearDownTestSuite, so a test must not change it.
class ResourceLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A QGuiApplication must exist before any Qt image work below; ensureGui creates one only when
    // none exists yet.
    ensureGui();
    parse = new w::ResourceParse(w::ReadResourceFile(KZResourceLibraryName(0, 0)));
  }
  static void TearDownTestSuite() { delete parse; }
  // Dereferences parse->data, so each test first asserts parse->ok; a failed read then reports its
  // error instead of reaching this.
  static const w::ResourceData& data() { return *parse->data; }
  static w::ResourceParse* parse;
};
w::ResourceParse* ResourceLibrary::parse = nullptr;

// A control counts only when its id and its class match on the same entry; the scan is linear over
// the dialog's controls.
bool hasControl(const w::DialogTemplate& d, w::UINT id, const std::string& cls) {
  for (auto& c : d.controls)
    if (c.id == id && c.cls == cls) return true;
  return false;
}

TEST_F(ResourceLibrary, LoadsFromAnAbsolutePath) {
  // The library name must be an absolute path: its first character is '/'.
  EXPECT_EQ(KZResourceLibraryName(0, 0)[0], '/');
  ASSERT_TRUE(parse->ok) << parse->error;
}

TEST_F(ResourceLibrary, DocumentStringsAndTextsOfThePrograms) {
  ASSERT_TRUE(parse->ok) << parse->error;
  // at() throws when string 118 is absent, which fails the test.
  const std::string& doc = data().strings.at(118);
  std::vector<std::string> fields;
  // The string is split at each newline, and the last field runs to the end. For example, "a\nb"
  // gives "a" and "b", while a trailing newline gives an empty last field.
  for (std::size_t start = 0;;) {
    std::size_t nl = doc.find('\n', start);
    fields.push_back(doc.substr(start, nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  // At least five fields are required before fields 2 to 4 are read.
  ASSERT_GE(fields.size(), 5u);
  EXPECT_EQ(fields[2], "Vorschaufenster");
  EXPECT_NE(fields[3].find("*.kzf"), std::string::npos);
  EXPECT_EQ(fields[4], ".kzf");
  for (w::UINT id : {30005u, 1118u, 1119u, 15394u, 15509u, 15572u, 15573u, 30004u, 0xE000u, 15562u, 15563u})
    EXPECT_TRUE(data().strings.count(id)) << id;
}

TEST_F(ResourceLibrary, FormsAndDialogsHoldTheControlsTheProgramsAddress) {
  ASSERT_TRUE(parse->ok) << parse->error;
  const auto& d = data().dialogs;
  ASSERT_TRUE(d.count(118) && d.count(127) && d.count(161) && d.count(145));
  EXPECT_TRUE(d.at(118).child);
  // The control's class may be given plain or with a "class:" prefix; either is accepted.
  EXPECT_TRUE(hasControl(d.at(118), 1093, "QORPREVIEWCONTROLKZQ") || hasControl(d.at(118), 1093, "class:QORPREVIEWCONTROLKZQ"));
  EXPECT_TRUE(hasControl(d.at(118), 1712, "tabs"));
  EXPECT_TRUE(hasControl(d.at(127), 1176, "edit"));
  EXPECT_TRUE(hasControl(d.at(161), 1829, "combo"));
  for (w::UINT id : {1472u, 1473u, 1474u}) EXPECT_TRUE(hasControl(d.at(161), id, "radio")) << id;
  EXPECT_TRUE(hasControl(d.at(161), 1475, "edit"));
  EXPECT_TRUE(hasControl(d.at(145), 1269, "listview"));
  for (w::UINT id : {kDlgAbout, kDlgCommand, kDlgZoom, kDlgPdfPrinter, kDlgTool}) EXPECT_TRUE(d.count(id)) << id;
}

TEST_F(ResourceLibrary, MenusOfBothPrograms) {
  ASSERT_TRUE(parse->ok) << parse->error;
  // Each of the three ids needs both a menu and an accelerator table.
  for (w::UINT id : {30005u, 118u, 30004u}) {
    EXPECT_TRUE(data().menus.count(id)) << id;
    EXPECT_TRUE(data().accelerators.count(id)) << id;
  }
  EXPECT_GE(data().menus.at(118).GetMenuItemCount(), 4);
  EXPECT_GE(data().menus.at(30004).GetMenuItemCount(), 2);
}

TEST_F(ResourceLibrary, ToolIconsAndToolbarBitmaps) {
  ASSERT_TRUE(parse->ok) << parse->error;
  // Each tool needs an icon, a non-empty string under the same id, and an image of 32 by 32. An
  // unloadable file gives a null image of size 0 by 0 and fails.
  for (w::UINT tool : {1857u, 1732u, 1001u, 1002u, 1003u, 1451u, 1341u, 1274u, 1273u, 1037u, 1016u, 1015u, 1777u,
                       1778u, 1826u, 1814u, 5686u, 5674u, 1709u, 1717u, 1716u}) {
    // ASSERT stops here because the at() calls below would throw on a missing icon.
    ASSERT_TRUE(data().icons.count(tool)) << tool;
    EXPECT_FALSE(data().strings.at(tool).empty()) << tool;
    EXPECT_EQ(QImage(QString::fromStdString(data().icons.at(tool))).size(), QSize(32, 32)) << tool;
  }
  for (w::UINT cmd : {1542u, 1541u, 1113u, 5598u, 1112u, 1147u, 1115u, 1177u, 1114u, 1148u, 1116u, 1117u, 1476u,
                      1252u, 5603u, 5604u, 1360u, 1363u}) {
    ASSERT_TRUE(data().bitmaps.count(cmd)) << cmd;
    EXPECT_EQ(QImage(QString::fromStdString(data().bitmaps.at(cmd))).size(), QSize(20, 20)) << cmd;
  }
  for (w::UINT icon : {30005u, 118u, 30004u}) EXPECT_TRUE(data().icons.count(icon)) << icon;
}

// Each button of the preview toolbar finds its bitmap and its tooltip under its command.
TEST_F(ResourceLibrary, EachToolbarButtonHasItsBitmapAndTooltip) {
  ASSERT_TRUE(parse->ok) << parse->error;
  for (const ToolButton& b : kPreviewToolbar) {
    // Buttons with command 0 have nothing to look up and are skipped.
    if (b.command == 0) continue;
    EXPECT_TRUE(data().bitmaps.count(b.command)) << b.command;
    EXPECT_TRUE(data().strings.count(b.command) && !data().strings.at(b.command).empty()) << b.command;
  }
}

}  // namespace
}  // namespace print::engine

// The control panel against the scripted fake engine, without a display: start-up, the panel
// build from the engine's features, the caption order, the tool menu, running tools by every
// route, the about box, rebuilds and the list's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "print/engine/fake/fake_engine.h"
#include "print/engine/preview_ids.h"
#include "print/engine/preview_records.h"
#include "print/panel/mainfrm.h"
#include "print/panel/mainview.h"
#include "print/panel/qorcntrl.h"
#include "print/panel/qorcntrldoc.h"
#include "platform/windows/test_app.h"
#include "print/panel/test_support.h"

namespace print::panel {
namespace {

namespace fake = print::engine::fake;
using platform::windows::testing::TempFolder;
using platform::windows::testing::WriteTinyPng;

// The tools' captions in the test library: upper case, lower case and umlauts, so the byte order
// shows (Z before a before Ä before Ü). Tool 1826 has no icon.
const std::map<WORD, std::string> kCaptions = {
    {1857, "Arbeitsplatz"},   {1732, "Benutzer"},         {1001, "Funktionen"},
    {1002, "Druckerzuordnung"}, {1003, "Formulare"},      {1451, "Serienbriefe"},
    {1341, "Etiketten"},      {1274, "Fu\xC3\x9Fzeilen"}, {1273, "Kopfzeilen"},
    {1037, "R\xC3\xA4nder"},  {1016, "Seitenformate"},    {1015, "Schriften"},
    {1777, "Barcodes"},       {1778, "Logos"},            {1826, "Info"},
    {1814, "\xC3\x9C" "bersicht"}, {5686, "PDF-Drucker"}, {5674, "Zoom"},
    {1709, "PDF-Profile"},    {1717, "auswahl"},          {1716, "\xC3\x84nderungen"},
    {1030, "Protokoll"},      {1031, "Warteschlange"},    {1845, "Diagnose"},
};

// All 21 panel tools in caption order.
const std::vector<WORD> kSorted = {1857, 1777, 1732, 1002, 1341, 1003, 1001, 1274, 1826, 1273, 1778,
                                   5686, 1709, 1037, 1015, 1016, 1451, 5674, 1717, 1716, 1814};

// Writes the panel's resource library into `folder`; `withForm` false leaves out form 145.
std::string WritePanelResources(const std::string& folder, bool withForm = true) {
  // Icons are referenced relative to the library file, as "icons/<id>.png", so the subfolder sits
  // beside it.
  std::filesystem::create_directories(folder + "/icons");
  // The about texts 15562 and 15563 are what ShowAbout reads. The tool popup holds a placeholder
  // item 2 and item 1494, both removed when the panel rebuilds the menu.
  std::string text =
      "KZRES 1\n"
      "string 30004 \"Kessbor\\n\\nKessbor\\n\\n\\n\\n\"\n"
      "string 0xE000 \"Kessbor Systemsteuerung\"\n"
      "string 15562 \"Erster Text\"\n"
      "string 15563 \"Zweiter Text\"\n"
      "menu 30004\n"
      "  popup \"&Datei\"\n"
      "    item 1315 \"&Einrichten...\"\n"
      "    item 0xE141 \"&Beenden\"\n"
      "  end\n"
      "  popup \"&Werkzeuge\"\n"
      "    item 2 \"XXXXXX\"\n"
      "    item 1494 \"Wartung\"\n"
      "  end\n"
      "  popup \"&Hilfe\"\n"
      "    item 0xE140 \"&Info...\"\n"
      "  end\n"
      "end\n";
  // Without this form, building the main window fails, which is the kExitNoMainWindow case.
  if (withForm)
    text += "dialog 145 640 480 \"\" child\n  control 1269 listview 0 0 620 460 \"\" tabstop\nend\n";
  // The map iterates in id order, not caption order, so the sorting seen later is the panel's own.
  // Ids 1030, 1031 and 1845 get captions and icons but are not among the 21 panel tools.
  for (const auto& [id, caption] : kCaptions) {
    text += "string " + std::to_string(id) + " \"" + caption + "\"\n";
    // Tool 1826 gets a caption but no icon, so only 20 of the 21 listed tools have an image.
    if (id == 1826) continue;
    std::string file = "icons/" + std::to_string(id) + ".png";
    WriteTinyPng(folder + "/" + file);
    text += "icon " + std::to_string(id) + " \"" + file + "\"\n";
  }
  std::string path = folder + "/kzres.krc";
  std::ofstream(path) << text;
  return path;
}

class PanelTest : public PanelFixture {
 protected:
  // Each test gets a fresh fake engine, a fresh folder and library, and every feature from 1 to 42
  // offered, so by default all 21 tools are listed.
  void SetUp() override {
    fake::reset();
    ClearKeyStates();
    useFolder("panel");
    fake::engine().resourceLibrary() = WritePanelResources(folder_);
    offerAll();
    // The handler reads the record's first 16-bit field as the size the panel filled in. It writes
    // infoCount_ at byte offset 2 and returns infoResult_, so cases set these fields before
    // start().
    fake::engine().on("KZGetInfo", [this](fake::Call& c) -> std::uint64_t {
      auto* record = c.ptr<std::uint8_t>(1);
      infoSizeSeen_ = print::engine::readU16(record);
      print::engine::writeU16(record + 2, infoCount_);
      return infoResult_;
    });
  }

  // Clearing key states again keeps a held Shift or Alt from leaking into the next test.
  void TearDown() override {
    PanelFixture::TearDown();
    ClearKeyStates();
  }

  // The engine offers exactly these features (a result of 1 each).
  void offer(std::set<std::uint64_t> features, std::uint64_t yes = 1) {
    // Argument 1 is the feature number, as HasFeature passes it. Passing yes = 0x10000 offers a
    // feature only in the high word, which the panel must treat as not offered.
    fake::engine().on("KZFeatureAvailable", [features, yes](fake::Call& c) -> std::uint64_t {
      return features.count(c.args.at(1)) ? yes : 0;
    });
  }
  void offerAll() {
    std::set<std::uint64_t> all;
    for (std::uint64_t f = 1; f <= 42; ++f) all.insert(f);
    offer(all);
  }

  // The second popup of the bar is the tool menu that the panel fills with the listed tools.
  CMenu* toolMenu() const { return frame_->GetMenu()->GetSubMenu(1); }

  std::vector<WORD> listed() const {
    std::vector<WORD> ids;
    // Each list item's data holds the tool's command id, so this reads back the listed order.
    for (int i = 0; i < list_->GetItemCount(); ++i) ids.push_back(static_cast<WORD>(list_->GetItemData(i)));
    return ids;
  }
  std::vector<WORD> menuIds() const {
    std::vector<WORD> ids;
    for (const CMenu::Item& item : toolMenu()->items()) ids.push_back(static_cast<WORD>(item.id));
    return ids;
  }
  // The feature numbers asked of the engine, in order.
  static std::vector<std::uint64_t> featuresAsked() {
    std::vector<std::uint64_t> asked;
    for (const fake::Call& c : fake::engine().calls("KZFeatureAvailable")) asked.push_back(c.args.at(1));
    return asked;
  }
  // The log from the first call of a panel dialog, the about box or the zoom/PDF dialogs.
  static std::vector<std::string> toolCalls() {
    std::vector<std::string> out;
    // A prefix match with rfind at position 0 catches every KZPanelDialog<id> call name.
    for (const fake::Call& c : fake::engine().log())
      if (c.name.rfind("KZPanelDialog", 0) == 0 || c.name == "KZAboutDialog" || c.name == "KZZoomDialog" ||
          c.name == "KZPDFPrinterDialog")
        out.push_back(c.text());
    return out;
  }
  // The window handles as text replace the V and F placeholders in expected log lines.
  std::string v() const { return std::to_string(view_->m_hWnd); }
  std::string f() const { return std::to_string(frame_->m_hWnd); }

  // A count of 2 is the smallest that lists tool 1709, so the default setup lists all 21 tools.
  std::uint16_t infoCount_ = 2;
  std::uint64_t infoResult_ = 1;
  std::uint16_t infoSizeSeen_ = 0;
};

// --- start-up ---------------------------------------------------------------------------------

TEST_F(PanelTest, StartUpHandsTheFileToTheEngineAndShowsThePanelTitledFromTheLibrary) {
  start({"/tmp/auftrag.kzf"});
  std::vector<std::string> names = fake::engine().names();
  ASSERT_GE(names.size(), 2u);
  // The command line reaches the engine before the library name is asked for, as InitInstance
  // orders them.
  EXPECT_EQ(fake::engine().log()[0].text(), "KZSetCommandLine(\"/tmp/auftrag.kzf\", 0, 0)");
  EXPECT_EQ(fake::engine().log()[1].text(), "KZResourceLibraryName(0, 0)");
  EXPECT_EQ(frame_->GetWindowText(), "Kessbor Systemsteuerung");
  EXPECT_TRUE(frame_->isShown());
  // The job-setup command is deleted from the menu bar at start-up.
  EXPECT_EQ(frame_->GetMenu()->GetMenuState(print::engine::kCmdJobSetup, MF_BYCOMMAND), MENU_FAILED);
  EXPECT_NE(frame_->GetMenu()->GetMenuState(ID_APP_EXIT, MF_BYCOMMAND), MENU_FAILED);
  // The file went to the engine only: the panel's document is a new one.
  ASSERT_NE(view_->GetDocument(), nullptr);
  EXPECT_TRUE(view_->GetDocument()->IsKindOf(RUNTIME_CLASS(CQorCntrlDoc)));
  EXPECT_EQ(view_->GetDocument()->GetPathName(), "");
  EXPECT_EQ(frame_->GetMenu()->GetSubMenu(1)->GetMenuItemCount(), 21);
}

TEST_F(PanelTest, NoFileOnTheCommandLineGivesTheEngineAnEmptyName) {
  start();
  EXPECT_EQ(fake::engine().log()[0].text(), "KZSetCommandLine(\"\", 0, 0)");
}

TEST_F(PanelTest, AResourceLibraryThatCannotBeLoadedEndsTheProgramWithAGermanMessage) {
  struct Case {
    const char* what;
    std::string library;
    int exitCode;
    const char* message;
  };
  // A separate folder keeps the fixture's complete library untouched for the other cases.
  std::string noForm = TempFolder("panel-noform");
  const Case cases[] = {
      {"missing file", folder_ + "/fehlt.krc", kExitNoResources, "kann nicht geladen werden"},
      {"empty name", "", kExitNoResources, "kann nicht geladen werden"},
      {"no form 145", WritePanelResources(noForm, false), kExitNoMainWindow, "kann nicht angelegt werden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case runs its own application, so the engine is reset and given that case's library
    // name.
    fake::reset();
    fake::engine().resourceLibrary() = c.library;
    DialogScript script;
    CQorCntrlApp app;
    char arg0[] = "qorcntrl";
    char* argv[] = {arg0};
    EXPECT_EQ(RunApplication(app, 1, argv), c.exitCode);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    ASSERT_EQ(script.log().size(), 1u);
    EXPECT_EQ(script.log()[0].kind, DialogLogEntry::MessageBox);
    EXPECT_NE(script.log()[0].text.find(c.message), std::string::npos) << script.log()[0].text;
    // The no-form case did load the library, so it is freed and the resource handle is cleared
    // before the next case.
    if (app.m_hResourceLibrary) FreeResourceLibrary(app.m_hResourceLibrary);
    AfxSetResourceHandle(0);
  }
  std::filesystem::remove_all(noForm);
}

TEST_F(PanelTest, HasFeatureAsksTheEngineEveryTimeAndReadsOnlyTheLowWord) {
  fake::reset();
  // The low words are 1, 0, 1 and 0, so the answers alternate nonzero and zero. Four engine calls
  // for four questions show that nothing is cached.
  fake::engine().queue("KZFeatureAvailable", {1, 0x10000, 0x10001, 0});
  EXPECT_NE(CQorCntrlApp::HasFeature(9), 0);
  EXPECT_EQ(CQorCntrlApp::HasFeature(9), 0);
  EXPECT_NE(CQorCntrlApp::HasFeature(9), 0);
  EXPECT_EQ(CQorCntrlApp::HasFeature(9), 0);
  ASSERT_EQ(fake::engine().calls("KZFeatureAvailable").size(), 4u);
  // 9219 is 0x2403, the fourth-from-last argument HasFeature passes.
  EXPECT_EQ(fake::engine().calls("KZFeatureAvailable")[0].text(), "KZFeatureAvailable(0, 9, 0, 5, 9219, 0, 0)");
}

// --- the panel build --------------------------------------------------------------------------

TEST_F(PanelTest, NoFeatureGivesAnEmptyPanelAndAnEmptyToolMenu) {
  offer({});
  start();
  EXPECT_EQ(list_->GetItemCount(), 0);
  EXPECT_EQ(toolMenu()->GetMenuItemCount(), 0);  // placeholder and old items gone
  EXPECT_EQ(view_->usedSlots(), 0);
  EXPECT_EQ(list_->GetImageList(LVSIL_NORMAL), &view_->imageList());
  // With nothing offered, every feature of every row is asked: 26 questions. Compare this with the
  // 21 asked when all are offered.
  EXPECT_EQ(featuresAsked(), (std::vector<std::uint64_t>{40, 31, 14, 8, 6, 7, 26, 21, 4, 37, 38, 17, 1, 2, 3,
                                                         15, 16, 33, 32, 35, 39, 41, 42, 28, 30, 29}));
  // KZGetInfo is asked only after feature 28 is offered, which this case does not do.
  EXPECT_TRUE(fake::engine().calls("KZGetInfo").empty());
}

TEST_F(PanelTest, EveryFeatureGivesTheToolsInCaptionOrderInListAndMenuAlike) {
  start();
  EXPECT_EQ(listed(), kSorted);
  EXPECT_EQ(menuIds(), kSorted);
  EXPECT_EQ(list_->bkColor(), GetSysColor(COLOR_BTNFACE));
  const CImageList* images = list_->GetImageList(LVSIL_NORMAL);
  ASSERT_EQ(images, &view_->imageList());
  EXPECT_EQ(images->cx(), 32);
  // The image list is 32 pixels wide and holds one image per listed tool that has an icon.
  EXPECT_EQ(images->GetImageCount(), 20);  // tool 1826 has no icon
  for (int i = 0; i < list_->GetItemCount(); ++i) {
    WORD id = kSorted[i];
    SCOPED_TRACE(id);
    EXPECT_EQ(list_->GetItemText(i), kCaptions.at(id));
    EXPECT_EQ(toolMenu()->GetMenuString(i, MF_BYPOSITION), kCaptions.at(id));
    EXPECT_EQ(view_->slot(i).commandId, id);
    int image = list_->items()[i].image;
    if (id == 1826) {
      EXPECT_EQ(image, -1);  // what the image list answered for the missing icon
    } else {
      EXPECT_EQ(std::filesystem::path(IconFile(images->icon(image))).filename(), std::to_string(id) + ".png");
    }
  }
  // Slots past the 21 tools stay free with command id 0.
  for (int i = 21; i < kCommandSlots; ++i) EXPECT_EQ(view_->slot(i).commandId, 0);
  // Each multi-feature row stops at its first feature.
  EXPECT_EQ(featuresAsked(), (std::vector<std::uint64_t>{40, 31, 14, 8, 6, 26, 21, 4, 38, 17, 1, 15, 33, 32, 35,
                                                         39, 41, 42, 28, 30, 29}));
}

TEST_F(PanelTest, CaptionsCompareAsUnsignedBytes) {
  // "Z" (0x5A) sorts before "a" (0x61). Lead byte 0xC3 sorts after "a" only when bytes are read
  // unsigned; read as signed char it would be negative and sort first.
  EXPECT_LT(CompareCaptions("Zoom", "auswahl"), 0);
  EXPECT_LT(CompareCaptions("auswahl", "\xC3\x84nderungen"), 0);
  // An empty caption sorts first, and a caption sorts before any longer caption it is a prefix of.
  EXPECT_LT(CompareCaptions("", "A"), 0);
  EXPECT_EQ(CompareCaptions("Logos", "Logos"), 0);
  EXPECT_GT(CompareCaptions("Logos2", "Logos"), 0);
}

TEST_F(PanelTest, ALaterFeatureOfARowListsTheToolAndIsAskedOnlyWhenTheEarlierOnesAreNot) {
  struct Case {
    std::set<std::uint64_t> offered;
    WORD tool;
    std::vector<std::uint64_t> asked;  // the row's part of the questions
    // from counts the questions of the earlier rows when none are offered. For example, {7} starts
    // after 40, 31, 14 and 8, at index 4. {16} starts after 12 earlier questions plus 1, 2 and 3,
    // at index 15.
    std::size_t from;                  // where that part starts among all questions
  };
  const Case cases[] = {
      {{7}, 1003, {6, 7}, 4},
      {{6, 7}, 1003, {6}, 4},
      {{37}, 1274, {4, 37}, 8},
      {{2}, 1016, {1, 2}, 12},
      {{3}, 1016, {1, 2, 3}, 12},
      {{16}, 1015, {15, 16}, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    // TearDown and SetUp give each case a fresh engine, library and application.
    TearDown();
    SetUp();
    offer(c.offered);
    start();
    EXPECT_EQ(listed(), std::vector<WORD>{c.tool});
    EXPECT_EQ(menuIds(), std::vector<WORD>{c.tool});
    std::vector<std::uint64_t> asked = featuresAsked();
    ASSERT_GE(asked.size(), c.from + c.asked.size());
    EXPECT_EQ(std::vector<std::uint64_t>(asked.begin() + c.from, asked.begin() + c.from + c.asked.size()), c.asked);
  }
}

TEST_F(PanelTest, ToolOnlyOfferedInTheHighWordIsNotListed) {
  // Both features answer 0x10000, whose low word is 0, so neither tool 1857 nor tool 1777 is
  // listed.
  offer({40, 31}, 0x10000);
  start();
  EXPECT_EQ(list_->GetItemCount(), 0);
}

TEST_F(PanelTest, Tool1709NeedsItsFeatureTheInfoRecordAndACountAboveOne) {
  struct Case {
    const char* what;
    bool feature;
    std::uint64_t infoResult;
    std::uint16_t count;
    bool listed;
  };
  const Case cases[] = {
      {"feature off", false, 1, 5, false},
      {"info fails", true, 0, 5, false},
      {"info fails in the low word", true, 0x10000, 5, false},
      {"count 0", true, 1, 0, false},
      {"count 1", true, 1, 1, false},
      {"count 2", true, 1, 2, true},
      {"count read unsigned", true, 1, 0x8000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    infoResult_ = c.infoResult;
    infoCount_ = c.count;
    offer(c.feature ? std::set<std::uint64_t>{28} : std::set<std::uint64_t>{});
    start();
    EXPECT_EQ(listed(), c.listed ? std::vector<WORD>{1709} : std::vector<WORD>{});
    std::vector<fake::Call> info = fake::engine().calls("KZGetInfo");
    if (!c.feature) {
      EXPECT_TRUE(info.empty());
      continue;
    }
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].text(), "KZGetInfo(5, &, 0, 0)");
    // The panel fills the record's size field with 100 before the call.
    EXPECT_EQ(infoSizeSeen_, 100);
  }
}

TEST_F(PanelTest, ASecondInitialUpdateBuildsThePanelAfreshWithoutDuplicates) {
  start();
  DialogScript script;
  // The rebuild must reset the slots and the image list. Otherwise it would double the items and
  // run out of slots.
  frame_->SendCommand(ID_FILE_NEW);  // the class library's New runs the initial update again
  ASSERT_EQ(frame_->GetActiveView(), view_);
  EXPECT_EQ(listed(), kSorted);
  EXPECT_EQ(menuIds(), kSorted);
  EXPECT_EQ(view_->imageList().GetImageCount(), 20);
  EXPECT_TRUE(script.log().empty());  // no "Zu wenig ICONS"
}

TEST_F(PanelTest, AToolFindingNoFreeSlotIsReportedAndLeftOut) {
  start();
  DialogScript script;
  // 21 tools plus 9 additions fill exactly kCommandSlots slots; duplicates of one id each take a
  // slot.
  for (int i = 0; i < 9; ++i) view_->AddCommand(1030);
  EXPECT_TRUE(script.log().empty());
  EXPECT_EQ(view_->usedSlots(), kCommandSlots);
  view_->AddCommand(1031);
  ASSERT_EQ(script.log().size(), 1u);
  EXPECT_EQ(script.log()[0].text, "Zu wenig ICONS");
  EXPECT_EQ(script.log()[0].caption, "QorCntrl");
  // The left-out tool has no image, and FindImage answers 0 for it.
  EXPECT_EQ(view_->FindImage(1031), 0);
}

// --- running tools ----------------------------------------------------------------------------

TEST_F(PanelTest, EveryServedCommandOpensItsEngineDialogWithTheViewAsOwner) {
  start();
  // The argument lists differ by tool; for example, 1341 and 1451 lack the leading 0, and 1777
  // carries a 3. Tool 1494 is served but logs none of the dialog calls collected here. Tool 1826
  // opens the about box with the view as owner.
  const std::map<UINT, std::string> expected = {
      {1001, "KZPanelDialog1001(V, 0, 6, 6, 0, 0, 0)"}, {1002, "KZPanelDialog1002(V, 0, 6, 6, 0, 0)"},
      {1003, "KZPanelDialog1003(V, 0, 6, 6, 0, 0, 0)"}, {1015, "KZPanelDialog1015(V, 0, 6, 6, 0, 0, 0)"},
      {1016, "KZPanelDialog1016(V, 0, 6, 6, 0, 0, 0)"}, {1030, "KZPanelDialog1030(V, 0, 6, 6, 0, 0)"},
      {1031, "KZPanelDialog1031(V, 0, 6, 6, 0, 0)"},    {1037, "KZPanelDialog1037(V, 0, 6, 6, 0, 0)"},
      {1273, "KZPanelDialog1273(V, 0, 6, 6, 0, 0, 0)"}, {1274, "KZPanelDialog1274(V, 0, 6, 6, 0, 0)"},
      {1341, "KZPanelDialog1341(V, 6, 6, 0, 0)"},       {1451, "KZPanelDialog1451(V, 6, 6, 0, 0)"},
      {1494, ""},
      {1709, "KZPanelDialog1709(V, 0, 6, 6, 0, 0)"},    {1716, "KZPanelDialog1716(V, 0, 6, 6, 0, 0)"},
      {1717, "KZPanelDialog1717(V, 0, 6, 6, 0, 0)"},    {1732, "KZPanelDialog1732(V, 0, 6, 6, 0, 0)"},
      {1777, "KZPanelDialog1777(V, 6, 6, 0, 3, 0, 0)"}, {1778, "KZPanelDialog1778(V, 6, 6, 0, 0, 0)"},
      {1814, "KZPanelDialog1814(V, 0, 6, 6, 0, 0)"},
      {1826, "KZAboutDialog(V, \"Erster Text\", \"Zweiter Text\", 0, 0, 1561, 0, 0)"},
      {1845, "KZPanelDialog1845(V, 0, 6, 6, 0, 0)"},    {1857, "KZPanelDialog1857(V, 0, 6, 6, 0, 0)"},
      {5674, "KZZoomDialog(V, 0, 6, 6, 0, 0)"},         {5686, "KZPDFPrinterDialog(V, 0, 6, 6, 0, 0)"},
  };
  // The map must cover every entry of kServedCommands, so a newly served command without an
  // expectation fails here.
  ASSERT_EQ(expected.size(), std::size(kServedCommands));
  for (const auto& [id, text] : expected) {
    SCOPED_TRACE(id);
    fake::engine().clearLog();
    user::chooseMenuCommand(*frame_, id);
    std::string want = text;
    if (!want.empty()) want.replace(want.find('V'), 1, v());
    EXPECT_EQ(toolCalls(), want.empty() ? std::vector<std::string>{} : std::vector<std::string>{want});
  }
  // Every served command is enabled, 1494 included.
  CMenu served;
  // Every item starts grayed; UpdateMenu must run each command's update handler and enable it.
  for (UINT id : kServedCommands) served.AppendMenu(MF_STRING | MF_GRAYED, id, "x");
  frame_->UpdateMenu(&served);
  for (UINT id : kServedCommands) EXPECT_EQ(served.GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED, 0u) << id;
}

TEST_F(PanelTest, DoubleClickSpaceAndEnterRunTheFirstSelectedToolOnly) {
  start();
  enum Input { DoubleClick, Space, Enter, Return, OtherKey };
  struct Case {
    const char* what;
    Input input;
    std::vector<int> selected;
    bool runs;
  };
  const Case cases[] = {
      {"double click, nothing selected", DoubleClick, {}, false},
      {"Space, nothing selected", Space, {}, false},
      {"Enter, nothing selected", Enter, {}, false},
      {"double click", DoubleClick, {3}, true},
      {"Space", Space, {3}, true},
      {"Enter", Enter, {3}, true},
      {"two selected: the first in list order", DoubleClick, {3, 2}, true},
      {"list return notification", Return, {3}, false},
      {"another key", OtherKey, {3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Index -1 clears the selection before the case selects its own items.
    user::selectListItem(list_, -1);
    for (int i : c.selected) list_->SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
    fake::engine().clearLog();
    switch (c.input) {
      case DoubleClick: user::doubleClickList(list_); break;
      case Space: user::keyDownList(list_, VK_SPACE); break;
      case Enter: user::pressEnterInDialog(*view_); break;
      // The list's own return notification and a VK_RETURN key-down in the list must not run a
      // tool; Enter runs one only through the view's dialog handling.
      case Return: user::returnInList(list_); break;
      case OtherKey: user::keyDownList(list_, VK_RETURN); break;
    }
    // The smallest selected index is the first in list order, and that tool must run.
    int first = c.selected.empty() ? -1 : *std::min_element(c.selected.begin(), c.selected.end());
    std::vector<std::string> want;
    // Indices 2 and 3 hold tools 1732 and 1002, whose dialogs both take the six-argument form used
    // here.
    if (c.runs) want.push_back("KZPanelDialog" + std::to_string(kSorted[first]) + "(" + v() + ", 0, 6, 6, 0, 0)");
    EXPECT_EQ(toolCalls(), want);
  }
}

TEST_F(PanelTest, Tool1001RebuildsThePanelOnlyWhenItsDialogReportsAChange) {
  start();
  // Results 0 and 0x10000 both have a low word of 0, so no rebuild happens and no feature is asked
  // again.
  for (std::uint64_t result : {std::uint64_t{0}, std::uint64_t{0x10000}}) {
    fake::engine().script("KZPanelDialog1001", result);
    fake::engine().clearLog();
    user::chooseMenuCommand(*frame_, 1001);
    EXPECT_TRUE(featuresAsked().empty()) << result;
    EXPECT_EQ(listed(), kSorted);
  }
  // The dialog changes the engine: feature 40 (tool 1857) is no longer offered.
  std::set<std::uint64_t> rest;
  for (std::uint64_t f = 1; f <= 39; ++f) rest.insert(f);
  rest.insert({41, 42});
  offer(rest);
  fake::engine().script("KZPanelDialog1001", 1);
  int before = view_->imageList().GetImageCount();
  // Index 6 of the caption order is tool 1001, so the tool that changed the engine is run from the
  // list.
  user::selectListItem(list_, 6);  // "Funktionen": the tool itself, run from the list
  ASSERT_EQ(list_->GetItemData(6), 1001);
  user::doubleClickList(list_);
  std::vector<WORD> want(kSorted.begin() + 1, kSorted.end());
  EXPECT_EQ(listed(), want);
  EXPECT_EQ(menuIds(), want);
  // Dropping tool 1857 removes one image. The 20 remaining tools leave slot 20 free.
  EXPECT_EQ(view_->imageList().GetImageCount(), before - 1);
  EXPECT_EQ(view_->slot(20).commandId, 0);
}

// --- the about box ----------------------------------------------------------------------------

TEST_F(PanelTest, AboutOpensTheAboutBoxUnlessShiftAndAltAreBothHeld) {
  start();
  const std::string about = "KZAboutDialog(F, \"Erster Text\", \"Zweiter Text\", 0, 0, 1561, 0, 0)";
  struct Case {
    bool shift, alt, ctrl;
    bool dialog1001;
  };
  const Case cases[] = {
      {false, false, false, false}, {true, false, false, false}, {false, true, false, false},
      {false, false, true, false},  {true, true, false, true},   {true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.shift) + std::to_string(c.alt) + std::to_string(c.ctrl));
    ClearKeyStates();
    SetKeyDown(VK_SHIFT, c.shift);
    SetKeyDown(VK_MENU, c.alt);
    SetKeyDown(VK_CONTROL, c.ctrl);
    fake::engine().clearLog();
    user::chooseMenuCommand(*frame_, ID_APP_ABOUT);
    // Shift and Alt together run tool 1001 instead of the about box, whatever the state of Ctrl.
    // Either way the frame is the owner.
    std::string want = c.dialog1001 ? "KZPanelDialog1001(F, 0, 6, 6, 0, 0, 0)" : about;
    want.replace(want.find('F'), 1, f());
    EXPECT_EQ(toolCalls(), std::vector<std::string>{want});
    EXPECT_TRUE(featuresAsked().empty());  // the dialog answered 0: no rebuild
  }
}

TEST_F(PanelTest, AboutWithShiftAndAltRebuildsWhenTheDialogReportsAChangeDroppingAToolNoLongerOffered) {
  start();
  std::set<std::uint64_t> rest;
  for (std::uint64_t f = 1; f <= 42; ++f)
    if (f != 35) rest.insert(f);  // tool 1826 goes
  offer(rest);
  // The first answer has only a high word, so it reports no change. The second answer, 1, triggers
  // the rebuild.
  fake::engine().queue("KZPanelDialog1001", {0x10000, 1});
  SetKeyDown(VK_SHIFT, true);
  SetKeyDown(VK_MENU, true);
  user::chooseMenuCommand(*frame_, ID_APP_ABOUT);  // only the high word: no change
  EXPECT_EQ(listed(), kSorted);
  user::chooseMenuCommand(*frame_, ID_APP_ABOUT);
  std::vector<WORD> want;
  for (WORD id : kSorted)
    if (id != 1826) want.push_back(id);
  EXPECT_EQ(listed(), want);
  EXPECT_EQ(menuIds(), want);
  // Without feature 35, tool 1826 is dropped, so 20 slots stay in use.
  EXPECT_EQ(view_->usedSlots(), 20);
}

// --- size -------------------------------------------------------------------------------------

TEST_F(PanelTest, TheListKeepsToTheViewsTopLeftTwentyPixelsShortOfItsClientArea) {
  start();
  struct Case {
    int width, height;
    RECT list;
  };
  const Case cases[] = {
      {500, 300, RECT{0, 0, 480, 280}},
      {821, 97, RECT{0, 0, 801, 77}},
      {15, 10, RECT{0, 0, 0, 0}},  // smaller than the margin: the list has no room
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // The view's position (7, 9) does not move the list, whose rectangle stays at the view's top
    // left. For 500 by 300 the list gets 480 by 280.
    view_->MoveWindow(7, 9, c.width, c.height);
    RECT r;
    list_->GetWindowRect(&r);
    EXPECT_EQ(r, c.list);
  }
  // A resize notification alone, without MoveWindow, must also resize the list: 640 by 400 gives
  // 620 by 380.
  user::resized(*view_, 640, 400);
  RECT r;
  list_->GetWindowRect(&r);
  EXPECT_EQ(r, (RECT{0, 0, 620, 380}));
}

}  // namespace
}  // namespace print::panel

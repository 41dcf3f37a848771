// The preview host against the scripted fake engine: start-up and shut-down, the main window, the
// preview frames with their toolbar, zoom box and locks, the view's hand-shake and reports.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "print/engine/preview_ids.h"
#include "print/preview/prevdoc.h"
#include "print/preview/test_support.h"

namespace print::preview::testing {
namespace {

namespace engine = print::engine;
using engine::PreviewCopyData;
using engine::PreviewCopyDataBuilder;
using engine::PreviewOptions;
using ::testing::ElementsAre;

// The last three engine calls of every shut-down, in this order. A normal stop is compared to this
// whole list after the log was cleared; a failed start is compared by its tail.
const std::vector<std::string> kShutDown = {"UnRegisterPreviewWindow", "KZHostClosing", "KZHostClosed"};

// --- start-up and shut-down --------------------------------------------------------------------

TEST_F(HostTest, StartsWithoutJobAndShutsDownInOrder) {
  // Starts with no job argument, so the start-up list below holds no KZLoadJobFile.
  ASSERT_TRUE(start());
  // The exact order of the start-up calls. The command line comes first and the resource library
  // is named before the setting is read. The window is registered before the options are fetched,
  // which happens twice. KZHostReady closes the list.
  EXPECT_THAT(names(), ElementsAre("KZSetCommandLine", "KZResourceLibraryName", "KZGetSetting",
                                   "RegisterPreviewWindow", "KZGetPreviewOptions", "KZGetPreviewOptions",
                                   "KZHostReady"));
  // The indexes follow the list above: 0 is the command line, 2 the setting, 4 the first of the
  // two option reads and 6 the ready call.
  EXPECT_EQ(fake::engine().log()[0].text(), "KZSetCommandLine(\"\", 0, 0)");
  EXPECT_EQ(fake::engine().log()[2].text(), "KZGetSetting(2, 1, 2, &, 4, 0, 0)");
  EXPECT_EQ(fake::engine().log()[4].text(), "KZGetPreviewOptions(0, 0, 1, 5, &, 0, 0, 0)");
  EXPECT_EQ(fake::engine().log()[6].text(), "KZHostReady(0, 0)");
  EXPECT_TRUE(main()->IsWindowVisible());
  EXPECT_TRUE(main()->children().empty());
  // KZGetSetting is not scripted here, so the stored engine setting is expected to stay 0.
  EXPECT_EQ(app_->m_dwEngineSetting, 0u);
  // The main menu lost 1315 and, having only three pop-ups, nothing else.
  EXPECT_EQ(main()->GetMenu()->GetMenuState(kCmdJobSetup, MF_BYCOMMAND), MENU_FAILED);

  // The log is cleared so that names() after stop() holds only the shut-down calls and can be
  // compared with kShutDown as a whole.
  fake::engine().clearLog();
  // The handle is kept before stop() because stop() releases the library. Afterwards ResourcesOf
  // must no longer find resources for that handle.
  HMODULE module = app_->m_hResourceLibrary;
  EXPECT_EQ(stop(), 0);
  EXPECT_EQ(names(), kShutDown);
  // KZHostClosing sits at index 1, between the unregistering and KZHostClosed.
  EXPECT_EQ(fake::engine().log()[1].text(), "KZHostClosing(0, 0, 0)");
  EXPECT_EQ(ResourcesOf(module), nullptr);
}

TEST_F(HostTest, BlankArgumentReachesEngineAsParsedAndOpensNothing) {
  // Three spaces are passed to the engine untouched as the command line, but they are not taken as
  // a job file. No KZLoadJobFile call is made and no frame opens.
  ASSERT_TRUE(start({"   "}));
  EXPECT_EQ(fake::engine().log()[0].text(), "KZSetCommandLine(\"   \", 0, 0)");
  EXPECT_TRUE(fake::engine().calls("KZLoadJobFile").empty());
  EXPECT_TRUE(main()->children().empty());
}

TEST_F(HostTest, TakesOnlyTheTenStartupOptionsAndTheSetting) {
  PreviewOptions& engineOptions = fake::engine().previewOptions();
  // Every 4-byte option slot after the size word gets 1000 plus its offset, so a copied value
  // shows where it came from. For example, offset 6 holds 1006.
  for (std::size_t off = 2; off + 4 <= PreviewOptions::kSize; off += 4)
    engineOptions.setOption(off, static_cast<std::uint32_t>(1000 + off));
  // The lock option is cleared so that start() leaves the main window closable. Its expected value
  // below is therefore 0 even though it is a start-up option.
  engineOptions.setOption(PreviewOptions::kLockAtFirstPaint, 0);  // keep the main window unlocked
  // The engine reports the setting as found (return 1) and writes 7 into out-argument 3. The app
  // must keep exactly that as m_dwEngineSetting.
  fake::engine().on("KZGetSetting", [](fake::Call& c) {
    c.setU32(3, 7);
    return 1u;
  });
  ASSERT_TRUE(start());
  // These are the offsets the host copies from the engine's block at start-up. Every other slot
  // must stay 0 in the application's options.
  const std::set<std::size_t> taken(std::begin(PreviewOptions::kStartupOptions), std::end(PreviewOptions::kStartupOptions));
  for (std::size_t off = 2; off + 4 <= PreviewOptions::kSize; off += 4) {
    // Expected value per slot: 0 if the offset is not a start-up option, 0 for the lock option,
    // and otherwise 1000+offset. For example, a taken offset 10 expects 1010.
    std::uint32_t want = !taken.count(off) ? 0 : off == PreviewOptions::kLockAtFirstPaint ? 0 : 1000 + off;
    EXPECT_EQ(app_->m_options.option(off), want) << "option " << off;
  }
  // The size word stays 200 whatever the engine filled in.
  EXPECT_EQ(app_->m_options.size(), 200);
  EXPECT_EQ(app_->m_dwEngineSetting, 7u);
}

TEST_F(HostTest, JobOnCommandLineGoesToEngineAndLeavesNoWindow) {
  // A job path on the command line reaches the engine twice: once inside the command line and once
  // as the single load request.
  ASSERT_TRUE(start({"/daten/liste.kzf"}));
  EXPECT_EQ(fake::engine().log()[0].text(), "KZSetCommandLine(\"/daten/liste.kzf\", 0, 0)");
  auto loads = fake::engine().calls("KZLoadJobFile");
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].shown[0], "\"/daten/liste.kzf\"");
  // The load got a window handle that no longer names a window once start() returns. The view
  // existed only for the load, and no child frame remains.
  EXPECT_NE(loads[0].args[1], 0u);                         // the view that existed meanwhile
  EXPECT_FALSE(IsWindow(static_cast<HWND>(loads[0].args[1])));
  EXPECT_TRUE(main()->children().empty());
  // A job loaded from the command line is not put in the recent-file list, and KZHostReady still
  // comes last.
  EXPECT_EQ(app_->recentFiles()->count(), 0);
  EXPECT_EQ(names().back(), "KZHostReady");
}

TEST_F(HostTest, UnloadableResourceLibraryEndsWithMessageAndReleasesEngine) {
  std::string folder = TempFolder("badres");
  // Two malformed library files: one holding only a menu line and one holding only a string. Both,
  // like the missing file and the bare name, must make the start fail.
  std::ofstream(folder + "/broken.krc") << "KZRES 1\nmenu 12\n";
  std::ofstream(folder + "/nomenu.krc") << "KZRES 1\nstring 30005 \"Titel\"\n";
  // An empty entry stands for a null library name. The engine is scripted to return 0 for it
  // below.
  for (std::string lib : {std::string("kzres.krc"), folder + "/missing.krc", folder + "/broken.krc",
                          folder + "/nomenu.krc", std::string()}) {
    SCOPED_TRACE(lib);
    // Each case starts from a fresh engine so that logs and scripts from the previous library do
    // not leak in.
    fake::reset();
    fake::engine().resourceLibrary() = lib;
    if (lib.empty()) fake::engine().script("KZResourceLibraryName", 0);  // a null name
    CPrevApp app;
    char prog[] = "qorctl32";
    char* argv[] = {prog, nullptr};
    ::testing::internal::CaptureStderr();
    int code = RunApplication(app, 1, argv);
    std::string err = ::testing::internal::GetCapturedStderr();
    // A failed start ends RunApplication with exit code 1.
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find("Das Programm wird beendet."), std::string::npos) << err;
    std::vector<std::string> n = fake::engine().names();
    // At least five calls: the command line first, the three shut-down calls last, and at least
    // the library-name request in between.
    ASSERT_GE(n.size(), 5u);
    EXPECT_EQ(n.front(), "KZSetCommandLine");
    // Even when the resources cannot be loaded, the host runs the full shut-down sequence, so the
    // engine is released. KZHostReady is never called and no main window is left.
    EXPECT_EQ(std::vector<std::string>(n.end() - 3, n.end()), kShutDown);
    EXPECT_TRUE(fake::engine().calls("KZHostReady").empty());
    EXPECT_EQ(app.m_pMainWnd, nullptr);
  }
  std::filesystem::remove_all(folder);
}

TEST_F(HostTest, FailedStartShowsBoxWhereOneCanBeShown) {
  fake::engine().resourceLibrary() = "/nirgends/kzres.krc";
  // With a dialog script active, the start failure must appear as one logged message box rather
  // than only as stderr text.
  DialogScript script;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(start());
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(script.log().size(), 1u);
  EXPECT_EQ(script.log()[0].kind, DialogLogEntry::MessageBox);
  EXPECT_NE(script.log()[0].text.find("Ressourcenbibliothek"), std::string::npos);
  // stop() after a failed start reports exit code 1.
  EXPECT_EQ(stop(), 1);
}

// --- the main window -----------------------------------------------------------------------------

TEST_F(HostTest, MainWindowRecordsMatrix) {
  ASSERT_TRUE(start());
  // Every record is answered TRUE; codes other than 7, 8 and 10 do nothing.
  for (std::uint32_t code : {9u, 16u, 17u, 99u}) {
    // A 220-byte record shaped like a main-window lock (item at 6, flag 1 at 8) is sent under
    // codes that must ignore it. The counter stays 0 and no frame opens.
    PreviewCopyDataBuilder b(code, 220);
    b.u32(10, 1).u16(6, PreviewCopyData::kItemMainCloseLock).u32(8, 1);
    EXPECT_EQ(SendRecord(main(), b), TRUE);
  }
  EXPECT_EQ(app_->m_nCloseLock, 0);
  EXPECT_TRUE(main()->children().empty());

  // Code 7: a terminated title opens a titled window; without terminator, or with no room for a
  // title at all, nothing opens.
  std::string unterminated = PreviewCopyDataBuilder(7).text(6, "Liste").bytes();
  // Removing the last byte drops the title's terminator, so the title has no end and must be
  // ignored.
  unterminated.pop_back();
  EXPECT_EQ(SendRecord(main()->m_hWnd, unterminated), TRUE);
  // A record of only 6 bytes ends where the title would begin.
  std::string headOnly = PreviewCopyDataBuilder(7, 6).bytes();
  EXPECT_EQ(SendRecord(main()->m_hWnd, headOnly), TRUE);
  // Three raw bytes are too short even for the code field. Each malformed case is still answered
  // TRUE.
  std::string tooShortForCode = "\x01\x00\x07";
  EXPECT_EQ(SendRecord(main()->m_hWnd, tooShortForCode), TRUE);
  EXPECT_TRUE(main()->children().empty());
  // openPreview sends a well-formed code-7 record. The title it carries becomes the document
  // title.
  CPrevFram* frame = openPreview("Mitgliederliste");
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetActiveDocument()->GetTitle(), "Mitgliederliste");

  // Code 8 needs bytes up to 11: a record of 11 bytes is ignored.
  PreviewCopyDataBuilder shortLock(8, 11);
  // The flag is a u32 at offset 8, which needs bytes 8 to 11 and thus a 12-byte record. With 11
  // bytes the item is readable but the lock must not change.
  shortLock.u16(6, PreviewCopyData::kItemMainCloseLock);
  EXPECT_EQ(SendRecord(main(), shortLock), TRUE);
  EXPECT_EQ(app_->m_nCloseLock, 0);
}

TEST_F(HostTest, MainCloseLockCountsAndSaturates) {
  ASSERT_TRUE(start());
  // Each code-8 record carries the item at offset 6 and the flag at offset 8. A flag of 1 adds one
  // to the main window's counter and a flag of 0 takes one away.
  auto lock = [&](std::uint16_t item, std::uint32_t flag) {
    PreviewCopyDataBuilder b(8);
    b.u16(6, item).u32(8, flag);
    SendRecord(main(), b);
  };
  lock(PreviewCopyData::kItemMainCloseLock, 1);
  lock(PreviewCopyData::kItemMainCloseLock, 1);
  // Two locks give a counter of 2. While the counter is above 0, both the Close box and the Exit
  // menu item are disabled.
  EXPECT_EQ(app_->m_nCloseLock, 2);
  EXPECT_FALSE(closeEnabled(main()));
  EXPECT_FALSE(menuState(main(), ID_APP_EXIT).first);
  main()->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);  // refused
  ASSERT_TRUE(IsWindow(main()->m_hWnd));
  lock(PreviewCopyData::kItemMainCloseLock, 0);
  EXPECT_EQ(app_->m_nCloseLock, 1);
  EXPECT_FALSE(closeEnabled(main()));
  // The second unlock brings the counter from 1 to 0 and re-enables Close and Exit.
  lock(PreviewCopyData::kItemMainCloseLock, 0);
  EXPECT_TRUE(closeEnabled(main()));
  EXPECT_TRUE(menuState(main(), ID_APP_EXIT).first);
  // A further unlock at 0 leaves the counter at 0, so the counter never goes below zero.
  lock(PreviewCopyData::kItemMainCloseLock, 0);
  EXPECT_EQ(app_->m_nCloseLock, 0);

  // At 0xFFFF a further lock leaves the value unchanged instead of wrapping to 0.
  app_->m_nCloseLock = 0xFFFF;
  lock(PreviewCopyData::kItemMainCloseLock, 1);
  EXPECT_EQ(app_->m_nCloseLock, 0xFFFF);
  // The counter is set to 1 and unlocked, so the checks below start at 0.
  app_->m_nCloseLock = 1;
  lock(PreviewCopyData::kItemMainCloseLock, 0);

  // Minimize and Maximize are greyed and enabled; the lock does not move.
  for (auto [item, sc] : {std::pair<std::uint16_t, UINT>{PreviewCopyData::kItemMainMinimize, SC_MINIMIZE},
                           {PreviewCopyData::kItemMainMaximize, SC_MAXIMIZE}}) {
    // The Minimize and Maximize items toggle the matching system commands: 1 greys them and 0
    // enables them again.
    lock(item, 1);
    EXPECT_FALSE(main()->systemCommandEnabled(sc));
    lock(item, 0);
    EXPECT_TRUE(main()->systemCommandEnabled(sc));
  }
  // An item meant for frames, sent to the main window, is ignored. The counter stays 0 and Close
  // stays enabled.
  lock(PreviewCopyData::kItemFrameCloseLock, 1);  // a frame's item does nothing at the main window
  EXPECT_EQ(app_->m_nCloseLock, 0);
  EXPECT_TRUE(closeEnabled(main()));
}

TEST_F(HostTest, MainWindowLocksAtFirstPaintFromOption66) {
  // With kLockAtFirstPaint set, the main window's first paint during start() takes one lock, so
  // the counter is 1 right after start.
  fake::engine().previewOptions().setOption(PreviewOptions::kLockAtFirstPaint, 1);
  ASSERT_TRUE(start());
  EXPECT_EQ(app_->m_nCloseLock, 1);
  EXPECT_FALSE(closeEnabled(main()));
  main()->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(IsWindow(main()->m_hWnd));
  // Exit from the menu destroys the main window at once whatever the lock.
  HWND h = main()->m_hWnd;
  // ID_APP_EXIT does not look at the counter. It destroys the main window at once and posts the
  // quit message.
  main()->SendMessage(WM_COMMAND, ID_APP_EXIT, 0);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_TRUE(quitPosted());
}

TEST_F(HostTest, OptionRecordsAtMainWindow) {
  ASSERT_TRUE(start());
  PreviewOptions image;
  // Each slot of the image gets 50 plus its offset. For example, offset 90 holds 140.
  for (std::size_t off = 2; off + 4 <= PreviewOptions::kSize; off += 4) image.setOption(off, 50 + off);
  image.setOption(54, 4);  // keeps the application's value

  // The application holds 9 at offset 54. Sub-code 6 must keep it, although the image brings 4.
  app_->m_options.setOption(54, 9);
  PreviewCopyDataBuilder six(10);
  // The sub-code is a u32 at offset 6 and the 200-byte image follows it.
  six.u32(6, 6).image(image);
  SendRecord(main(), six);
  // Only the sub-code-6 offsets take the image's value. At offset 54 the app's 9 stays.
  for (std::size_t off : PreviewOptions::kSubCode6Options)
    EXPECT_EQ(app_->m_options.option(off), off == 54 ? 9u : 50 + off) << off;
  EXPECT_EQ(app_->m_options.option(30), 0u);  // not one of the eight

  // Sub-code 6 reads up to byte 103: a record of 103 bytes changes nothing.
  PreviewOptions before = app_->m_options;
  // The record is cut to 103 bytes, one short of what sub-code 6 reads, so the options must stay
  // byte-for-byte as before.
  std::string shortSix = PreviewCopyDataBuilder(10).u32(6, 6).image(image).bytes().substr(0, 103);
  SendRecord(main()->m_hWnd, shortSix);
  EXPECT_EQ(app_->m_options.bytes(), before.bytes());

  // Any other sub-code replaces all 200 bytes, the size word included; 209 bytes are too few.
  engine::writeU16(image.data(), 180);
  // The image starts at offset 10, so a whole block needs 10 + 200 = 210 bytes. With 209 bytes
  // nothing changes.
  std::string shortWhole = PreviewCopyDataBuilder(10).u32(6, 5).image(image).bytes().substr(0, 209);
  SendRecord(main()->m_hWnd, shortWhole);
  EXPECT_EQ(app_->m_options.bytes(), before.bytes());
  PreviewCopyDataBuilder whole(10);
  whole.u32(6, 5).image(image);
  SendRecord(main(), whole);
  // The full record makes the application's block identical to the image, size word 180 included.
  EXPECT_EQ(app_->m_options.bytes(), image.bytes());
}

TEST_F(HostTest, DroppedFilesReachEngineLastFirstWithWholePath) {
  ASSERT_TRUE(start());
  std::string longPath = "/daten/" + std::string(300, 'x') + ".kzf";
  fake::engine().clearLog();
  // The third path is over 300 characters long, to show the path is passed whole.
  user::dropFiles(*main(), {"/a/A.kzf", "/b/B.kzf", longPath});
  auto calls = fake::engine().calls("QORKZQ32EntryPoint");
  // Each dropped file becomes one entry-point call with the main window's handle and "/o " before
  // the path. The calls run from the last dropped file to the first.
  ASSERT_EQ(calls.size(), 3u);
  std::string h = std::to_string(main()->m_hWnd);
  EXPECT_EQ(calls[0].text(), "QORKZQ32EntryPoint(" + h + ", 0, \"/o " + longPath + "\", 0)");
  EXPECT_EQ(calls[1].text(), "QORKZQ32EntryPoint(" + h + ", 0, \"/o /b/B.kzf\", 0)");
  EXPECT_EQ(calls[2].text(), "QORKZQ32EntryPoint(" + h + ", 0, \"/o /a/A.kzf\", 0)");
  // No drop handle is left open after the files were handed over.
  EXPECT_EQ(openDrops(), 0);
}

TEST_F(HostTest, MainWindowCommands) {
  ASSERT_TRUE(start());
  // 1000: the notification-area icon comes and goes, with the check mark.
  main()->SendCommand(kCmdTrayIcon);
  ASSERT_EQ(trayIcons().size(), 1u);
  EXPECT_EQ(trayIcons()[0].tip, "Kessbor Druckvorschau");
  EXPECT_NE(trayIcons()[0].icon, 0u);
  EXPECT_EQ(menuState(main(), kCmdTrayIcon).second, 1);
  main()->SendCommand(kCmdTrayIcon);
  EXPECT_TRUE(trayIcons().empty());
  EXPECT_EQ(menuState(main(), kCmdTrayIcon).second, 0);

  // 1013: a "Vorschaufenster" window opens and the item is checked; again: every preview window
  // of the template closes.
  openPreview("Vom Engine");
  EXPECT_EQ(menuState(main(), kCmdPreviewWindow).second, 0);
  main()->SendCommand(kCmdPreviewWindow);
  // The new window appears only once pending messages have been pumped.
  PumpMessages();
  EXPECT_EQ(main()->children().size(), 2u);
  EXPECT_EQ(activeFrame()->GetActiveDocument()->GetTitle(), "Vorschaufenster");
  EXPECT_EQ(menuState(main(), kCmdPreviewWindow).second, 1);
  main()->SendCommand(kCmdPreviewWindow);
  // Closed frames are deleted later, so the deferred deletions are run before counting children.
  FlushDeferredDeletes();
  EXPECT_TRUE(main()->children().empty());
  EXPECT_EQ(menuState(main(), kCmdPreviewWindow).second, 0);

  // 1038, About, 1542 and the engine's check marks of 1444 / 1445.
  fake::engine().clearLog();
  // The engine's command dialog gets the MDI client's handle as parent, not the main window's.
  main()->SendCommand(kCmdEngineDialog);
  EXPECT_EQ(fake::engine().log().back().text(), "KZCommandDialog(" + std::to_string(main()->m_hWndMDIClient) + ", null, 0)");
  main()->SendCommand(ID_APP_ABOUT);
  EXPECT_EQ(fake::engine().log().back().text(),
            "KZAboutDialog(" + std::to_string(main()->m_hWnd) +
                ", \"Kessbor Druckvorschau\", \"Copyright Kessbor. Alle Rechte vorbehalten.\", 0, 0, 118, 0, 0)");
  // The engine writes its answer into out-argument 2 with bit 16 set. Only the low word counts: 0
  // for the PDF item leaves it unchecked, and 1 for every other item checks it.
  fake::engine().on("KZGetCommandCheck", [](fake::Call& c) {
    c.setU32(2, c.args[1] == kCmdPdfAsDefault ? 0x10000 : 0x10001);  // only the low word counts
    return 0u;
  });
  EXPECT_EQ(menuState(main(), kCmdPdfAsDefault).second, 0);
  EXPECT_EQ(menuState(main(), kCmdEngineLog).second, 1);
  // A disabled answer of 0x10000 has a low word of 0, so the open item stays enabled. An answer of
  // 1 disables it.
  fake::engine().script("KZCommandDisabled", 0x10000);
  EXPECT_TRUE(menuState(main(), kCmdOpenJob).first);
  fake::engine().script("KZCommandDisabled", 1);
  EXPECT_FALSE(menuState(main(), kCmdOpenJob).first);
  EXPECT_EQ(fake::engine().log().back().text(), "KZCommandDisabled(0, 0, 1542, &, 0)");
  // The save item stays enabled although the engine is scripted to answer 1.
  EXPECT_TRUE(menuState(main(), kCmdSaveJob).first);

  // Help (1004, F1): there is no help viewer, and a German box says so.
  {
    // The script takes the message box that F1 produces, so the test does not block on it.
    DialogScript script;
    user::pressKey(*main(), VK_F1);
    ASSERT_EQ(script.log().size(), 1u);
    EXPECT_EQ(script.log()[0].kind, DialogLogEntry::MessageBox);
    EXPECT_NE(script.log()[0].text.find("keine Hilfe"), std::string::npos) << script.log()[0].text;
  }

  // 1051 and 1445 stop at the main window; Escape minimises it.
  EXPECT_EQ(main()->SendMessage(WM_COMMAND, kCmdZoomReport, 0), 1);
  user::pressKey(*main(), VK_ESCAPE);
  EXPECT_TRUE(main()->IsIconic());
}

// --- preview frames -----------------------------------------------------------------------------

TEST_F(HostTest, ZoomTablesAreExact) {
  struct Want {
    int setting;
    int rows;
    std::vector<int> head;
    int last;
  };
  // Settings 1, 2 and 3 choose their own tables. The unknown settings 0 and 7 give table 1's
  // shape: 8 rows starting 100, 25 and ending 1600.
  for (const Want& w : {Want{1, 8, {100, 25, 50, 100, 200, 400, 800, 1600}, 1600},
                        Want{2, 37, {100, 20, 30, 40}, 1600}, Want{3, 26, {100, 25, 50, 75, 100, 125}, 1600},
                        Want{0, 8, {100, 25}, 1600}, Want{7, 8, {100, 25}, 1600}}) {
    const ZoomEntry* t = ZoomTableFor(w.setting);
    ASSERT_EQ(ZoomTableRows(t), w.rows) << w.setting;
    // Row 0 of every table is "Breite" at 100.
    EXPECT_STREQ(t[0].szText, "Breite");
    for (std::size_t i = 0; i < w.head.size(); ++i) EXPECT_EQ(t[i].nPercent, w.head[i]);
    EXPECT_EQ(t[w.rows - 1].nPercent, w.last);
    // A terminator row with percent 0 and empty text follows the last row.
    EXPECT_EQ(t[w.rows].nPercent, 0);
    EXPECT_STREQ(t[w.rows].szText, "");
    // Every other row's text is its percent followed by "%".
    for (int i = 1; i < w.rows; ++i) EXPECT_EQ(std::string(t[i].szText), std::to_string(t[i].nPercent) + "%");
  }
  std::vector<int> t2;
  // Table 2 past "Breite" has 19 rows from 20 to 200 in steps of 10, 6 rows from 250 to 500 in
  // steps of 50, and 11 rows from 600 to 1600 in steps of 100. That makes 36 rows, or 37 with
  // "Breite".
  for (int i = 1; i < 37; ++i) t2.push_back(ZoomTableFor(2)[i].nPercent);
  std::vector<int> want2;
  for (int p = 20; p <= 200; p += 10) want2.push_back(p);
  for (int p = 250; p <= 500; p += 50) want2.push_back(p);
  for (int p = 600; p <= 1600; p += 100) want2.push_back(p);
  EXPECT_EQ(t2, want2);
  std::vector<int> t3;
  // Table 3 has 8 rows from 25 to 200 in steps of 25, plus the same 6 and 11. That makes 25 rows,
  // or 26 with "Breite".
  for (int i = 1; i < 26; ++i) t3.push_back(ZoomTableFor(3)[i].nPercent);
  std::vector<int> want3;
  for (int p = 25; p <= 200; p += 25) want3.push_back(p);
  for (int p = 250; p <= 500; p += 50) want3.push_back(p);
  for (int p = 600; p <= 1600; p += 100) want3.push_back(p);
  EXPECT_EQ(t3, want3);
}

TEST_F(HostTest, ZoomBoxFollowsSettingAndWorksBothWays) {
  // Each case gives (found, setting value, expected rows). Not found with value 3 gives table 1's
  // 8 rows; value 9 also gives 8 rows.
  for (auto [answer, value, rows] : {std::tuple{0u, 3, 8}, {1u, 3, 26}, {1u, 2, 37}, {1u, 9, 8}}) {
    SCOPED_TRACE(value);
    fake::reset();
    fake::engine().resourceLibrary() = ResourceLibrary();
    // Only setting 5 is answered; every other KZGetSetting call returns 0.
    fake::engine().on("KZGetSetting", [answer = answer, value = value](fake::Call& c) -> std::uint64_t {
      if (c.args[0] != 5) return 0;
      c.setU16(3, static_cast<std::uint16_t>(value));
      return answer;
    });
    // A fresh application per case, because the zoom table is chosen when a frame is built.
    app_ = std::make_unique<CPrevApp>();
    ASSERT_TRUE(start());
    CPrevFram* frame = openPreview();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(fake::engine().calls("KZGetSetting").back().text(), "KZGetSetting(5, 29, 29, &, 2, 0, 0)");
    CComboBox& combo = frame->m_toolBar.m_zoomCombo;
    // The box has one entry per table row, and "Breite" is selected first.
    ASSERT_EQ(combo.GetCount(), rows);
    EXPECT_EQ(combo.GetLBText(0), "Breite");
    EXPECT_EQ(combo.GetCurSel(), 0);
    stop();
  }

  // Table 3: choosing 75% asks the engine for 75; "Breite" for 100.
  fake::reset();
  fake::engine().resourceLibrary() = ResourceLibrary();
  fake::engine().on("KZGetSetting", [](fake::Call& c) -> std::uint64_t {
    c.setU16(3, 3);
    return c.args[0] == 5;
  });
  // PreviewDlgHook answers 0, so the view's preview handle stays 0. KZSetZoom below is therefore
  // called with 0 as its first argument.
  fake::engine().script("PreviewDlgHook", 0);
  app_ = std::make_unique<CPrevApp>();
  ASSERT_TRUE(start());
  CPrevFram* frame = openPreview();
  CPrevView* view = viewOf(frame);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(frame->m_hViewWnd, view->m_hWnd);
  view->SendMessage(engine::kMsgPreviewReady);
  fake::engine().clearLog();
  // Row 3 of table 3 is 75% ("Breite", 25, 50, 75). Row 0, "Breite", is sent as 100.
  user::selectCombo(&frame->m_toolBar.m_zoomCombo, 3);
  user::selectCombo(&frame->m_toolBar.m_zoomCombo, 0);
  auto zooms = fake::engine().calls("KZSetZoom");
  ASSERT_EQ(zooms.size(), 2u);
  EXPECT_EQ(zooms[0].text(), "KZSetZoom(0, 0, 75, 0, 0)");
  EXPECT_EQ(zooms[1].text(), "KZSetZoom(0, 0, 100, 0, 0)");
  EXPECT_EQ(main()->m_wndStatusBar.GetPaneText(2), "0%");  // only the engine's report changes it

  // The view's zoom reports select the first row with that percent: 100 is "Breite".
  view->SendMessage(WM_COMMAND, engine::kCmdZoomReport, 150);
  // A report of 150 selects the "150%" row.
  EXPECT_EQ(frame->m_toolBar.m_zoomCombo.GetLBText(frame->m_toolBar.m_zoomCombo.GetCurSel()), "150%");
  view->SendMessage(WM_COMMAND, engine::kCmdZoomReport, 100);
  // A report of 100 selects row 0, because "Breite" is the first row holding 100.
  EXPECT_EQ(frame->m_toolBar.m_zoomCombo.GetCurSel(), 0);
  view->SendMessage(WM_COMMAND, engine::kCmdZoomReport, 33);
  // 33 matches no row. The box is expected at row 0, while the status pane still shows 33%.
  EXPECT_EQ(frame->m_toolBar.m_zoomCombo.GetCurSel(), 0);
  EXPECT_EQ(main()->m_wndStatusBar.GetPaneText(2), "33%");
}

TEST_F(HostTest, ToolbarButtonsFollowOptions) {
  PreviewOptions& o = fake::engine().previewOptions();
  o.setOption(PreviewOptions::kGreyZoom, 1);
  o.setOption(PreviewOptions::kGreyViewMode2, 1);
  // The comma operator runs start() without checking its result, then opens a preview.
  CPrevFram* frame = (start(), openPreview());
  ASSERT_NE(frame, nullptr);
  const auto& buttons = frame->m_toolBar.buttons();
  std::vector<UINT> ids;
  for (const auto& b : buttons) ids.push_back(b.id);
  // The zeros are separators. kCmdZoomChosen is the slot that holds the zoom box.
  EXPECT_EQ(ids, (std::vector<UINT>{kCmdOpenJob, kCmdSaveJob, 0, kCmdZoomOut, kCmdZoomChosen, kCmdZoomIn, 0,
                                    kCmdFirstPage, kCmdPreviousPage, kCmdGotoPage, kCmdNextPage, kCmdLastPage, 0,
                                    kCmdPrintCurrent, kCmdPrintAll, kCmdPrint, 0, kCmdRedraw, 0, 0, kCmdViewMode1,
                                    kCmdViewMode2, 0, kCmdReloadJob, 0, kCmdCommandDialog}));
  EXPECT_EQ(frame->m_nButtons, 26);
  CToolBar& bar = frame->m_toolBar;
  // kGreyZoom greys both zoom buttons and kGreyViewMode2 greys the second view mode, all as
  // indeterminate. Other buttons are not greyed.
  EXPECT_TRUE(bar.GetState(kCmdZoomOut) & TBSTATE_INDETERMINATE);
  EXPECT_TRUE(bar.GetState(kCmdZoomIn) & TBSTATE_INDETERMINATE);
  EXPECT_TRUE(bar.GetState(kCmdViewMode2) & TBSTATE_INDETERMINATE);
  EXPECT_FALSE(bar.GetState(kCmdFirstPage) & TBSTATE_INDETERMINATE);
  // View mode 1 starts checked and view mode 2 unchecked.
  EXPECT_TRUE(bar.GetState(kCmdViewMode1) & TBSTATE_CHECKED);
  EXPECT_FALSE(bar.GetState(kCmdViewMode2) & TBSTATE_CHECKED);
  int zoom = bar.CommandToIndex(kCmdZoomChosen);
  // The zoom slot is an 80-pixel separator that leaves room for the combo box.
  EXPECT_EQ(bar.GetButtonStyle(zoom) & TBBS_SEPARATOR, TBBS_SEPARATOR);
  EXPECT_EQ(buttons[zoom].width, 80);
  EXPECT_EQ(bar.buttonCx(), 27);
  EXPECT_EQ(bar.imageCx(), 20);
}

TEST_F(HostTest, FrameLocksAtFirstPaintAndByRecords) {
  // With kFrameLocksMain set, frames A and B each lock the main window at their first paint,
  // giving 2.
  fake::engine().previewOptions().setOption(PreviewOptions::kFrameLocksMain, 1);
  ASSERT_TRUE(start());
  CPrevFram* a = openPreview("A");
  CPrevFram* b = openPreview("B");
  EXPECT_EQ(app_->m_nCloseLock, 2);
  fake::engine().previewOptions().setOption(PreviewOptions::kFrameLocksMain, 0);
  CPrevFram* c = openPreview("C");
  // After the option is cleared and C opens, the main counter is expected at 1. The frames' own
  // counters stay 0.
  EXPECT_EQ(app_->m_nCloseLock, 1);
  EXPECT_FALSE(closeEnabled(main()));
  EXPECT_EQ(a->m_nCloseLock, 0);

  auto lock = [](CPrevFram* f, std::uint16_t item, std::uint32_t flag) {
    PreviewCopyDataBuilder r(8);
    r.u16(6, item).u32(8, flag);
    SendRecord(f, r);
  };
  // Two frame locks and one unlock leave C's counter at 1. Close is enabled after the first
  // unlock, yet SC_CLOSE is still refused below.
  lock(c, PreviewCopyData::kItemFrameCloseLock, 1);
  lock(c, PreviewCopyData::kItemFrameCloseLock, 1);
  lock(c, PreviewCopyData::kItemFrameCloseLock, 0);
  EXPECT_EQ(c->m_nCloseLock, 1);
  EXPECT_TRUE(closeEnabled(c));  // enabled at once, though the counter is still 1
  HWND ch = c->m_hWnd;
  c->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(IsWindow(ch));
  // Two more unlocks end at 0 without going below it.
  lock(c, PreviewCopyData::kItemFrameCloseLock, 0);
  lock(c, PreviewCopyData::kItemFrameCloseLock, 0);
  EXPECT_EQ(c->m_nCloseLock, 0);
  // A frame passes a main-window item on to the application's counter, taking it from 1 to 0.
  lock(b, PreviewCopyData::kItemMainCloseLock, 0);  // the main window's lock through a frame
  EXPECT_EQ(app_->m_nCloseLock, 0);
  EXPECT_TRUE(closeEnabled(main()));
  // Minimize is a main-window item that a frame does not handle, so the system command stays
  // enabled.
  lock(b, PreviewCopyData::kItemMainMinimize, 1);  // not a frame's item
  EXPECT_TRUE(main()->systemCommandEnabled(SC_MINIMIZE));

  // A frame's counter at 0xFFFF does not wrap on a further lock.
  c->m_nCloseLock = 0xFFFF;
  lock(c, PreviewCopyData::kItemFrameCloseLock, 1);
  EXPECT_EQ(c->m_nCloseLock, 0xFFFF);

  // ID_APP_EXIT sent to a locked frame destroys it.
  c->SendMessage(WM_COMMAND, ID_APP_EXIT, 0);
  FlushDeferredDeletes();
  EXPECT_FALSE(IsWindow(ch));
  // The frame object was deleted with its window, so the pointer is dropped.
  c = nullptr;

  // An unlocked frame closes.
  HWND ah = a->m_hWnd;
  a->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  FlushDeferredDeletes();
  EXPECT_FALSE(IsWindow(ah));
}

TEST_F(HostTest, FrameRecordsShowOptionsAndCursor) {
  ASSERT_TRUE(start());
  CPrevFram* frame = openPreview();
  ASSERT_NE(frame, nullptr);
  // A code-9 record with the show request as a u32 at offset 10. It needs 14 bytes, and the length
  // can be cut to test short records.
  auto show = [&](std::uint32_t v, std::size_t length = 14) {
    PreviewCopyDataBuilder r(9, length);
    r.u32(10, v);
    std::string bytes = r.bytes().substr(0, length);
    SendRecord(frame->m_hWnd, bytes);
  };
  // 1 maximises the frame, 2 minimises it, and 4 restores it. After 3 the frame is still restored.
  show(1);
  EXPECT_TRUE(frame->IsZoomed());
  show(2);
  EXPECT_TRUE(frame->IsIconic());
  show(4);
  EXPECT_EQ(frame->showState(), SIZE_RESTORED);
  show(3);
  EXPECT_EQ(frame->showState(), SIZE_RESTORED);
  // With 13 bytes the u32 at 10 to 13 is incomplete, so the frame stays restored.
  show(1, 13);  // too short for the request
  EXPECT_EQ(frame->showState(), SIZE_RESTORED);

  // Sub-code 0 hands the application's options back in the record, when it has room for them.
  app_->m_options.setOption(42, 77);
  PreviewOptions before = app_->m_options;
  // Sub-code 0 copies the application's 200-byte block into the record from offset 10. It writes
  // the size word 200 at offset 10 and option 42 at 10 + 42 = 52, which holds 77. The
  // application's own options stay as they were.
  std::string full = PreviewCopyDataBuilder(10, 210).u32(6, 0).bytes();
  SendRecord(frame->m_hWnd, full);
  EXPECT_EQ(app_->m_options.bytes(), before.bytes());
  EXPECT_EQ(engine::readU16(reinterpret_cast<const std::uint8_t*>(full.data()) + 10), 200);
  EXPECT_EQ(engine::readU32(reinterpret_cast<const std::uint8_t*>(full.data()) + 52), 77u);
  // A 150-byte record cannot take the 210 bytes needed, so it is left unchanged.
  std::string small = PreviewCopyDataBuilder(10, 150).u32(6, 0).bytes();
  std::string copy = small;
  SendRecord(frame->m_hWnd, small);
  EXPECT_EQ(small, copy);
  // Sub-code 6 at a frame changes the application's eight options.
  PreviewOptions image;
  // Offset 90 takes the image's 5, while option 42 keeps the application's 77 even though the
  // image holds 4.
  image.setOption(90, 5);
  image.setOption(42, 4);
  PreviewCopyDataBuilder six(10);
  six.u32(6, 6).image(image);
  SendRecord(frame, six);
  EXPECT_EQ(app_->m_options.option(90), 5u);
  EXPECT_EQ(app_->m_options.option(42), 77u);

  // Code 16 moves the cursor one pixel to the right: from (10, 20) to (11, 20).
  SetCursorPos(10, 20);
  PreviewCopyDataBuilder nudge(16);
  SendRecord(frame, nudge);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 11);
  EXPECT_EQ(p.y, 20);
}

// A new preview window is not left at a small default size: it reaches from its cascade position
// to the bottom right corner of the MDI area, so its toolbar and the page have room.
TEST_F(HostTest, NewPreviewWindowsFillTheMdiAreaFromTheirCascadePosition) {
  ASSERT_TRUE(start());
  CWnd* client = main()->mdiClient();
  ASSERT_NE(client, nullptr);
  // An MDI area of 1000 × 700. The first frame fills it from (0, 0). The second starts further
  // right but still ends at the bottom-right corner.
  client->MoveWindow(0, 0, 1000, 700);
  RECT first, second;
  openPreview("A")->GetWindowRect(&first);
  openPreview("B")->GetWindowRect(&second);
  EXPECT_EQ(first.left, 0);
  EXPECT_EQ(first.right, 1000);
  EXPECT_EQ(first.bottom, 700);
  EXPECT_GT(second.left, 0);
  EXPECT_EQ(second.right, 1000);
  EXPECT_EQ(second.bottom, 700);
  // An area smaller than the default size: the window fills it, never reaching past it.
  client->MoveWindow(0, 0, 300, 200);
  RECT small;
  openPreview("C")->GetWindowRect(&small);
  // In a 300 × 200 area the new frame is exactly the area, no larger.
  EXPECT_EQ(small, (RECT{0, 0, 300, 200}));
}

TEST_F(HostTest, FrameTellsEngineAboutSizeChanges) {
  ASSERT_TRUE(start());
  CPrevFram* frame = openPreview();
  fake::engine().clearLog();
  user::resized(*frame, 500, 400);
  std::string h = std::to_string(frame->m_hWnd);
  bool seen = false;
  // A resize reaches the engine as PreviewDlgHook with the frame's handle and 5. Other hook calls
  // may come in between, so the log is searched.
  for (const auto& line : fake::engine().lines()) seen |= line == "PreviewDlgHook(" + h + ", 5, 0, 0)";
  EXPECT_TRUE(seen);
}

// --- the view ------------------------------------------------------------------------------------

TEST_F(HostTest, ViewAttachesAndShakesHands) {
  // The hook hands out preview handle 7 only for the ready message and answers 0 for everything
  // else.
  fake::engine().on("PreviewDlgHook", [](fake::Call& c) -> std::uint64_t { return c.args[1] == engine::kMsgPreviewReady ? 7 : 0; });
  // The window states written here (2 and 1) are expected to leave the main window minimised and
  // the frame maximised after the hand-shake.
  fake::engine().on("KZGetWindowStates", [](fake::Call& c) {
    c.setU32(1, 2);
    c.setU32(2, 1);
    return 0u;
  });
  ASSERT_TRUE(start());
  CPrevFram* frame = openPreview();
  CPrevView* view = viewOf(frame);
  ASSERT_NE(view, nullptr);
  std::string v = std::to_string(view->m_hWnd);
  auto lines = fake::engine().lines();
  auto at = [&](const std::string& s) { return std::find(lines.begin(), lines.end(), s) - lines.begin(); };
  // When the view is created, KZAttachPreview comes before the view's PreviewDlgHook call, and
  // that call appears at all. The handle stays 0 until the ready message.
  EXPECT_LT(at("KZAttachPreview(0, " + v + ", 0, 0)"), at("PreviewDlgHook(" + v + ", 272, 0, 0)"));
  EXPECT_LT(at("PreviewDlgHook(" + v + ", 272, 0, 0)"), static_cast<long>(lines.size()));
  EXPECT_EQ(view->m_hPreview, 0u);

  fake::engine().clearLog();
  // The ready message is answered 1 and stores the handle from the hook. Then the window states
  // are read and KZPreviewReady is called with that handle.
  EXPECT_EQ(view->SendMessage(engine::kMsgPreviewReady), 1);
  EXPECT_EQ(view->m_hPreview, 7u);
  std::vector<std::string> handShake;
  for (const auto& line : fake::engine().lines())  // without the frame's size changes
    if (line.rfind("PreviewDlgHook(" + std::to_string(frame->m_hWnd), 0) != 0) handShake.push_back(line);
  EXPECT_THAT(handShake,
              ElementsAre("PreviewDlgHook(" + v + ", 1046, 0, 0)", "KZGetWindowStates(7, &, &, 0, 0)",
                          "KZPreviewReady(7, 0, 0)"));
  EXPECT_TRUE(main()->IsIconic());
  EXPECT_TRUE(frame->IsZoomed());
}

TEST_F(HostTest, PageAndZoomReports) {
  ASSERT_TRUE(start());
  CPrevView* view = viewOf(openPreview());
  ASSERT_NE(view, nullptr);
  CStatusBar& bar = main()->m_wndStatusBar;
  // The low word is the page and the high word the page count: MAKELPARAM(3, 7) shows "3/7" and 0
  // shows "0/0".
  view->SendMessage(WM_COMMAND, engine::kCmdPageReport, MAKELPARAM(3, 7));
  EXPECT_EQ(bar.GetPaneText(bar.CommandToIndex(kPanePage)), "3/7");
  view->SendMessage(WM_COMMAND, engine::kCmdPageReport, 0);
  EXPECT_EQ(bar.GetPaneText(bar.CommandToIndex(kPanePage)), "0/0");
  // A non-zero high word in wParam makes the message something else, so the pane keeps "0/0".
  view->SendMessage(WM_COMMAND, MAKEWPARAM(kCmdPageReport, 1), MAKELPARAM(5, 9));  // not a page report
  EXPECT_EQ(bar.GetPaneText(bar.CommandToIndex(kPanePage)), "0/0");

  // A fresh view takes a report of 0 as 100; the same zoom again changes nothing.
  view->SendMessage(WM_COMMAND, engine::kCmdZoomReport, 0);
  EXPECT_EQ(view->m_nZoom, 100);
  EXPECT_EQ(bar.GetPaneText(bar.CommandToIndex(kPaneZoom)), "100%");
  view->SendMessage(WM_COMMAND, engine::kCmdZoomReport, 150);
  EXPECT_EQ(bar.GetPaneText(bar.CommandToIndex(kPaneZoom)), "150%");
  // The pane is overwritten with "x". A repeated report of 150 must leave it, which shows an
  // unchanged zoom is not written again.
  bar.SetPaneText(bar.CommandToIndex(kPaneZoom), "x");
  view->SendMessage(WM_COMMAND, engine::kCmdZoomReport, 150);
  EXPECT_EQ(bar.GetPaneText(bar.CommandToIndex(kPaneZoom)), "x");
  // With a high word in wParam the report is ignored, and the view's zoom stays 150.
  view->SendMessage(WM_COMMAND, MAKEWPARAM(kCmdZoomReport, 1), 200);
  EXPECT_EQ(view->m_nZoom, 150);

  // Switching windows shows each one's values.
  CPrevView* other = viewOf(openPreview("B"));
  other->SendMessage(WM_COMMAND, engine::kCmdPageReport, MAKELPARAM(1, 4));
  EXPECT_EQ(bar.GetPaneText(bar.CommandToIndex(kPanePage)), "1/4");
  // Activating the first frame again shows its own stored values, 0/0 and 150%, rather than B's.
  user::activateChild(*view->GetParentFrame());
  EXPECT_EQ(bar.GetPaneText(bar.CommandToIndex(kPanePage)), "0/0");
  EXPECT_EQ(bar.GetPaneText(bar.CommandToIndex(kPaneZoom)), "150%");
}

// The status panes follow the preview in front: the report of a preview in the background changes
// nothing; a preview that the engine shows comes to the front with the keyboard focus on its page;
// with no preview in front any longer (minimised or closed), the panes are empty.
TEST_F(HostTest, StatusPanesFollowThePreviewInFront) {
  ASSERT_TRUE(start());
  CPrevFram* a = openPreview("A");
  CPrevFram* b = openPreview("B");
  ASSERT_EQ(activeFrame(), b);
  CStatusBar& bar = main()->m_wndStatusBar;
  auto panes = [&] {
    return bar.GetPaneText(bar.CommandToIndex(kPanePage)) + " " + bar.GetPaneText(bar.CommandToIndex(kPaneZoom));
  };
  // Reports from A, which is in the background, must not reach the panes. They still show B's 1/4
  // and 100%.
  viewOf(b)->SendMessage(WM_COMMAND, engine::kCmdPageReport, MAKELPARAM(1, 4));
  viewOf(b)->SendMessage(WM_COMMAND, engine::kCmdZoomReport, 100);
  viewOf(a)->SendMessage(WM_COMMAND, engine::kCmdPageReport, MAKELPARAM(2, 5));
  viewOf(a)->SendMessage(WM_COMMAND, engine::kCmdZoomReport, 150);
  EXPECT_EQ(panes(), "1/4 100%");

  // A show request of 4 at A brings A to the front, shows its stored 2/5 and 150%, and puts the
  // focus on its preview control.
  PreviewCopyDataBuilder normal(9, 14);
  normal.u32(10, 4);
  SendRecord(a, normal);
  EXPECT_EQ(activeFrame(), a);
  EXPECT_EQ(panes(), "2/5 150%");
  EXPECT_EQ(CWnd::GetFocus(), viewOf(a)->GetDlgItem(static_cast<int>(kPreviewControlId)));

  // Minimising A makes B the front frame and brings its values back.
  user::minimizeBox(*a);
  EXPECT_EQ(activeFrame(), b);
  EXPECT_EQ(panes(), "1/4 100%");
  // Closing the last front frame empties both panes, leaving only the joining space.
  user::closeBox(*b);
  PumpMessages();
  EXPECT_EQ(activeFrame(), nullptr);
  EXPECT_EQ(panes(), " ");
}

TEST_F(HostTest, TabsFromCode17) {
  ASSERT_TRUE(start());
  CPrevView* view = viewOf(openPreview());
  ASSERT_NE(view, nullptr);
  auto* tabs = dynamic_cast<CTabCtrl*>(view->GetDlgItem(engine::kTabControlId));
  ASSERT_NE(tabs, nullptr);
  auto tab = [&](std::uint16_t n, const std::string& at16, const std::string& at88) {
    // An 89-byte code-17 record: tab number at 10, one text at 16 and another at 88.
    PreviewCopyDataBuilder r(17, 89);
    r.u16(10, n).text(16, at16).text(88, at88);
    return SendRecord(view, r);
  };
  // Tab 2 has an empty text at 88, so the text at 16 is used.
  tab(2, "Zwei", "");
  // Tab 1 has a non-empty text at 88, which wins over "kurz".
  tab(1, "kurz", "Eins lang");
  // Tab 0 is ignored, so two tabs remain.
  tab(0, "Null", "");  // tab numbers count from 1
  ASSERT_EQ(tabs->GetItemCount(), 2);
  // The tabs are ordered by number, so tab 1 comes first although it arrived second. Each tab's
  // lParam holds its number.
  EXPECT_EQ(tabs->GetItemText(0), "Eins lang");
  EXPECT_EQ(tabs->GetItemText(1), "Zwei");
  TCITEM item;
  item.mask = TCIF_PARAM;
  tabs->GetItem(1, &item);
  EXPECT_EQ(item.lParam, 2);

  // Too short to decide which text counts, or a text without its end: ignored.
  std::string shortRec = PreviewCopyDataBuilder(17, 88).u16(10, 3).text(16, "Drei").bytes().substr(0, 88);
  SendRecord(view->m_hWnd, shortRec);
  std::string open = PreviewCopyDataBuilder(17).u16(10, 3).text(88, "Drei").bytes();
  // pop_back removes the last text's terminator.
  open.pop_back();
  SendRecord(view->m_hWnd, open);
  EXPECT_EQ(tabs->GetItemCount(), 2);

  HWND control = GetDlgItem(view->m_hWnd, engine::kPreviewControlId);
  ASSERT_NE(control, 0u);
  const auto& msgs = fake::engine().controlMessages();
  // The control is expected to get message 1053 twice, matching the two tabs added. Choosing the
  // second tab sends 1052 with that tab's number, 2.
  EXPECT_EQ(std::count(msgs.begin(), msgs.end(), std::to_string(control) + " 1053 0 0"), 2);
  user::selectTab(tabs, 1);
  EXPECT_EQ(msgs.back(), std::to_string(control) + " 1052 2 0");
}

TEST_F(HostTest, ExitCommandDestroysViewWithoutEngineCall) {
  ASSERT_TRUE(start());
  CPrevFram* frame = openPreview();
  CPrevView* view = viewOf(frame);
  HWND v = view->m_hWnd;
  fake::engine().clearLog();
  // ID_APP_EXIT at the view destroys it without calling the engine. The only calls logged are the
  // frame's own PreviewDlgHook size reports.
  view->SendMessage(WM_COMMAND, ID_APP_EXIT, 0);
  FlushDeferredDeletes();
  EXPECT_FALSE(IsWindow(v));
  for (const auto& n : names()) EXPECT_EQ(n, "PreviewDlgHook");  // only size changes of the frame
}

TEST_F(HostTest, PreviewMenuLosesItemsWhenAnotherPreviewOpens) {
  ASSERT_TRUE(start());
  CPrevFram* first = openPreview("A");
  CMenu* shared = first->sharedMenu();
  ASSERT_NE(shared, nullptr);
  EXPECT_NE(shared->GetMenuState(kCmdReloadJob, MF_BYCOMMAND), MENU_FAILED);
  // Opening B while A's menu is shown removes the reload and job-setup items from the shared menu.
  openPreview("B");  // created while A's menu is the one shown
  EXPECT_EQ(shared->GetMenuState(kCmdReloadJob, MF_BYCOMMAND), MENU_FAILED);
  EXPECT_EQ(shared->GetMenuState(kCmdJobSetup, MF_BYCOMMAND), MENU_FAILED);
}

TEST_F(HostTest, RecordsReachOnlyTheirReceivers) {
  ASSERT_TRUE(start());
  CPrevFram* frame = openPreview();
  CPrevView* view = viewOf(frame);
  auto* tabs = dynamic_cast<CTabCtrl*>(view->GetDlgItem(engine::kTabControlId));
  PreviewOptions before = app_->m_options;
  // Codes 7 and 17 at the frame, 7, 8, 9, 10 and 16 at the view: nothing happens.
  std::vector<PreviewCopyDataBuilder> records;
  records.emplace_back(7);
  records.back().text(6, "Noch eins");
  records.emplace_back(17);
  records.back().u16(10, 1).text(16, "Tab").text(88, "");
  // Codes 7 and 17 go to both the frame and the view. Only the view acts on code 17, which adds
  // one tab; code 7 opens nothing.
  for (CWnd* receiver : {static_cast<CWnd*>(frame), static_cast<CWnd*>(view)}) {
    for (auto& r : records) SendRecord(receiver, r);
  }
  // Lock, show and option records sent to the view change neither counter, the frame's size or the
  // options.
  PreviewCopyDataBuilder lock(8);
  lock.u16(6, PreviewCopyData::kItemFrameCloseLock).u32(8, 1);
  SendRecord(view, lock);
  lock.u16(6, PreviewCopyData::kItemMainCloseLock);
  SendRecord(view, lock);
  PreviewCopyDataBuilder show(9);
  show.u32(10, 1);
  SendRecord(view, show);
  PreviewCopyDataBuilder options(10);
  options.u32(6, 5).image(PreviewOptions());
  SendRecord(view, options);
  EXPECT_EQ(main()->children().size(), 1u);
  EXPECT_EQ(tabs->GetItemCount(), 1);  // only the view's own code 17
  EXPECT_EQ(frame->m_nCloseLock, 0);
  EXPECT_EQ(app_->m_nCloseLock, 0);
  EXPECT_FALSE(frame->IsZoomed());
  EXPECT_EQ(app_->m_options.bytes(), before.bytes());
}

TEST_F(HostTest, BlocksAndOutParametersStartZeroedWithSizeWord) {
  int blocks = 0, bad = 0;
  // Every options block must arrive with size word 200 and all other bytes 0. Afterwards the block
  // is filled with 0xAB, so a block reused without clearing would count as bad on the next call.
  fake::engine().on("KZGetPreviewOptions", [&](fake::Call& c) -> std::uint64_t {
    const std::uint8_t* b = c.ptr<std::uint8_t>(4);
    ++blocks;
    bool zero = true;
    for (std::size_t i = 2; i < PreviewOptions::kSize; ++i) zero &= b[i] == 0;
    if (engine::readU16(b) != 200 || !zero) ++bad;
    std::memset(c.ptr<std::uint8_t>(4) + 2, 0xAB, PreviewOptions::kSize - 2);  // leave garbage behind
    return 1;
  });
  // The two window-state outputs must be 0 before the engine writes them.
  fake::engine().on("KZGetWindowStates", [&](fake::Call& c) -> std::uint64_t {
    if (*c.ptr<std::uint32_t>(1) != 0 || *c.ptr<std::uint32_t>(2) != 0) ++bad;
    return 0;
  });
  // The setting buffer must be zero for its full length, as given in argument 4.
  fake::engine().on("KZGetSetting", [&](fake::Call& c) -> std::uint64_t {
    const std::uint8_t* b = c.ptr<std::uint8_t>(3);
    for (std::size_t i = 0; i < c.args[4]; ++i) bad += b[i] != 0;
    return 0;
  });
  ASSERT_TRUE(start());
  CPrevFram* a = openPreview("A");
  viewOf(a)->SendMessage(engine::kMsgPreviewReady);
  openPreview("B");
  EXPECT_GE(blocks, 6);  // start-up, first paints, each frame's toolbar and first paint
  EXPECT_EQ(bad, 0);
  // Every KZGetSetting answers 0 (not found), so the frame falls back to table 1 with 8 rows.
  EXPECT_EQ(ZoomTableRows(a->m_pZoomTable), 8);  // setting not found: table 1
}

TEST_F(HostTest, DocumentWithoutViewDoesNotReachEngine) {
  ASSERT_TRUE(start());
  DialogScript script;
  CPrevDoc doc;
  // The document lives on the stack, so it must not delete itself.
  doc.autoDelete = false;
  fake::engine().clearLog();
  // Without a view, opening and saving both fail and no engine call is made. Only the save failure
  // shows a box, naming the path.
  EXPECT_FALSE(doc.OnOpenDocument("/daten/a.kzf"));
  EXPECT_FALSE(doc.OnSaveDocument("/daten/a.kzf"));
  EXPECT_TRUE(names().empty());
  ASSERT_EQ(script.log().size(), 1u);
  EXPECT_NE(script.log()[0].text.find("nicht unter \"/daten/a.kzf\" gespeichert"), std::string::npos);
}

TEST_F(HostTest, SendsToGoneWindowsAnswerZero) {
  ASSERT_TRUE(start());
  CPrevFram* frame = openPreview();
  HWND v = viewOf(frame)->m_hWnd;
  frame->SendMessage(WM_COMMAND, ID_APP_EXIT, 0);
  FlushDeferredDeletes();
  // After the view is destroyed, a message sent to its old handle returns 0.
  EXPECT_EQ(platform::windows::SendMessage(v, WM_COMMAND, engine::kCmdPageReport, 1), 0);
}

}  // namespace
}  // namespace print::preview::testing

// The resource-file reader: what it reads, what it refuses, and a bounded mutation fuzz run.
#include "platform/windows/resources.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/windows/test_app.h"

namespace platform::windows {
namespace {

// Writes the test library into a temporary folder only to read its text back, then deletes the
// folder. Parses of this text therefore pass an empty folder, so no image file is looked at.
std::string sampleText() {
  std::string folder = testing::TempFolder("res");
  std::ifstream in(testing::WriteTestResources(folder));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(folder);
  return text;
}

// With an empty folder the image paths stay as written, relative, which is what the icon and
// bitmap checks at the end expect.
TEST(Resources, ReadsEveryKindById) {
  ResourceParse r = ParseResources(sampleText(), "test.krc", "");
  ASSERT_TRUE(r.ok) << r.error;
  const ResourceData& d = *r.data;
  EXPECT_EQ(d.strings.at(300), "\nTest\nTestdokument\nTestdateien (*.tst)\n.tst\nTest.Document\nTestdokument");
  EXPECT_EQ(d.strings.at(0xE000), "Testprogramm");
  const CMenu& m = d.menus.at(100);
  ASSERT_EQ(m.GetMenuItemCount(), 2);
  EXPECT_EQ(m.GetMenuString(0, MF_BYPOSITION), "&Datei");
  EXPECT_EQ(m.GetSubMenu(0)->GetMenuString(ID_FILE_OPEN, MF_BYCOMMAND), "\xC3\x96&ffnen...");
  // Queried by command on the menu bar itself, so this passes only if the lookup reaches items
  // inside pop-ups.
  EXPECT_NE(m.GetMenuState(ID_FILE_MRU_FILE1, MF_BYCOMMAND) & MF_GRAYED, 0u);
  // Masking with MF_SEPARATOR and comparing to it checks that the separator bit is set at position
  // 2 of the first pop-up.
  EXPECT_EQ(m.GetSubMenu(0)->GetMenuState(2, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
  const AcceleratorTable& a = d.accelerators.at(100);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_TRUE(a[0].ctrl);
  EXPECT_EQ(a[0].key, static_cast<UINT>('N'));
  EXPECT_EQ(a[1].key, 0x74u);  // F5
  const DialogTemplate& form = d.dialogs.at(400);
  EXPECT_TRUE(form.child);
  ASSERT_EQ(form.controls.size(), 2u);
  EXPECT_EQ(form.controls[0].cls, "class:TESTPREVIEW");
  EXPECT_TRUE(form.controls[0].style & WS_VSCROLL);
  const DialogTemplate& print = d.dialogs.at(161);
  EXPECT_EQ(print.caption, "Drucken");
  EXPECT_TRUE(print.controls[1].style & WS_GROUP);
  EXPECT_EQ(print.controls[1].rect, (RECT{10, 30, 110, 42}));
  EXPECT_EQ(d.icons.at(100), "img/app.png");
  EXPECT_EQ(d.bitmaps.at(2001), "img/b2001.png");
}

// A refusal must carry the expected fragment, start with the file name and a colon, and leave data
// null, so no partial library escapes a failed parse.
TEST(Resources, RefusesMalformedInputWithLineAndReason) {
  struct Case {
    const char* text;
    const char* message;  // part of the expected message
  };
  // Each entry breaks one rule: header, argument count, id range, number syntax, quoting and
  // escapes, duplicates, block nesting, unknown words, key names, dialog sizes, control classes,
  // coordinate range, image paths, UTF-8, control characters, and a statement that starts with
  // text.
  const Case cases[] = {
      {"", "KZRES 1"},
      {"KZRES 2\n", "KZRES 1"},
      {"KZRES 1\nstring 5\n", "zu wenige"},
      {"KZRES 1\nstring 5 \"a\" \"b\"\n", "zu viele"},
      {"KZRES 1\nstring 0 \"a\"\n", "1..65535"},
      {"KZRES 1\nstring 70000 \"a\"\n", "1..65535"},
      {"KZRES 1\nstring 12x \"a\"\n", "keine Zahl"},
      {"KZRES 1\nstring 5 \"a\nstring 6 \"b\"\n", "Anf\xC3\xBChrungszeichen"},
      {"KZRES 1\nstring 5 \"a\\q\"\n", "Escape"},
      {"KZRES 1\nstring 5 \"a\\x0\"\n", "\\x"},
      {"KZRES 1\nstring 5 \"a\\x00\"\n", "\\x00"},
      {"KZRES 1\nstring 5 \"a\"\nstring 5 \"b\"\n", "doppelt"},
      {"KZRES 1\nmenu 1\n  item 5 \"a\"\n", "ohne end"},
      {"KZRES 1\nmenu 1\n  popup \"a\"\n  end\n", "ohne end"},
      {"KZRES 1\nend\n", "ohne offenen Block"},
      {"KZRES 1\nmenu 1\n  string 5 \"x\"\nend\n", "unerwartet"},
      {"KZRES 1\nmenu 1\n  item 5 \"a\" bold\nend\n", "unbekannte Angabe"},
      {"KZRES 1\naccelerators 1\n  key Hyper+A 5\nend\n", "Umschalttaste"},
      {"KZRES 1\naccelerators 1\n  key F25 5\nend\n", "1..24"},
      {"KZRES 1\naccelerators 1\n  key Ctrl+ 5\nend\n", "unbekannte Taste"},
      {"KZRES 1\ndialog 5 0 10 \"x\"\nend\n", "Breite"},
      {"KZRES 1\ndialog 5 10 10 \"x\" modal\nend\n", "unbekannte Angabe"},
      {"KZRES 1\ndialog 5 10 10 \"x\"\n  control 1 slider 0 0 1 1 \"\"\nend\n", "unbekannte Klasse"},
      {"KZRES 1\ndialog 5 10 10 \"x\"\n  control 1 edit 0 0 1 1 \"\"\n  control 1 edit 0 0 1 1 \"\"\nend\n", "doppelt"},
      {"KZRES 1\ndialog 5 10 10 \"x\"\n  control 1 edit 0 0 40000 1 \"\"\nend\n", "0..32767"},
      {"KZRES 1\nicon 5 \"/etc/passwd\"\n", "relativer Pfad"},
      {"KZRES 1\nicon 5 \"../x.png\"\n", "neben der Ressourcendatei"},
      {"KZRES 1\nicon 5 \"a//b.png\"\n", "neben der Ressourcendatei"},
      {"KZRES 1\nbitmap 5 img.png\n", "Anf\xC3\xBChrungszeichen"},
      {"KZRES 1\nwidget 5\n", "unbekannte Anweisung"},
      {"KZRES 1\nstring 5 \"\xC3\x28\"\n", "UTF-8"},
      {"KZRES 1\nstring 5 \"a\x01\"\n", "Steuerzeichen"},
      {"KZRES 1\n\"text\"\n", "Anweisung erwartet"},
  };
  // rfind(prefix, 0) == 0 is the starts-with test, since rfind from position 0 only matches at the
  // start.
  for (const Case& c : cases) {
    ResourceParse r = ParseResources(c.text, "bad.krc", "");
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_NE(r.error.find(c.message), std::string::npos) << c.text << " -> " << r.error;
    EXPECT_EQ(r.error.rfind("bad.krc:", 0), 0u) << r.error;
    EXPECT_EQ(r.data, nullptr);
  }
  ResourceParse r = ParseResources("KZRES 1\n\nstring 5 \"a\"\nwidget\n", "bad.krc", "");
  EXPECT_EQ(r.error, "bad.krc:4: unbekannte Anweisung: widget");
}

// Loads from a real folder, so every named image must exist and paths come back absolute, joined
// to the folder with "/".
TEST(Resources, ImageFilesMustExistBesideTheLibrary) {
  std::string folder = testing::TempFolder("img");
  std::string path = testing::WriteTestResources(folder);
  HMODULE m = LoadResourceLibrary(path);
  ASSERT_NE(m, 0u) << LastResourceError();
  // Every lookup goes to the current module, so the handle must be set before LoadIcon and
  // LoadMenu.
  AfxSetResourceHandle(m);
  HICON icon = LoadIcon(100);
  EXPECT_NE(icon, 0u);
  EXPECT_EQ(IconFile(icon), folder + "/img/app.png");
  EXPECT_EQ(LoadIcon(4711), 0u);
  EXPECT_EQ(BitmapFile(2002), folder + "/img/b2002.png");
  EXPECT_NE(LoadMenu(300), nullptr);
  EXPECT_EQ(LoadMenu(301), nullptr);
  // Freeing the current module also clears the resource handle, and icon handles from it stop
  // resolving, so IconFile returns empty.
  FreeResourceLibrary(m);
  EXPECT_EQ(AfxGetResourceHandle(), 0u);
  EXPECT_EQ(IconFile(icon), "");

  // One missing image makes the whole load fail, and the message names that path as written in the
  // library, not as an absolute path.
  std::filesystem::remove(folder + "/img/b2007.png");
  EXPECT_EQ(LoadResourceLibrary(path), 0u);
  EXPECT_NE(LastResourceError().find("Bilddatei fehlt: img/b2007.png"), std::string::npos) << LastResourceError();
  EXPECT_EQ(LoadResourceLibrary(folder + "/none.krc"), 0u);
  EXPECT_NE(LastResourceError().find("kann nicht gelesen werden"), std::string::npos);
  std::filesystem::remove_all(folder);

  // A linked folder inside the resource folder that leads out of it: refused.
  folder = testing::TempFolder("img");
  path = testing::WriteTestResources(folder);
  std::string outside = testing::TempFolder("outside");
  // The folder TempFolder made is removed, so only its name serves as the rename target for img.
  std::filesystem::remove(outside);
  std::filesystem::rename(folder + "/img", outside);
  // The library text is unchanged and "img/" still looks relative and inside, so only resolving
  // the link can reveal that it leads outside.
  std::filesystem::create_directory_symlink(outside, folder + "/img");
  EXPECT_EQ(LoadResourceLibrary(path), 0u);
  EXPECT_NE(LastResourceError().find("au\xC3\x9F" "erhalb des Ressourcenordners: img/"), std::string::npos)
      << LastResourceError();
  std::filesystem::remove_all(folder);
  std::filesystem::remove_all(outside);
}

// Mutated libraries never crash the reader (run under the sanitizers in the ASan build), and a
// refusal always names the file and line. Deterministic seed, bounded in count and time.
TEST(Resources, FuzzedInputIsReadOrRefusedCleanly) {
  // The fixed seed replays the same mutations on every run, so a failure can be reproduced. The
  // deadline and the 200000 cap bound the run on any machine.
  const std::string sample = sampleText();
  std::mt19937 rng(20261217);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Tokens are pieces of the syntax: quotes, escapes, block openers and "end", stray high bytes,
  // an overlong number and the comment mark. They steer mutations into deeper parser states than
  // random bytes reach.
  const char* tokens[] = {"\"", "\\", "\\x", "end\n", "popup \"p\"\n", "item 1 \"i\"\n", "0x", "\n", " ",
                          "control 1 class: 0 0 1 1 \"\"\n", "menu 7\n", "dialog 9 1 1 \"d\"\n", "\xC3", "\xFF",
                          "key Ctrl+Alt+Shift+F9 1\n", "99999999999", "#"};
  int accepted = 0, refused = 0;
  for (int i = 0; i < 200000 && std::chrono::steady_clock::now() < deadline; ++i) {
    std::string t = sample;
    int edits = 1 + static_cast<int>(rng() % 8);
    // The emptiness guard matters because case 3 can truncate to zero, and rng() % t.size() would
    // then divide by zero.
    for (int e = 0; e < edits && !t.empty(); ++e) {
      size_t at = rng() % t.size();
      // Six edits: overwrite a byte, erase up to 16 bytes, insert a token, truncate, copy a slice
      // of up to 64 bytes elsewhere (substr clamps at the end), or swap two bytes.
      switch (rng() % 6) {
        case 0: t[at] = static_cast<char>(rng() % 256); break;
        case 1: t.erase(at, 1 + rng() % 16); break;
        case 2: t.insert(at, tokens[rng() % (sizeof tokens / sizeof *tokens)]); break;
        case 3: t.resize(at); break;
        case 4: {
          size_t from = rng() % t.size();
          t.insert(at, t.substr(from, 1 + rng() % 64));
          break;
        }
        default: std::swap(t[at], t[rng() % t.size()]); break;
      }
    }
    ResourceParse r = ParseResources(t, "fuzz.krc", "");
    // An accepted parse must also deliver data; only refusals are checked for the file-name
    // prefix.
    if (r.ok) {
      ++accepted;
      ASSERT_NE(r.data, nullptr);
    } else {
      ++refused;
      ASSERT_EQ(r.error.rfind("fuzz.krc:", 0), 0u) << r.error;
    }
  }
  // A refusal proves the mutations actually broke files. More than 100 parses proves the deadline
  // did not cut the run to almost nothing.
  EXPECT_GT(refused, 0);
  EXPECT_GT(accepted + refused, 100);
}

}  // namespace
}  // namespace platform::windows

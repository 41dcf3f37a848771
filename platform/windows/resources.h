// Resource libraries: menus, accelerators, dialog templates, strings, icons and toolbar bitmaps by
// numeric id, read from a text file of our own format with the images as files beside it.
//
// A program loads a library (LoadResourceLibrary) and makes it the current resource module
// (AfxSetResourceHandle); every lookup below goes to the current module. The reader refuses a
// malformed file as a whole, with a message "file:line: what is wrong"; nothing of it is loaded.
//
// The format (UTF-8 text; one statement a line; "#" starts a comment line; blank lines are free):
//
//   KZRES 1                                  first line, always
//   string 15394 "Druckauftrag wählen"      (texts: "..." with \" \\ \n \t \xHH escapes)
//   menu 30005                               a menu bar: pop-ups, items and separators
//     popup "&Datei"
//       item 1542 "Ö&ffnen...\tStrg+O"     
//       separator
//       item 0xE141 "&Beenden"
//     end
//   end
//   accelerators 30005                       key: modifiers joined by "+" and a key name
//     key Ctrl+O 1542                        (A-Z, 0-9, F1-F24, Esc, Enter, Space, Tab,
//     key F5 1013                             Back, Del, Ins, Home, End, PgUp, PgDn, Left,
//   end                                       Right, Up, Down, or a virtual-key number)
//   dialog 127 180 60 "Seite"                width and height; "child" after the caption makes
//     control 1176 edit 10 10 60 14 ""       a form (a child dialog without its own frame)
//     control 1 defbutton 120 10 50 14 "OK"  classes: static, button, defbutton, radio, check,
//   end                                       edit, combo, tabs, listview, group, or
//                                             class:NAME for a registered window class;
//                                             after the text: hidden, disabled, tabstop,
//                                             group, hscroll, vscroll
//   icon 30005 "icons/app.png"               an image file beside the library (a relative
//   bitmap 1542 "toolbar/1542.png"           path that stays inside the library's folder)
//
// Numbers are decimal or 0x-hexadecimal; ids lie in 1..65535 (menu items may use 0xE000 ids and
// above), and no id appears twice within a kind.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows/menu.h"
#include "platform/windows/types.h"

namespace platform::windows {

struct DialogControl {
  UINT id = 0;
  std::string cls;  // "static", "button", ..., or the registered class name after "class:"
  RECT rect;
  std::string text;
  DWORD style = 0;  // WS_VISIBLE, WS_DISABLED, WS_TABSTOP, WS_GROUP, WS_HSCROLL, WS_VSCROLL, BS_*
};

struct DialogTemplate {
  UINT id = 0;
  int width = 0;
  int height = 0;
  std::string caption;
  bool child = false;
  std::vector<DialogControl> controls;
};

struct ResourceData {
  std::string folder;  // where the image files are
  std::map<UINT, std::string> strings;
  std::map<UINT, CMenu> menus;
  std::map<UINT, AcceleratorTable> accelerators;
  std::map<UINT, DialogTemplate> dialogs;
  std::map<UINT, std::string> icons;    // resource id -> image path (absolute once loaded)
  std::map<UINT, std::string> bitmaps;  // resource id -> image path
};

struct ResourceParse {
  bool ok = false;
  std::string error;  // "name:line: message" when not ok
  std::shared_ptr<ResourceData> data;
};

// Parses `text`. `name` appears in messages. With a non-empty `folder` every image file named must
// exist there; with an empty one the files are not looked at.
ResourceParse ParseResources(std::string_view text, const std::string& name, const std::string& folder);
// Reads the file (at most 8 MiB) and parses it with its own folder.
ResourceParse ReadResourceFile(const std::string& path);

// Loads a resource library; 0 when it cannot be read or is malformed (the reason: LastResourceError,
// also written to the trace).
HMODULE LoadResourceLibrary(const std::string& path);
std::string LastResourceError();
BOOL FreeResourceLibrary(HMODULE module);
const ResourceData* ResourcesOf(HMODULE module);

void AfxSetResourceHandle(HINSTANCE module);
HINSTANCE AfxGetResourceHandle();

// Lookups in the current resource module.
BOOL LoadString(UINT id, std::string& out);
std::string ResourceString(UINT id);  // empty when missing
std::unique_ptr<CMenu> LoadMenu(UINT id);  // a copy; null when missing
const AcceleratorTable* LoadAccelerators(UINT id);
const DialogTemplate* FindDialogTemplate(UINT id);
HICON LoadIcon(UINT id);  // 0 when missing
std::string IconFile(HICON icon);  // the image of an icon; empty for an unknown handle
std::string BitmapFile(UINT id);   // the toolbar bitmap with that id; empty when missing

}  // namespace platform::windows

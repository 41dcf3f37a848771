// The demo installation of the menu shell, as mkdemo makes it: the menu files as a delivered
// installation holds them (written by the menu catalogue updater, with the base menus that lead
// to its entries), the stand-ins' settings, and small files for the reorganisation programs.
//
//   demo::writeDemoInstallation("demo/data", &error);
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace demo {

// An entry of the base menus that a delivered installation holds: it opens menu `opens` from menu
// `menu` (key menu/opens, no program, class "N"). The catalogues write into the menus below them.
struct BaseEntry {
  int menu;
  int opens;
  std::array<std::uint8_t, 40> text;  // code page 850, blank-padded
};
std::span<const BaseEntry> baseMenus();

// What to do with files of the installation that stand in the folder already.
enum class Existing {
  Replace,  // replace them
  Refuse,   // change nothing and fail, naming the first of them
};

// The names of the files that an installation consists of, in its folder; the demo's include
// those of the reorganisation programs.
std::vector<std::string> installationFiles(bool withRebuildFiles = true);

// The installation of `type` ("TARMIK" or "GRAVIL") in `dir` (made when missing, with the folders
// on the way): FT00.DAT (system open), FX00.DAT (the demo users), SUITE.CFG, the menu as a
// delivered installation holds it (the menu catalogue updater's entries for the installation,
// with the rights that it grants the normal users of every client, and the base menus that lead
// to them, only those above a menu that holds something), and the small files of the four
// reorganisation programs (rebuild_files.h). Whole or not at all: every name is looked at first
// (with Existing::Refuse each must be free; with Existing::Replace each must be free or a plain
// file of one name that nobody uses, else nothing is written), then the installation is made in a
// build folder beside its files (the updater runs there, in this process) and its files are put
// in their places together. A failure, or an interrupt, leaves `dir` as it was, and removes it
// where this run made it; `error` then gets the line, ending in what is kept ("; demo/data bleibt
// unverändert", "; demo/data ist nicht angelegt"). `interrupted` is asked between the steps
// (default: platform::runtime::pendingInterrupt): a signal number gives the run up.
bool writeDemoInstallation(const std::string& dir, std::string* error = nullptr,
                           const std::string& type = "TARMIK", Existing existing = Existing::Replace,
                           const std::function<int()>& interrupted = {});
// The menu installation alone (no files of the reorganisation programs), with other settings
// (those of demoSettings() that choose the catalogues).
bool writeInstallation(const std::string& dir, const std::map<std::string, std::string>& settings,
                       std::string* error = nullptr, Existing existing = Existing::Replace);

}  // namespace demo

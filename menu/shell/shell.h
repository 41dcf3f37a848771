// The menu shell PX01: one Shell object owns the shell's fields (ShellFields: CommonArea, the
// record areas and control blocks of its four files, the menu table and stack, the profile record)
// and its screen routines; its procedures are the object's private methods, and ShellMain runs
// them. Tests and the benchmark reach single procedures and fields through ShellPeer.
//
// The same sources make two builds, told apart by a ShellBuild chosen in each main(): `tarmik`
// (the current CommonArea, PX07 linked into the executable) and the older `gravil` (its shorter
// CommonArea and data block, a six-character version text, PX07 called by name only for
// installations that are not of type "GRAVIL", the profile loaded once the menu files are open).
//
//   menu::shell::Shell shell(menu::shell::kTarmikBuild);
//   shell.ShellMain();   // never returns: the run stops with the shell's return code
//
// MenuLoop is a state machine over the steps of the menu (MenuStep): each step does its work and
// names the next one, so a session of any length runs in constant stack depth.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "menu/screen/screen_routines.h"
#include "menu/shell/shell_fields.h"
#include "platform/files/extfh.h"
#include "records/build_layouts.h"
#include "records/common_area.h"
#include "records/field.h"
#include "records/file_status.h"
#include "records/menu_files.h"
#include "records/requests.h"
#include "records/screen_blocks.h"

namespace menu::shell {

// What differs between the two builds of the shell. The shell hands its layouts on by argument:
// to its screen routines, and as the records it passes. The executable registers the screen run
// time for the build's data block (platform/screen/dsgrun.h) and exports the build's name for the
// suite's programs that it loads (records/build_layouts.h).
struct ShellBuild {
  const records::BuildLayouts* layouts;  // CommonArea (with the build's version text), data block
  bool updaterOnlyForOtherTypes;  // PX07 is called only when InstallationType is not "GRAVIL"
  bool profileAfterMenuFiles;     // the profile is loaded (and PM3G run) after OpenMenuFiles
  std::span<const std::string_view> addressCountPrograms;  // status form D
};
extern const ShellBuild kTarmikBuild;
extern const ShellBuild kGravilBuild;

// The steps of MenuLoop.
enum class MenuStep {
  MenuTop,          // top title, then BuildMenu
  BuildMenu,        // build and list the current menu, then the loop head
  CheckSystemLock,  // the loop head
  SystemLocked,
  MenuEvent,        // show the window, wait, dispatch
  MenuBack,
  ConfirmExit,
  SelectItem,
  SetTitle,
  RecheckLock,
  RunItem,
  OpenSubmenu,
  End,
};

class Shell {
 public:
  // Ends the run with the return code; must not return. Tests pass one that throws.
  using Stopper = std::function<void(std::int64_t returnCode)>;

  // Without a stopper the run ends through the run time's stop.
  explicit Shell(const ShellBuild& build, Stopper stopper = {});
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // The whole run: start-up, MenuLoop, ShellEnd. Never returns.
  [[noreturn]] void ShellMain();

 private:
  // Single procedures and fields, for the tests and the benchmark (menu/shell/shell_peer.h).
  friend class ShellPeer;

  // --- start-up and end -------------------------------------------------------------------------
  void LoadLibraries();    // the application and run-time libraries
  void ConfigureInput();   // mouse on, Esc as a key
  void ReadCommandLine();  // the command line into UserId and CommandOption
  void IdentifyUser();     // the start program PX00; stops the run when nobody is identified
  void LoadProfile();      // the user's profile through U009, PM3G when its check value differs
  void StartScreen();      // both blocks set up, the screenset "MPX01" started
  void CheckVersion();     // the menu header; PX00P and PX07 when the version is another
  [[noreturn]] void ShellEnd();
  void SetUserFlag();      // writes NewInMenuFlag into the user's InMenuFlag
  int CancelExit();        // closes the files still open; run when the run stops

  // --- program calls ----------------------------------------------------------------------------
  void CallProgram();
  void LoadFailed();
  void OpenMenuFiles();
  void CloseAndSave();
  void WaitLocked(records::FileStatus status);  // stops the run when the user cancels
  void CallProfile();

  // --- menu building ----------------------------------------------------------------------------
  void ResetPosition();
  void BuildMenu();     // MenuTable for CurrentMenu, then ListMenu
  void ListMenu();
  void StatusText();    // for LastCalledProgram
  bool EntryVisible();  // the visibility rules for the record in the FX01.DAT area

  // --- the menu loop ----------------------------------------------------------------------------
  void MenuLoop();
  MenuStep Step(MenuStep step);  // runs one step, returns the next
  // The steps; each returns the next one.
  MenuStep CheckSystemLock();
  MenuStep SystemLocked();
  MenuStep MenuEvent();    // show the window, wait, dispatch
  MenuStep MenuBack();     // one level up, or ConfirmExit at the top
  MenuStep ConfirmExit();
  MenuStep SelectItem();   // a submenu, or the program if the user has the right to it
  MenuStep SetTitle();     // the window title of the program through U007
  MenuStep RecheckLock();
  MenuStep RunItem();
  MenuStep OpenSubmenu();
  void LockToggle();
  void ItemHelp();

  // --- helpers ----------------------------------------------------------------------------------
  const records::CommonAreaLayout& area() const { return *build_.layouts->commonArea; }
  records::Bytes common() { return f_.CommonArea; }
  [[noreturn]] void Stop();  // the stopper with ReturnCode
  void setMessage(std::u8string_view line, std::string_view file = {}, std::string_view op = {});
  void fileOp(std::uint16_t op, platform::files::FileControlBlock& fcb) {
    platform::files::EXTFH(op, fcb);
  }
  // Runs `attempt` on `fcb` again while it finds the file or record locked, with the wait box
  // naming `fileId` between tries (the user's cancel stops the run); returns the last status.
  records::FileStatus whileLocked(platform::files::FileControlBlock& fcb, std::string_view fileId,
                                  const std::function<void()>& attempt);
  static constexpr std::string_view kStartProgram = "PX00";
  bool callingStartProgram() const;  // ProgramToCall is the start program
  bool isPrivileged() const;  // user level "M" or "H"
  MenuItem* selectedItem();   // the slot of EntryIndex, or nullptr when it is 0 or beyond the list
  void callCount(std::string_view program, bool positions);
  records::FileStatus readSystemRecord();
  void reopenSystemFileForInput();
  MenuStep dispatch();

  const ShellBuild& build_;
  ShellFields f_;          // the shell's fields
  ScreenRoutines screen_;  // on f_.CommonArea and f_.ReturnCode
  Stopper stopper_;
  int stopHook_ = -1;
};

}  // namespace menu::shell

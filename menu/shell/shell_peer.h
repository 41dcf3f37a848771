// What the shell's tests and its benchmark reach inside a Shell: single procedures and steps of the
// menu loop, and the fields they set up or look at. The programs themselves only run ShellMain;
// nothing else includes this header.
//
//   Shell shell(kTarmikBuild, [](std::int64_t rc) { throw Stopped{rc}; });
//   ShellPeer peer(shell);
//   records::setText(peer.ProgramToCall(), {0, 10}, "PZ01");
//   peer.CallProgram();
#pragma once

#include <array>
#include <cstdint>

#include "menu/shell/shell.h"

namespace menu::shell {

class ShellPeer {
 public:
  explicit ShellPeer(Shell& shell) : s_(shell) {}

  // --- procedures and steps ---------------------------------------------------------------------
  void ReadCommandLine() { s_.ReadCommandLine(); }
  void CallProgram() { s_.CallProgram(); }
  void OpenMenuFiles() { s_.OpenMenuFiles(); }
  void CloseAndSave() { s_.CloseAndSave(); }
  void BuildMenu() { s_.BuildMenu(); }
  void StatusText() { s_.StatusText(); }
  void LockToggle() { s_.LockToggle(); }
  void ItemHelp() { s_.ItemHelp(); }
  MenuStep Step(MenuStep step) { return s_.Step(step); }

  // --- fields -----------------------------------------------------------------------------------
  const records::CommonAreaLayout& area() const { return s_.area(); }
  records::Bytes common() { return s_.common(); }  // CommonArea
  ScreenRoutines& screen() { return s_.screen_; }
  std::int32_t ReturnCode() const { return s_.f_.ReturnCode; }
  std::uint8_t OpenFailedFlag() const { return s_.f_.OpenFailedFlag; }
  std::array<std::uint8_t, 10>& ProgramToCall() { return s_.f_.ProgramToCall; }
  std::array<std::uint8_t, 5>& LastCalledProgram() { return s_.f_.LastCalledProgram; }
  std::array<std::uint8_t, 2>& CurrentMenu() { return s_.f_.CurrentMenu; }
  std::uint16_t& EntryIndex() { return s_.f_.EntryIndex; }
  const std::array<MenuItem, kMenuSlots>& MenuTable() const { return s_.f_.MenuTable; }
  const std::array<std::uint8_t, 40>& LockBanner() const { return s_.f_.LockBanner; }
  const platform::files::FileControlBlock& FT00() const { return s_.f_.FT00; }

 private:
  Shell& s_;
};

}  // namespace menu::shell

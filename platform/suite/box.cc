/*
 * Shows a box procedure of the shell's screenset through DSGRUN, handing it a dialog control block
 * and a data block laid out for the build. showBox borrows the shell's control block and window
 * values from CommonArea and writes both back after the call; showBoxWithoutArea builds its own
 * control block and writes nothing back. Both return the answer byte, or 0 after printing the text
 * when DSGRUN is not found or reports a dialog error.
 */
#include "platform/suite/box.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/runtime/call.h"
#include "platform/suite/layout.h"
#include "platform/suite/suite.h"
#include "records/cp850.h"
#include "records/screen_blocks.h"

namespace platform::suite {

std::uint8_t showBox(std::uint8_t* commonArea, std::string_view procedure, std::string_view text) {
  const auto& L = layoutOf(commonArea);
  // A CommonArea layout of build "GRAVIL" takes kGravilDataLayout, any other kShellDataLayout.
  const auto& D = L.build == "GRAVIL" ? records::kGravilDataLayout : records::kShellDataLayout;
  records::Bytes area = areaOf(commonArea);
  records::DialogControlBlock control;
  records::copyField(control, area, L.DialogControlCopy);
  // Blank-filled, so fields not copied or set below reach DSGRUN as spaces.
  std::vector<std::uint8_t> data(D.kSize, ' ');
  records::copyField(data, D.WindowValues, area, L.ShellWindowData);
  records::setText(data, D.BoxText, text);
  records::setText(control, records::DialogControlLayout::DialogProcedure, procedure);
  auto r = platform::runtime::callProgram("DSGRUN", {control.data(), data.data()},
                                          platform::runtime::NotFound::Detect);
  if (!r.found || records::binaryBE(control, records::DialogControlLayout::DialogError) != 0) {
    std::fprintf(stderr, "%s\n", records::fromCp850(text).c_str());
    return 0;
  }
  // The procedure is blanked before the block goes back, so the shell's copy in CommonArea does
  // not keep the box procedure.
  records::fill(control, records::DialogControlLayout::DialogProcedure, ' ');
  records::copyField(area, L.DialogControlCopy, control);
  records::copyField(area, L.ShellWindowData, data, D.WindowValues);
  return data[D.BoxAnswer.offset];
}

std::uint8_t showBoxWithoutArea(std::string_view procedure, std::string_view text) {
  const auto& D = olderBuild() ? records::kGravilDataLayout : records::kShellDataLayout;
  using C = records::DialogControlLayout;
  records::DialogControlBlock control;
  // There is no shell copy to borrow from, so the block starts as blanks with the kZero fields
  // zeroed.
  std::fill(control.bytes.begin(), control.bytes.end(), ' ');
  for (const auto& f : C::kZero) records::fill(control, f, 0);
  records::setBinaryBE(control, C::BlockConstant, 76);
  control.bytes[C::VersionConstant.offset] = 2;
  records::setText(control, C::ScreensetName, "MPX01");
  // Before the shell has started its screenset the box waits for it.
  control.bytes[C::DialogCommand.offset] = records::kDialogCommandWhenStarted;
  records::setText(control, C::DialogProcedure, procedure);
  std::vector<std::uint8_t> data(D.kSize, ' ');
  records::setText(data, D.BoxText, text);
  auto r = platform::runtime::callProgram("DSGRUN", {control.data(), data.data()},
                                          platform::runtime::NotFound::Detect);
  const auto dialogError = records::binaryBE(control, C::DialogError);
  if (!r.found || dialogError != 0) {
    std::fprintf(stderr, "%s\n", records::printable(records::ConstBytes(
                                     reinterpret_cast<const std::uint8_t*>(text.data()), text.size())).c_str());
    return 0;
  }
  // Nothing is written back: both blocks are local and end with this call.
  return data[D.BoxAnswer.offset];
}

}  // namespace platform::suite

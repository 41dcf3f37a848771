// The two builds of the menu shell and what each one fixes for a whole run: the layout of
// CommonArea and the layout of the screenset's data block.
//
//   const records::BuildLayouts& b = records::kGravilLayouts;
//   std::vector<std::uint8_t> area = records::initialCommonArea(*b.commonArea);
//   std::vector<std::uint8_t> data(b.dialogData->kSize, ' ');
//
// The shell hands its layouts on by argument. The programs it calls by name get CommonArea alone,
// as their one parameter; those loaded from a library (the suite's programs) learn the layout from
// the executable that loaded them, which exports its build's name under kBuildSymbol:
//
//   extern "C" constexpr char tarmik_shell_build[] = "GRAVIL";   // in gravil's main
#pragma once

#include <string_view>

#include "records/common_area.h"
#include "records/screen_blocks.h"

namespace records {

struct BuildLayouts {
  std::string_view name;  // "TARMIK" or "GRAVIL", as the build's CommonAreaLayout says
  const CommonAreaLayout* commonArea;
  const DialogDataLayout* dialogData;
};

inline constexpr BuildLayouts kTarmikLayouts{kCommonAreaTarmik.build, &kCommonAreaTarmik, &kShellDataLayout};
inline constexpr BuildLayouts kGravilLayouts{kCommonAreaGravil.build, &kCommonAreaGravil, &kGravilDataLayout};

// The C symbol under which each executable of the shell exports its build's name (a C string,
// "TARMIK" or "GRAVIL"), read by the programs that it loads by name.
inline constexpr const char* kBuildSymbol = "tarmik_shell_build";

}  // namespace records

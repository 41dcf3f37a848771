// The two builds of the menu shell and what each one fixes for a whole run: the layout of
// CommonArea and the layout of the screenset's data block.
//
//   const records::BuildLayouts& b = records::kGravilLayouts;
//   std::vector<std::uint8_t> area = records::initialCommonArea(*b.commonArea);
//   std::vector<std::uint8_t> data(b.dialogData->kSize, ' ');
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

}  // namespace records

// Which CommonArea layout a stand-in was handed: the older build's layout when the run is of
// that build (as that installation's programs were built for its layout) or when the
// installation type is "GRAVIL"; the current layout otherwise. Fields below byte 1021 lie at the
// same place in both, so PX00 may fill those before the type is known.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <string_view>

#include "records/build_layouts.h"
#include "records/common_area.h"
#include "records/field.h"

namespace platform::suite {

// The run is of the older build: the executable that loaded the stand-in says so in the name it
// exports (records::kBuildSymbol). An executable that exports none (a test's) counts as tarmik.
inline bool olderBuild() {
  const auto* build = static_cast<const char*>(::dlsym(RTLD_DEFAULT, records::kBuildSymbol));
  return build && std::string_view(build) == records::kGravilLayouts.name;
}

inline const records::CommonAreaLayout& layoutOf(const std::uint8_t* area) {
  const auto& t = records::kCommonAreaTarmik;
  if (olderBuild()) return records::kCommonAreaGravil;
  if (records::equals(records::ConstBytes(area, t.InstallationType.end()), t.InstallationType, "GRAVIL"))
    return records::kCommonAreaGravil;
  return t;
}

// The record as a span of its layout's size.
inline records::Bytes areaOf(std::uint8_t* area) { return {area, layoutOf(area).size}; }

}  // namespace platform::suite

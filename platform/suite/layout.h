// Which CommonArea layout a stand-in was handed. The older build's installations carry the
// installation type "GRAVIL"; every other type is the current layout. Fields below byte 1021 lie
// at the same place in both, so PX00 may fill those before the type is known.
#pragma once

#include <cstdint>

#include "records/common_area.h"
#include "records/field.h"

namespace platform::suite {

inline const records::CommonAreaLayout& layoutOf(const std::uint8_t* area) {
  const auto& t = records::kCommonAreaTarmik;
  if (records::equals(records::ConstBytes(area, t.InstallationType.end()), t.InstallationType, "GRAVIL"))
    return records::kCommonAreaGravil;
  return t;
}

// The record as a span of its layout's size.
inline records::Bytes areaOf(std::uint8_t* area) { return {area, layoutOf(area).size}; }

}  // namespace platform::suite

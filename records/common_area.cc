/*
 * Builds the start images of CommonArea. The TARMIK image is blanks, with the fields of
 * kTarmikZeros set to zero in one of four encodings. The GRAVIL image is copied from the TARMIK
 * one at shifted offsets, so the two agree on every field but VersionText. initialCommonArea
 * chooses between them by the layout's size and returns the bytes as a vector.
 */
#include "records/common_area.h"

#include <algorithm>
#include <cassert>

namespace records {

namespace {

// The TARMIK start image: blanks except for these zero-valued numbers.
enum class Zero { kDigits, kPacked, kUnsignedPacked, kBinary };
struct ZeroField {
  Field field;
  Zero kind;
};
// The two 4-byte packed numbers at 1021 and 1025 are both listed; copyTarmikToGravil keeps the
// first and drops the second.
constexpr ZeroField kTarmikZeros[] = {
    {{6, 2}, Zero::kPacked},           {{23, 3}, Zero::kDigits},
    {{129, 2}, Zero::kDigits},         {{211, 3}, Zero::kPacked},
    {{214, 4}, Zero::kPacked},         {{218, 6}, Zero::kBinary},
    {{254, 6}, Zero::kDigits},         {{782, 18}, Zero::kDigits},
    {{800, 3}, Zero::kPacked},         {{803, 90}, Zero::kDigits},
    {{893, 10}, Zero::kBinary},        {{903, 9}, Zero::kDigits},
    {{912, 2}, Zero::kBinary},         {{914, 3}, Zero::kDigits},
    {{927, 9}, Zero::kDigits},         {{936, 5}, Zero::kPacked},
    {{941, 2}, Zero::kBinary},         {{943, 6}, Zero::kDigits},
    {{994, 5}, Zero::kDigits},         {{999, 4}, Zero::kBinary},
    {{1003, 8}, Zero::kDigits},        {{1021, 4}, Zero::kPacked},
    {{1025, 4}, Zero::kPacked},        {{1029, 24}, Zero::kDigits},
    {{1053, 8}, Zero::kPacked},        {{1095, 8}, Zero::kDigits},
    {{1114, 4}, Zero::kPacked},        {{1204, 3}, Zero::kUnsignedPacked},
    {{1207, 3}, Zero::kUnsignedPacked}, {{1210, 2}, Zero::kUnsignedPacked},
    {{1212, 2}, Zero::kUnsignedPacked}, {{1214, 2}, Zero::kUnsignedPacked},
    {{1216, 2}, Zero::kUnsignedPacked}, {{1218, 4}, Zero::kUnsignedPacked},
    {{1249, 19}, Zero::kDigits},       {{1268, 5}, Zero::kUnsignedPacked},
    {{1548, 14}, Zero::kDigits},       {{1562, 8}, Zero::kBinary},
};

void putZero(Bytes rec, const ZeroField& z) {
  switch (z.kind) {
    case Zero::kDigits: setDigits(rec, z.field, 0); break;
    case Zero::kPacked: setPacked(rec, z.field, 0); break;
    case Zero::kUnsignedPacked: setPackedUnsigned(rec, z.field, 0); break;
    // Binary fields get zero bytes rather than the character '0'.
    case Zero::kBinary: fill(rec, z.field, 0); break;
  }
}

// GRAVIL keeps one of the two packed numbers at 1021-1028, so TARMIK's bytes from 1029 up to the
// version text lie 4 bytes lower, and its 6-character version text ends 17 bytes before TARMIK's.
void copyTarmikToGravil(ConstBytes tarmik, Bytes gravil) {
  using T = CommonAreaTarmikLayout;
  using G = CommonAreaGravilLayout;
  auto copy = [&](std::size_t from, std::size_t to, std::size_t at) {
    std::copy(tarmik.begin() + static_cast<std::ptrdiff_t>(from),
              tarmik.begin() + static_cast<std::ptrdiff_t>(to),
              gravil.begin() + static_cast<std::ptrdiff_t>(at));
  };
  // The four steps write every GRAVIL byte, so the image's start value does not matter. They are:
  // 0-1024 as they are; TARMIK 1029-1272 to 1025-1268 (244 bytes, ending at G::VersionText's
  // offset 1269); blanks at 1269-1274; and TARMIK 1292-2128 to 1275-2111.
  copy(0, 1025, 0);
  copy(1029, T::VersionText.offset, 1025);
  // TARMIK's 19 version bytes are skipped, and GRAVIL's 6 get blanks.
  fill(gravil, G::VersionText, ' ');
  copy(T::CalledProgram.offset, T::kSize, G::CalledProgram.offset);
}

}  // namespace

TarmikCommonArea initialTarmikCommonArea() {
  TarmikCommonArea area;  // blanks
  // Only the fields of kTarmikZeros change; every other byte keeps its blank.
  for (const ZeroField& z : kTarmikZeros) putZero(area, z);
  return area;
}

GravilCommonArea initialGravilCommonArea() {
  GravilCommonArea area;
  copyTarmikToGravil(initialTarmikCommonArea(), area);
  return area;
}

std::vector<std::uint8_t> initialCommonArea(const CommonAreaLayout& layout) {
  assert(layout.size == CommonAreaTarmikLayout::kSize || layout.size == CommonAreaGravilLayout::kSize);
  // The layout is told apart by its size alone, 2112 for GRAVIL; `build` is not read.
  if (layout.size == CommonAreaGravilLayout::kSize) {
    GravilCommonArea area = initialGravilCommonArea();
    return {area.bytes.begin(), area.bytes.end()};
  }
  TarmikCommonArea area = initialTarmikCommonArea();
  return {area.bytes.begin(), area.bytes.end()};
}

}  // namespace records

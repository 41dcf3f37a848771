// The build that a run belongs to (records/build_layouts.h): tarmik's or the older gravil's
// layouts of CommonArea and of the screen's data block. The shell sets it when it starts; the
// screen run time draws its windows from the data block in that layout. The suite's programs,
// loaded apart, learn it from the environment variable TARMIK_COMMON_AREA, which is set here and
// nowhere else.
//
//   platform::runtime::setBuild(records::kGravilLayouts);
//   const records::DialogDataLayout& d = *platform::runtime::currentBuild().dialogData;
#pragma once

#include "records/build_layouts.h"

namespace platform::runtime {

void setBuild(const records::BuildLayouts& build);
const records::BuildLayouts& currentBuild();  // tarmik's until set

}  // namespace platform::runtime

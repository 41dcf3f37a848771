/*
 * Keeps the run's build layouts behind one pointer, tarmik's until setBuild, which also exports
 * the build's name in TARMIK_COMMON_AREA for separately loaded programs.
 */
#include "platform/runtime/build.h"

#include <cstdlib>
#include <string>

namespace platform::runtime {

namespace {
const records::BuildLayouts* g_build = &records::kTarmikLayouts;
}  // namespace

void setBuild(const records::BuildLayouts& build) {
  g_build = &build;
  ::setenv("TARMIK_COMMON_AREA", std::string(build.name).c_str(), 1);
}

const records::BuildLayouts& currentBuild() { return *g_build; }

}  // namespace platform::runtime

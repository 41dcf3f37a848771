// Stand-ins whose callers rely on nothing they return: PX00P (run before the updater), UX10
// (run before every program), PM3G (run when the profile's check value differs) and UT00S (the
// updater's section titles). Each only notes its call. SUITE_NAME is set per build.
#include <cstdint>
#include <string>

#include "platform/suite/layout.h"
#include "platform/suite/suite.h"

#ifndef SUITE_NAME
#error "SUITE_NAME must name the program"
#endif
#define SUITE_STR2(x) #x
#define SUITE_STR(x) SUITE_STR2(x)

namespace {
platform::suite::UnloadWitness witness{SUITE_STR(SUITE_NAME)};
}

extern "C" int SUITE_NAME(int count, std::uint8_t** params) {
  using namespace platform::suite;
  std::string line = std::string("CALL ") + SUITE_STR(SUITE_NAME);
  // UX10 learns which program is about to run: note it, so a log shows the order of calls.
  if (count >= 1 && params[0] && std::string(SUITE_STR(SUITE_NAME)) == "UX10") {
    const auto& L = layoutOf(params[0]);
    line += " " + trimRight(records::text(areaOf(params[0]), L.CalledProgram));
  }
  logLine(line);
  return 0;
}

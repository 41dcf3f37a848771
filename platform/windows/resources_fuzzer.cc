// libFuzzer target for the resource-file reader (built with -DTARMIK_LIBFUZZER=ON and clang; not
// part of the test run). The mutation test in resources_test.cc covers the same ground in CI.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/windows/resources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto r = platform::windows::ParseResources(std::string_view(reinterpret_cast<const char*>(data), size),
                                             "fuzz.krc", "");
  if (!r.ok && r.error.empty()) __builtin_trap();
  return 0;
}

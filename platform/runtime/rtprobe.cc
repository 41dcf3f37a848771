// A program loadable by name, for the call-by-name tests: counts its calls in its own storage,
// leaves the count in the first byte of its first parameter, and returns 7. The count lives in a
// template's static member, the kind of C++ storage that keeps a library in memory after its
// unload unless the build says otherwise.
#include <cstdint>

namespace rtprobe {
template <class T>
struct Counter {
  static inline T calls = 0;
};
}  // namespace rtprobe
using rtprobe::Counter;

extern "C" int RTPROBE(int count, std::uint8_t** params) {
  ++Counter<int>::calls;
  if (count > 0) params[0][0] = static_cast<std::uint8_t>(Counter<int>::calls);
  return 7;
}

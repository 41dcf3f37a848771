/*
 * Hands a job file's path and a window to KZLoadJobFile, passing zero last.
 */
#include "print/preview/openkzf.h"

namespace print::preview {

print::engine::KzResult COpenKzf::LoadJobFile(print::engine::HWND window, const char* path) {
  return KZLoadJobFile(path, window, 0);
}

}  // namespace print::preview

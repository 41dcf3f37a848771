// Hands a print-job file to the engine on behalf of a preview window.
//
//   COpenKzf kzf;
//   kzf.LoadJobFile(view->m_hWnd, "/home/verein/liste.kzf");   // KZLoadJobFile(path, window, 0)
#pragma once

#include "print/engine/kz.h"

namespace print::preview {

class COpenKzf {
 public:
  virtual ~COpenKzf() = default;
  print::engine::KzResult LoadJobFile(print::engine::HWND window, const char* path);
};

}  // namespace print::preview

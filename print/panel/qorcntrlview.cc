#include "print/panel/QorCntrlView.h"

namespace print::panel {

IMPLEMENT_DYNCREATE(CQorCntrlView, CView)

}  // namespace print::panel

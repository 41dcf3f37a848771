/*
 * Registers CQorCntrlView as a creatable CView subclass.
 */
#include "print/panel/qorcntrlview.h"

namespace print::panel {

IMPLEMENT_DYNCREATE(CQorCntrlView, CView)

}  // namespace print::panel

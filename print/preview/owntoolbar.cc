/*
 * Gives COwnToolBar run-time class information as a kind of CToolBar.
 */
#include "print/preview/owntoolbar.h"

namespace print::preview {

IMPLEMENT_DYNAMIC(COwnToolBar, CToolBar)

}  // namespace print::preview

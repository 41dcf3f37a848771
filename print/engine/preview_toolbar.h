// The toolbar of a preview window: its buttons in order, each with the option of the host's option
// block that starts it greyed, and the separators between them. Three places read it: the preview
// frame builds its toolbar from it, kzres_images draws a bitmap for each button (and fails when it
// has no picture for one), and the resource library's test asks for the bitmap and the tooltip of
// each. A new button is a row here and a picture in print/resources/make_images.cc.
//
//   for (const ToolButton& b : kPreviewToolbar)
//     b.command ? AddToolButton(b.command, options.option(b.greyOption), b.checked) : AddToolSeparator();
#pragma once

#include <cstddef>

#include "print/engine/preview_ids.h"
#include "print/engine/preview_records.h"

namespace print::engine {

struct ToolButton {
  UINT command = 0;            // 0: a separator
  std::size_t greyOption = 0;  // offset in PreviewOptions; the button starts greyed while it is nonzero
  bool checked = false;        // starts checked
};

inline constexpr ToolButton kToolSeparator{};

// kCmdZoomChosen holds the place of the zoom box: the frame turns it into the box's separator.
inline constexpr ToolButton kPreviewToolbar[] = {
    {kCmdOpenJob, PreviewOptions::kGreyOpenJob},
    {kCmdSaveJob, PreviewOptions::kGreySaveJob},
    kToolSeparator,
    {kCmdZoomOut, PreviewOptions::kGreyZoom},
    {kCmdZoomChosen, PreviewOptions::kGreyZoom},
    {kCmdZoomIn, PreviewOptions::kGreyZoom},
    kToolSeparator,
    {kCmdFirstPage, PreviewOptions::kGreyPaging},
    {kCmdPreviousPage, PreviewOptions::kGreyPaging},
    {kCmdGotoPage, PreviewOptions::kGreyGotoPage},
    {kCmdNextPage, PreviewOptions::kGreyPaging},
    {kCmdLastPage, PreviewOptions::kGreyPaging},
    kToolSeparator,
    {kCmdPrintCurrent, PreviewOptions::kGreyPrintCurrent},
    {kCmdPrintAll, PreviewOptions::kGreyPrintAll},
    {kCmdPrint, PreviewOptions::kGreyPrintDialog},
    kToolSeparator,
    {kCmdRedraw, PreviewOptions::kGreyRedraw},
    kToolSeparator,
    kToolSeparator,
    {kCmdViewMode1, PreviewOptions::kGreyViewMode1, true},
    {kCmdViewMode2, PreviewOptions::kGreyViewMode2},
    kToolSeparator,
    {kCmdReloadJob, PreviewOptions::kGreyReloadJob},
    kToolSeparator,
    {kCmdCommandDialog, PreviewOptions::kGreyCommandDialog},
};

}  // namespace print::engine

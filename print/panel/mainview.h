// The control panel's view: the print engine's tools as large icons in list 1269 of form 145, and
// the same tools in the frame menu's second popup, both ordered by caption.
//
// Which tools are shown is asked of the engine at every build (CQorCntrlApp::HasFeature, through
// the fixed table of tool rows in mainview.cc). A tool's command id is also the id of its icon and
// caption in the resource library. Choosing a tool (double click, Space, Enter or menu) opens its
// engine dialog with the view as owner; tool 1001's dialog may change the engine's configuration
// and then the panel is built again.
//
// A build always starts from scratch: list, icons, slots and tool menu change together, and a
// second build never lists a tool twice.
#pragma once

#include <string>

#include "platform/windows/afx.h"

namespace print::panel {

using namespace platform::windows;

constexpr UINT kPanelFormId = 145;
constexpr UINT kToolListId = 1269;
constexpr int kCommandSlots = 30;
constexpr int kToolMenuPopup = 1;  // the tool menu: popup 1 of the main window's menu

constexpr int kListMargin = 20;    // the list stays this far short of the view's right and bottom

// A tool's command id is its number, as in the engine's entry KZPanelDialog<number>; these tools
// have a part of their own in the panel.
constexpr WORD kToolConfiguration = 1001;  // its dialog may change what the engine offers
constexpr WORD kToolNothing1494 = 1494;    // served and enabled, does nothing
constexpr WORD kToolPdfProfiles = 1709;    // listed only with more than one PDF profile printer
constexpr WORD kToolAbout = 1826;          // the about box, not an engine dialog

// Every command id the view serves (menu items, accelerators); 1030, 1031, 1845 and 1494 are
// never on the panel.
inline constexpr UINT kServedCommands[] = {kToolConfiguration, 1002, 1003, 1015, 1016, 1030, 1031,
                                           1037, 1273, 1274, 1341, 1451, kToolNothing1494,
                                           kToolPdfProfiles, 1716, 1717, 1732, 1777, 1778, 1814,
                                           kToolAbout, 1845, 1857, 5674, 5686};

// One tool on the panel. Command id 0 marks a free slot.
struct CommandSlot {
  WORD commandId = 0;
  int imageIndex = 0;
  std::string caption;
};

// Caption order: byte by byte as unsigned bytes up to the first zero byte.
int CompareCaptions(const std::string& a, const std::string& b);

class CMainView : public CFormView {
  DECLARE_DYNCREATE(CMainView)
  WIN_DECLARE_MESSAGE_MAP()
 public:
  CMainView();

  void OnInitialUpdate() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // Builds list, image list, slots and tool menu from the engine's features. `clear` empties a
  // previous build first; a build over an existing one clears it in any case.
  void RebuildPanel(bool clear);
  void AddCommand(WORD commandId);
  int FindImage(WORD commandId) const;
  void InsertListItem(int position, WORD commandId);
  void SortCommands();
  void RunCommand(WORD commandId);
  void RunSelectedItem();

  const CommandSlot& slot(int i) const { return slots_[i]; }
  int usedSlots() const;
  const CImageList& imageList() const { return images_; }
  CListCtrl* toolList() const { return dynamic_cast<CListCtrl*>(GetDlgItem(kToolListId)); }

 private:
  void OnListDblClk(NMHDR* hdr, LRESULT* result);
  void OnListKeyDown(NMHDR* hdr, LRESULT* result);
  void OnListReturn(NMHDR* hdr, LRESULT* result);
  void OnSize(UINT type, int cx, int cy);
  void OnTool(UINT id);
  void OnUpdateTool(CCmdUI* ui);
  void clearPanel();
  CMenu* toolMenu() const;

  CommandSlot slots_[kCommandSlots];
  CImageList images_;
  bool built_ = false;  // a build has filled list and slots since the last clearing
};

}  // namespace print::panel

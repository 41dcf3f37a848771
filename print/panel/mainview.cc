/*
 * Builds and runs the panel's tool list. RebuildPanel asks the engine which tools to offer by
 * walking kToolRows and the PDF profile check, and fills one slot per tool through AddCommand.
 * SortCommands puts the slots in caption order, and the sorted slots then become both the list
 * items and the tool menu entries. Each list item carries its command id as item data. The list
 * notifications, the IDOK command and the menu commands all end in RunCommand, which opens the
 * matching engine dialog; only tool 1001's result can start a rebuild.
 */
#include "print/panel/mainview.h"

#include <algorithm>
#include <utility>

#include "print/engine/kz.h"
#include "print/engine/preview_records.h"
#include "print/panel/qorcntrl.h"

namespace print::panel {

using print::engine::InfoRecord;
using print::engine::kzTrue;

namespace {

// The panel's tools in the order they are added: a tool is listed when the first of its features
// that the engine offers is found (asked left to right; 0 ends the list).
struct ToolRow {
  int features[3];
  WORD commandId;
};

// Unused feature places stay 0, so {{6, 7}, 1003} asks feature 6, then 7, and stops at the 0.
constexpr ToolRow kToolRows[] = {
    {{40}, 1857},        {{31}, 1732},    {{14}, kToolConfiguration},        {{8}, 1002},      {{6, 7}, 1003},
    {{26}, 1451},        {{21}, 1341},    {{4, 37}, 1274},     {{38}, 1273},     {{17}, 1037},
    {{1, 2, 3}, 1016},   {{15, 16}, 1015}, {{33}, 1777},       {{32}, 1778},     {{35}, kToolAbout},
    {{39}, 1814},        {{41}, 5686},    {{42}, 5674},
    // row 19, the PDF profiles: see pdfProfilesOffered
    {{30}, 1717},        {{29}, 1716},
};
// Rows 0 to 17 are added before tool 1709, and the last two rows after it.
constexpr int kRowsBeforePdfProfiles = 18;
constexpr int kPdfProfilesFeature = 28;

// Any one offered feature of the row is enough; a row whose first feature is 0 is never offered.
bool rowOffered(const ToolRow& row) {
  for (int f : row.features) {
    if (f == 0) break;
    if (CQorCntrlApp::HasFeature(f)) return true;
  }
  return false;
}

// Tool 1709 needs its feature and more than one PDF profile printer (info kind 5, count at 2).
bool pdfProfilesOffered() {
  InfoRecord info;  // the size word is set before the feature is asked
  if (!CQorCntrlApp::HasFeature(kPdfProfilesFeature)) return false;
  // The count is read only when the engine answers true for the printers info kind.
  if (!kzTrue(KZGetInfo(InfoRecord::kKindPrinters, info.bytes.data(), 0, 0))) return false;
  return info.count() > 1;
}

}  // namespace

// The loop stops at the first differing byte or at the end of a. A shorter b compares as less,
// since its zero byte meets a nonzero one: "Ab" against "A" gives 'b' minus 0, which is positive.
int CompareCaptions(const std::string& a, const std::string& b) {
  const auto* p = reinterpret_cast<const unsigned char*>(a.c_str());
  const auto* q = reinterpret_cast<const unsigned char*>(b.c_str());
  while (*p && *p == *q) {
    ++p;
    ++q;
  }
  return static_cast<int>(*p) - static_cast<int>(*q);
}

IMPLEMENT_DYNCREATE(CMainView, CFormView)

const MessageMap* CMainView::messageMap() {
  // The function-local static builds the entries once, on the first call.
  static const MessageMap map(CFormView::messageMap(), [] {
    MessageMapBuilder<CMainView> b;
    b.notify(NM_DBLCLK, kToolListId, &CMainView::OnListDblClk)
        .notify(LVN_KEYDOWN, kToolListId, &CMainView::OnListKeyDown)
        .notify(NM_RETURN, kToolListId, &CMainView::OnListReturn)
        .onSize(&CMainView::OnSize);
    // Each served id gets a range of its own, so every one of them reaches OnTool with its id.
    for (UINT id : kServedCommands) b.commandRange(id, id, &CMainView::OnTool);
    for (UINT id : kServedCommands) b.update(id, &CMainView::OnUpdateTool);
    return b.entries();
  }());
  return &map;
}

CMainView::CMainView() : CFormView(kPanelFormId) {}

void CMainView::OnInitialUpdate() {
  CFormView::OnInitialUpdate();
  RebuildPanel(false);
}

// Counts the occupied slots. After clearPanel, AddCommand fills slots from index 0 with no gaps,
// so these are slots 0 to n-1.
int CMainView::usedSlots() const {
  return static_cast<int>(std::count_if(std::begin(slots_), std::end(slots_),
                                        [](const CommandSlot& s) { return s.commandId != 0; }));
}

// Falls back to the parent frame when the application has no main window; returns null when there
// is no menu or no such popup.
CMenu* CMainView::toolMenu() const {
  CWnd* main = AfxGetMainWnd();
  if (!main) main = GetParentFrame();
  CMenu* bar = main ? main->GetMenu() : nullptr;
  return bar ? bar->GetSubMenu(kToolMenuPopup) : nullptr;
}

void CMainView::clearPanel() {
  if (CListCtrl* list = toolList()) {
    // Detaches the image list from the list before it is destroyed.
    list->SetImageList(nullptr, LVSIL_NORMAL);
    list->DeleteAllItems();
  }
  images_.DeleteImageList();
  for (CommandSlot& s : slots_) s = CommandSlot{};
  built_ = false;
}

void CMainView::RebuildPanel(bool clear) {
  // A build over an earlier one (a second initial update through New or Open) starts afresh too,
  // so that no tool is listed twice and the slots do not run out.
  if (clear || built_) clearPanel();
  // Set before filling, so the next build clears this one.
  built_ = true;
  CListCtrl* list = toolList();
  if (list) list->SetBkColor(GetSysColor(COLOR_BTNFACE));
  // 32-by-32 icons; image indices follow the order in which AddCommand is called.
  images_.Create(32, 32, 0, 0, 10);

  for (int i = 0; i < kRowsBeforePdfProfiles; ++i)
    if (rowOffered(kToolRows[i])) AddCommand(kToolRows[i].commandId);
  // Tool 1709 has no table row and is checked on its own, between rows 17 and 18.
  if (pdfProfilesOffered()) AddCommand(kToolPdfProfiles);
  for (int i = kRowsBeforePdfProfiles; i < static_cast<int>(std::size(kToolRows)); ++i)
    if (rowOffered(kToolRows[i])) AddCommand(kToolRows[i].commandId);

  if (list) list->SetImageList(&images_, LVSIL_NORMAL);
  SortCommands();

  CMenu* menu = toolMenu();
  if (menu) {
    menu->AppendMenu(MF_STRING, 2, "XXXXXX");
    // Deletes by position 0 until that fails, which removes every old entry and the one just
    // appended, so the popup is empty before the tools go in.
    while (menu->DeleteMenu(0, MF_BYPOSITION)) {
    }
  }
  // After sorting, slot i becomes list position i and menu entry i, so list and menu share caption
  // order.
  for (int i = 0; i < kCommandSlots; ++i) {
    if (slots_[i].commandId == 0) continue;
    InsertListItem(i, slots_[i].commandId);
    if (menu) menu->AppendMenu(MF_STRING, slots_[i].commandId, slots_[i].caption);
  }
}

void CMainView::AddCommand(WORD commandId) {
  for (CommandSlot& s : slots_) {
    if (s.commandId != 0) continue;
    // The icon is loaded by the command id, and the returned index stays with the slot through
    // sorting.
    s.imageIndex = images_.Add(LoadIcon(commandId));
    s.commandId = commandId;
    s.caption = ResourceString(commandId);
    return;
  }
  // Reached when all 30 slots are taken; the tool is then left out of the panel.
  MessageBox("Zu wenig ICONS", AfxGetAppName(), MB_OK);
}

int CMainView::FindImage(WORD commandId) const {
  for (const CommandSlot& s : slots_)
    if (s.commandId == commandId) return s.imageIndex;
  // An unknown id falls back to image 0.
  return 0;
}

void CMainView::InsertListItem(int position, WORD commandId) {
  CListCtrl* list = toolList();
  if (!list) return;
  // The string must outlive InsertItem, because pszText points into it.
  std::string text = ResourceString(commandId);
  LVITEM item;
  item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  item.iItem = position;
  item.iSubItem = 0;
  item.pszText = text.c_str();
  item.iImage = FindImage(commandId);
  item.lParam = commandId;
  list->InsertItem(&item);
}

// An exchange sort over the first n slots. Whole slots are swapped, so id, icon and caption stay
// together: captions "B", "A" swap to "A", "B".
void CMainView::SortCommands() {
  int n = usedSlots();
  for (int i = 0; i < n - 1; ++i)
    for (int j = i + 1; j < n; ++j)
      if (CompareCaptions(slots_[i].caption, slots_[j].caption) > 0) std::swap(slots_[i], slots_[j]);
}

void CMainView::RunCommand(WORD commandId) {
  HWND owner = m_hWnd;
  switch (commandId) {
    case kToolConfiguration:
      // Only this dialog's result is checked, and a true result rebuilds the panel with a full
      // clearing.
      if (kzTrue(KZPanelDialog1001(owner, 0, 6, 6, 0, 0, 0))) RebuildPanel(true);
      break;
    case 1002: KZPanelDialog1002(owner, 0, 6, 6, 0, 0); break;
    case 1003: KZPanelDialog1003(owner, 0, 6, 6, 0, 0, 0); break;
    case 1015: KZPanelDialog1015(owner, 0, 6, 6, 0, 0, 0); break;
    case 1016: KZPanelDialog1016(owner, 0, 6, 6, 0, 0, 0); break;
    case 1030: KZPanelDialog1030(owner, 0, 6, 6, 0, 0); break;
    case 1031: KZPanelDialog1031(owner, 0, 6, 6, 0, 0); break;
    case 1037: KZPanelDialog1037(owner, 0, 6, 6, 0, 0); break;
    case 1273: KZPanelDialog1273(owner, 0, 6, 6, 0, 0, 0); break;
    case 1274: KZPanelDialog1274(owner, 0, 6, 6, 0, 0); break;
    case 1341: KZPanelDialog1341(owner, 6, 6, 0, 0); break;
    case 1451: KZPanelDialog1451(owner, 6, 6, 0, 0); break;
    case kToolPdfProfiles: KZPanelDialog1709(owner, 0, 6, 6, 0, 0); break;
    case 1716: KZPanelDialog1716(owner, 0, 6, 6, 0, 0); break;
    case 1717: KZPanelDialog1717(owner, 0, 6, 6, 0, 0); break;
    case 1732: KZPanelDialog1732(owner, 0, 6, 6, 0, 0); break;
    case 1777: KZPanelDialog1777(owner, 6, 6, 0, 3, 0, 0); break;
    case 1778: KZPanelDialog1778(owner, 6, 6, 0, 0, 0); break;
    case 1814: KZPanelDialog1814(owner, 0, 6, 6, 0, 0); break;
    case kToolAbout: CQorCntrlApp::ShowAbout(owner); break;
    case 1845: KZPanelDialog1845(owner, 0, 6, 6, 0, 0); break;
    case 1857: KZPanelDialog1857(owner, 0, 6, 6, 0, 0); break;
    case 5674: KZZoomDialog(owner, 0, 6, 6, 0, 0); break;
    case 5686: KZPDFPrinterDialog(owner, 0, 6, 6, 0, 0); break;
    default: break;  // kToolNothing1494 and unknown ids: nothing
  }
}

// Runs only the first selected item; does nothing when no item is selected.
void CMainView::RunSelectedItem() {
  CListCtrl* list = toolList();
  if (!list) return;
  for (int i = 0; i < list->GetItemCount(); ++i) {
    if (list->GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED) {
      RunCommand(static_cast<WORD>(list->GetItemData(i)));
      return;
    }
  }
}

LRESULT CMainView::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Enter in the form arrives as the default button's command.
  if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) RunSelectedItem();
  return CFormView::WindowProc(msg, wParam, lParam);
}

void CMainView::OnListDblClk(NMHDR*, LRESULT* result) {
  RunSelectedItem();
  *result = 0;
}

void CMainView::OnListKeyDown(NMHDR* hdr, LRESULT* result) {
  // Space runs the selected tool; other keys are only answered.
  if (reinterpret_cast<NMLVKEYDOWN*>(hdr)->wVKey == VK_SPACE) RunSelectedItem();
  *result = 0;
}

// Enter reaches RunSelectedItem through the IDOK command in WindowProc, so this only answers the
// notification.
void CMainView::OnListReturn(NMHDR*, LRESULT* result) { *result = 0; }

void CMainView::OnSize(UINT, int, int) {
  // Default processing comes first; then the list is fitted, for example a client area 760 wide
  // gives a list 740 wide, and areas narrower than 20 give 0.
  Default();
  CWnd* list = GetDlgItem(kToolListId);
  if (!list) return;
  RECT client;
  GetClientRect(&client);
  list->MoveWindow(0, 0, std::max(0, client.Width() - kListMargin), std::max(0, client.Height() - kListMargin), TRUE);
}

void CMainView::OnTool(UINT id) { RunCommand(static_cast<WORD>(id)); }

// Every served command is always enabled, including 1494, which runs nothing.
void CMainView::OnUpdateTool(CCmdUI* ui) { ui->Enable(TRUE); }

}  // namespace print::panel

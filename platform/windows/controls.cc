/*
 * Implements the controls as in-memory models. Each keeps its entries, selection or check state in
 * its own vector or fields, and the setters change that state and call notifyPeer: Aspect::Items
 * when entries change and Aspect::Selection when a selection, check or item state changes. Reads
 * by index check the range and return an empty string, 0 or CB_ERR instead of touching the vector.
 * CListCtrl holds a CImageList pointer set through SetImageList, and a CImageList takes icons only
 * between Create and DeleteImageList.
 */
#include "platform/windows/controls.h"

#include <cctype>

#include "platform/windows/resources.h"

namespace platform::windows {

IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

void CButton::SetCheck(int check) {
  // An unchanged value returns early, so notifyPeer is called only when the check state really
  // changes.
  if (check_ == check) return;
  check_ = check;
  notifyPeer(Aspect::Selection);
}

bool CButton::isRadio() const {
  // BS_TYPEMASK keeps only the button-type bits, so other style flags do not affect the test; a
  // push button is neither radio nor check box.
  DWORD t = GetStyle() & BS_TYPEMASK;
  return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON;
}

bool CButton::isCheckBox() const {
  DWORD t = GetStyle() & BS_TYPEMASK;
  return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX;
}

// --- combo box --------------------------------------------------------------------------------

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx("combo", "", style, rect, parent, id);
}

int CComboBox::AddString(const std::string& text) {
  items_.push_back(text);
  notifyPeer(Aspect::Items);
  return static_cast<int>(items_.size()) - 1;
}

int CComboBox::SetCurSel(int index) {
  // An out-of-range index, including -1, clears the selection to CB_ERR. It notifies only if an
  // entry was selected before.
  int next = (index >= 0 && index < GetCount()) ? index : CB_ERR;
  if (next != sel_) {
    sel_ = next;
    notifyPeer(Aspect::Selection);
  }
  return next;
}

namespace {
bool startsWithNoCase(const std::string& s, const std::string& prefix) {
  if (prefix.size() > s.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}
}  // namespace

int CComboBox::FindString(int startAfter, const std::string& text) const {
  int n = GetCount();
  if (n == 0) return CB_ERR;
  // Example with 3 entries and startAfter 1: start is 2, so entries are tried in the order 2, 0,
  // 1. A negative or too-large startAfter starts at entry 0.
  int start = (startAfter < 0 || startAfter >= n) ? 0 : startAfter + 1;
  for (int k = 0; k < n; ++k) {
    int i = (start + k) % n;
    if (startsWithNoCase(items_[i], text)) return i;
  }
  return CB_ERR;
}

int CComboBox::SelectString(int startAfter, const std::string& text) {
  int i = FindString(startAfter, text);
  if (i != CB_ERR) SetCurSel(i);
  return i;
}

std::string CComboBox::GetLBText(int index) const {
  return (index >= 0 && index < GetCount()) ? items_[index] : std::string();
}

// --- tab strip --------------------------------------------------------------------------------

int CTabCtrl::InsertItem(int index, const TCITEM* item) {
  // Only a negative index is rejected; an index past the end is clamped below so the tab is
  // appended.
  if (!item || index < 0) return -1;
  Tab t;
  if (item->mask & TCIF_TEXT) t.text = item->pszText ? item->pszText : "";
  if (item->mask & TCIF_PARAM) t.data = item->lParam;
  if (index > GetItemCount()) index = GetItemCount();
  tabs_.insert(tabs_.begin() + index, t);
  // Keeps the same tab selected when the insertion lands at or before it. Example: tabs A and B
  // with B (1) selected; inserting at 1 makes sel_ 2, still B. Into an empty strip sel_ is -1, so
  // the next line selects the new tab 0.
  if (sel_ >= index) ++sel_;
  if (sel_ < 0) sel_ = 0;
  notifyPeer(Aspect::Items);
  return index;
}

int CTabCtrl::InsertItem(int index, const std::string& text, LPARAM data) {
  TCITEM item;
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = text.c_str();
  item.lParam = data;
  return InsertItem(index, &item);
}

BOOL CTabCtrl::GetItem(int index, TCITEM* item) const {
  if (!item || index < 0 || index >= GetItemCount()) return FALSE;
  if (item->mask & TCIF_PARAM) item->lParam = tabs_[index].data;
  if (item->mask & TCIF_TEXT) item->pszText = tabs_[index].text.c_str();
  return TRUE;
}

std::string CTabCtrl::GetItemText(int index) const {
  return (index >= 0 && index < GetItemCount()) ? tabs_[index].text : std::string();
}

BOOL CTabCtrl::DeleteAllItems() {
  tabs_.clear();
  sel_ = -1;
  notifyPeer(Aspect::Items);
  return TRUE;
}

int CTabCtrl::SetCurSel(int index) {
  int previous = sel_;
  // Out of range, it returns -1 and leaves the selection. Otherwise it returns the old selection
  // even when the index is the same.
  if (index < 0 || index >= GetItemCount()) return -1;
  if (index != sel_) {
    sel_ = index;
    notifyPeer(Aspect::Selection);
  }
  return previous;
}

// --- image list and list view ------------------------------------------------------------------

BOOL CImageList::Create(int cx, int cy, UINT, int, int) {
  // flags, initial and grow are ignored. Creating again drops all icons added before.
  created_ = true;
  cx_ = cx;
  cy_ = cy;
  icons_.clear();
  return TRUE;
}

BOOL CImageList::DeleteImageList() {
  if (!created_) return FALSE;
  created_ = false;
  icons_.clear();
  return TRUE;
}

int CImageList::Add(HICON icon) {
  // An icon is rejected when the list is not created, the handle is null, or IconFile gives no
  // file for it.
  if (!created_ || !icon || IconFile(icon).empty()) return -1;
  icons_.push_back(icon);
  return static_cast<int>(icons_.size()) - 1;
}

HICON CImageList::icon(int index) const {
  return (index >= 0 && index < GetImageCount()) ? icons_[index] : 0;
}

int CListCtrl::InsertItem(const LVITEM* item) {
  // Only the main item (iSubItem 0) can be inserted; an iItem past the end is clamped and the item
  // appended.
  if (!item || item->iItem < 0 || item->iSubItem != 0) return -1;
  Item i;
  if (item->mask & LVIF_TEXT) i.text = item->pszText ? item->pszText : "";
  if (item->mask & LVIF_IMAGE) i.image = item->iImage;
  if (item->mask & LVIF_PARAM) i.data = item->lParam;
  // Only the state bits named in stateMask are kept.
  if (item->mask & LVIF_STATE) i.state = item->state & item->stateMask;
  int at = item->iItem > GetItemCount() ? GetItemCount() : item->iItem;
  items_.insert(items_.begin() + at, i);
  notifyPeer(Aspect::Items);
  return at;
}

int CListCtrl::InsertItem(int index, const std::string& text, int image) {
  LVITEM item;
  item.mask = LVIF_TEXT | LVIF_IMAGE;
  item.iItem = index;
  item.pszText = text.c_str();
  item.iImage = image;
  return InsertItem(&item);
}

BOOL CListCtrl::DeleteAllItems() {
  items_.clear();
  notifyPeer(Aspect::Items);
  return TRUE;
}

UINT CListCtrl::GetItemState(int index, UINT mask) const {
  return (index >= 0 && index < GetItemCount()) ? (items_[index].state & mask) : 0;
}

BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask) {
  if (index < 0 || index >= GetItemCount()) return FALSE;
  // Bits outside mask keep their old value. Example: old state LVIS_FOCUSED, state 0 and mask
  // LVIS_SELECTED give LVIS_FOCUSED unchanged, so no notification.
  UINT next = (items_[index].state & ~mask) | (state & mask);
  if (next != items_[index].state) {
    items_[index].state = next;
    notifyPeer(Aspect::Selection);
  }
  return TRUE;
}

LPARAM CListCtrl::GetItemData(int index) const {
  return (index >= 0 && index < GetItemCount()) ? items_[index].data : 0;
}

std::string CListCtrl::GetItemText(int index, int subItem) const {
  return (index >= 0 && index < GetItemCount() && subItem == 0) ? items_[index].text : std::string();
}

int CListCtrl::GetNextSelected(int after) const {
  // The search begins after `after`, so the default -1 starts at item 0. Calling again with the
  // returned index walks through every selected item.
  for (int i = after + 1; i < GetItemCount(); ++i)
    if (items_[i].state & LVIS_SELECTED) return i;
  return -1;
}

CImageList* CListCtrl::SetImageList(CImageList* list, int which) {
  // Only the normal slot is stored. Any other slot returns nullptr and changes nothing.
  if (which != LVSIL_NORMAL) return nullptr;
  CImageList* previous = normal_;
  normal_ = list;
  notifyPeer(Aspect::Items);
  return previous;
}

DWORD GetSysColor(int index) {
  switch (index) {
    // Only COLOR_BTNFACE has its own value; every other index gives the same default colour.
    case COLOR_BTNFACE: return 0x00F0F0F0;
    default: return 0x00FFFFFF;
  }
}

}  // namespace platform::windows

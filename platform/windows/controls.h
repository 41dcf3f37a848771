// Controls: static text, buttons (push, radio, check), edit field, drop-list combo box, tab strip,
// list view with an image list of icons.
//
// Setting a control from code (SetWindowText, SetCurSel, SetCheck, InsertItem, ...) never sends a
// notification. What a user does reaches the program as the notifications the controls send to
// their parent (WM_COMMAND with the control's id and code, or WM_NOTIFY); the functions in
// user_input.h perform such user actions, for the Qt peers and for tests alike.
//
//   auto* combo = static_cast<CComboBox*>(dlg->GetDlgItem(1829));
//   combo->AddString("Laser");
//   combo->SelectString(0, "laser");   // first entry after index 0 whose text begins so, wrapping
#pragma once

#include <string>
#include <vector>

#include "platform/windows/wnd.h"

namespace platform::windows {

class CStatic : public CWnd {
 public:
  DECLARE_DYNAMIC(CStatic)
};

class CButton : public CWnd {
 public:
  DECLARE_DYNAMIC(CButton)
  int GetCheck() const { return check_; }
  void SetCheck(int check);  // no notification
  bool isRadio() const;
  bool isCheckBox() const;

 private:
  int check_ = 0;
};

// An edit field: its text is the window text. Losing the focus sends EN_KILLFOCUS to the parent.
class CEdit : public CWnd {
 public:
  DECLARE_DYNAMIC(CEdit)
};

class CComboBox : public CWnd {
 public:
  DECLARE_DYNAMIC(CComboBox)
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int AddString(const std::string& text);  // index of the new entry
  int GetCount() const { return static_cast<int>(items_.size()); }
  int GetCurSel() const { return sel_; }  // CB_ERR when nothing is selected
  int SetCurSel(int index);               // CB_ERR (and no selection) for an index out of range
  // Selects the first entry, searching from the one after `startAfter` (-1: from the first) to the
  // last and then from the first, whose text begins with `text` ignoring case. Returns its index
  // or CB_ERR (the selection then stays as it was).
  int SelectString(int startAfter, const std::string& text);
  int FindString(int startAfter, const std::string& text) const;
  std::string GetLBText(int index) const;  // empty for an index out of range
  const std::vector<std::string>& items() const { return items_; }

 private:
  std::vector<std::string> items_;
  int sel_ = CB_ERR;
};

class CTabCtrl : public CWnd {
 public:
  DECLARE_DYNAMIC(CTabCtrl)
  struct Tab {
    std::string text;
    LPARAM data = 0;
  };
  // Inserts at `index`; an index beyond the last tab appends. Returns the index used, -1 on error.
  int InsertItem(int index, const TCITEM* item);
  int InsertItem(int index, const std::string& text, LPARAM data = 0);
  BOOL GetItem(int index, TCITEM* item) const;  // TCIF_PARAM: lParam
  std::string GetItemText(int index) const;
  BOOL DeleteAllItems();
  int GetItemCount() const { return static_cast<int>(tabs_.size()); }
  int GetCurSel() const { return sel_; }
  int SetCurSel(int index);  // returns the previous selection; no notification
  const std::vector<Tab>& tabs() const { return tabs_; }

 private:
  std::vector<Tab> tabs_;
  int sel_ = -1;
};

// Icons of a fixed size; Add returns the new image's index, -1 when the icon is not there.
class CImageList {
 public:
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  BOOL DeleteImageList();
  int Add(HICON icon);
  int GetImageCount() const { return static_cast<int>(icons_.size()); }
  HICON icon(int index) const;
  bool created() const { return created_; }
  int cx() const { return cx_; }
  int cy() const { return cy_; }

 private:
  bool created_ = false;
  int cx_ = 0;
  int cy_ = 0;
  std::vector<HICON> icons_;
};

class CListCtrl : public CWnd {
 public:
  DECLARE_DYNAMIC(CListCtrl)
  struct Item {
    std::string text;
    int image = -1;
    LPARAM data = 0;
    UINT state = 0;  // LVIS_SELECTED, LVIS_FOCUSED
  };
  int InsertItem(const LVITEM* item);  // index of the new item, -1 on error
  int InsertItem(int index, const std::string& text, int image = -1);
  BOOL DeleteAllItems();
  int GetItemCount() const { return static_cast<int>(items_.size()); }
  UINT GetItemState(int index, UINT mask) const;
  BOOL SetItemState(int index, UINT state, UINT mask);  // no notification
  LPARAM GetItemData(int index) const;
  std::string GetItemText(int index, int subItem = 0) const;
  int GetNextSelected(int after = -1) const;  // -1 when none
  CImageList* SetImageList(CImageList* list, int which);  // returns the previous list
  CImageList* GetImageList(int which) const { return which == LVSIL_NORMAL ? normal_ : nullptr; }
  BOOL SetBkColor(DWORD color) { bkColor_ = color; return TRUE; }
  DWORD bkColor() const { return bkColor_; }
  const std::vector<Item>& items() const { return items_; }

 private:
  std::vector<Item> items_;
  CImageList* normal_ = nullptr;
  DWORD bkColor_ = 0xFFFFFFFF;
};

// The system colour of a display element, as 0x00BBGGRR.
DWORD GetSysColor(int index);

}  // namespace platform::windows

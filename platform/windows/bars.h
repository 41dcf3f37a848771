// Control bars of a frame: the status bar with panes by id, and toolbars.
//
// Status bar: SetIndicators takes the pane ids in order (ID_SEPARATOR, 0, is the message pane); a
// pane's width is the length of the resource string with the pane's id. Texts are set by index.
//
// Toolbar: buttons (TBBUTTON) with a command id, a state (TBSTATE_ENABLED, TBSTATE_CHECKED,
// TBSTATE_INDETERMINATE: drawn greyed and not enabled) and an image index from AddBitmap, which
// adds the toolbar bitmap with that resource id from the current resource library. Separators can
// be widened (SetButtonInfo) so a control placed in their rectangle (GetItemRect) sits in the bar;
// such a control is a child of the toolbar, and its notifications go to the toolbar's owner frame.
// The application's idle time updates every button through its frame's command routing: a button
// whose command nobody handles is disabled.
//
//   bar.CreateEx(frame, 0, WS_CHILD | WS_VISIBLE | CBRS_TOP, AFX_IDW_TOOLBAR);
//   TBBUTTON b{bar.GetToolBarCtrl().AddBitmap(1, 1542), 1542, TBSTATE_ENABLED, TBSTYLE_BUTTON};
//   bar.GetToolBarCtrl().AddButtons(1, &b);
#pragma once

#include <string>
#include <vector>

#include "platform/windows/wnd.h"

namespace platform::windows {

class CControlBar : public CWnd {
 public:
  DECLARE_DYNAMIC(CControlBar)
  DWORD GetBarStyle() const { return barStyle_; }
  void SetBarStyle(DWORD style);
  // Docking is not modelled: a bar stays on the side it was created on.
  void EnableDocking(DWORD style) { (void)style; }
  // Runs the update handlers of the bar's items through `target` (the owner frame).
  virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) { (void)target; (void)disableIfNoHandler; }

 protected:
  DWORD barStyle_ = 0;
};

class CStatusBar : public CControlBar {
 public:
  DECLARE_DYNAMIC(CStatusBar)
  struct Pane {
    UINT id = 0;
    std::string text;
    int width = 0;  // in characters
  };
  BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
  BOOL SetIndicators(const UINT* ids, int count);
  int CommandToIndex(UINT id) const;  // -1 when no pane has the id
  BOOL SetPaneText(int index, const std::string& text, BOOL update = TRUE);
  std::string GetPaneText(int index) const;
  const std::vector<Pane>& panes() const { return panes_; }

 private:
  std::vector<Pane> panes_;
};

class CToolBar : public CControlBar {
 public:
  DECLARE_DYNAMIC(CToolBar)
  struct Button {
    UINT id = 0;
    BYTE state = 0;
    BYTE style = 0;
    int image = -1;
    int width = 0;  // separators: pixels (0: the default of 8)
  };
  using CControlBar::CreateEx;  // the window's own creation stays callable beside the toolbar's
  BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = 0, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP,
                UINT id = AFX_IDW_TOOLBAR);
  BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR) {
    return CreateEx(parent, 0, style, id);
  }
  void SetSizes(int buttonCx, int buttonCy, int imageCx, int imageCy);
  CToolBar& GetToolBarCtrl() { return *this; }

  // The toolbar control's calls.
  int AddBitmap(int count, UINT bitmapId);  // index of the first new image, -1 when not found
  BOOL AddButtons(int count, const TBBUTTON* buttons);
  BOOL CheckButton(UINT id, BOOL check = TRUE);
  BOOL EnableButton(UINT id, BOOL enable = TRUE);
  BOOL SetState(UINT id, UINT state);
  int GetState(UINT id) const;  // -1 when no button has the id

  // The bar's calls.
  int GetCount() const { return static_cast<int>(buttons_.size()); }
  int CommandToIndex(UINT id) const;
  UINT GetItemID(int index) const;
  void GetItemRect(int index, RECT* r) const;  // in the toolbar's coordinates
  void SetButtonInfo(int index, UINT id, UINT style, int imageOrWidth);
  UINT GetButtonStyle(int index) const;
  const std::vector<Button>& buttons() const { return buttons_; }
  const std::vector<UINT>& bitmaps() const { return bitmaps_; }  // resource id per image
  int buttonCx() const { return buttonCx_; }
  int buttonCy() const { return buttonCy_; }
  int imageCx() const { return imageCx_; }
  int imageCy() const { return imageCy_; }

  void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;  // children's commands go to the owner

 private:
  std::vector<Button> buttons_;
  std::vector<UINT> bitmaps_;
  int buttonCx_ = 23;
  int buttonCy_ = 22;
  int imageCx_ = 16;
  int imageCy_ = 15;
};

// Greys, checks or sets the text of a toolbar button or status pane from an update handler.
class CBarCmdUI : public CCmdUI {
 public:
  void Enable(BOOL on = TRUE) override;
  void SetCheck(int check = 1) override;
};

}  // namespace platform::windows

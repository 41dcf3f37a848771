// Menus and accelerator tables.
//
// A CMenu is a list of items (command, pop-up or separator), each with a text and its state bits
// (MF_GRAYED, MF_DISABLED, MF_CHECKED). Menu bars come from the resource library (LoadMenu), a
// window's system menu is a small menu of its own (GetSystemMenu). Calls by command search pop-ups
// too, as the system does. Every change tells the peer, so a drawn menu follows.
//
//   CMenu* bar = frame->GetMenu();
//   bar->DeleteMenu(1315, MF_BYCOMMAND);
//   if (CMenu* pop = bar->GetSubMenu(3)) pop->DeleteMenu(1360, MF_BYCOMMAND);
//   frame->DrawMenuBar();
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/windows/types.h"

namespace platform::windows {

class CMenu {
 public:
  struct Item {
    UINT id = 0;           // command id; 0 for pop-ups and separators
    UINT flags = 0;        // MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_DISABLED, MF_CHECKED
    std::string text;      // "&" marks the mnemonic; "\t" separates the shortcut text
    std::unique_ptr<CMenu> popup;
  };

  CMenu() = default;
  CMenu(const CMenu& other);  // deep copy
  CMenu& operator=(const CMenu& other);

  int GetMenuItemCount() const { return static_cast<int>(items_.size()); }
  UINT GetMenuItemID(int pos) const;           // -1 (as UINT) for a pop-up, 0 for a separator
  CMenu* GetSubMenu(int pos) const;            // null when the item is no pop-up
  UINT GetMenuState(UINT item, UINT flags) const;  // state bits, or MENU_FAILED
  std::string GetMenuString(UINT item, UINT flags) const;

  BOOL AppendMenu(UINT flags, UINT id = 0, const std::string& text = "");
  BOOL AppendPopup(const std::string& text, std::unique_ptr<CMenu> popup);
  BOOL InsertMenu(UINT position, UINT flags, UINT id = 0, const std::string& text = "");
  BOOL DeleteMenu(UINT item, UINT flags);      // FALSE when the item is not there
  // Return the previous state (MF_ENABLED/MF_GRAYED|MF_DISABLED, MF_CHECKED), or MENU_FAILED.
  UINT EnableMenuItem(UINT item, UINT enable);
  UINT CheckMenuItem(UINT item, UINT check);

  const std::vector<Item>& items() const { return items_; }
  // Where the menu is shown (a frame's menu bar, a system menu): the peer is told of changes.
  void setOwner(HWND owner, bool systemMenu);
  HWND owner() const { return owner_; }

 private:
  Item* find(UINT item, UINT flags, CMenu** where = nullptr, int* index = nullptr);
  const Item* find(UINT item, UINT flags) const;
  void changed() const;
  void adopt(CMenu& child) const;

  std::vector<Item> items_;
  HWND owner_ = 0;
  bool systemMenu_ = false;
};

// An accelerator: a key with modifiers that sends a command.
struct Accelerator {
  UINT key = 0;         // virtual key, or an upper-case letter/digit
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  UINT command = 0;
};
using AcceleratorTable = std::vector<Accelerator>;

}  // namespace platform::windows

/*
 * Implements a tree of menu items in which each pop-up item owns its submenu. The private find
 * locates items either by position in one level or by command id depth-first through the pop-ups.
 * It reports the submenu and index holding the item, so that insertions and deletions act on that
 * level. Every change ends in changed(), which notifies the owning window's peer. adopt copies the
 * owner down the tree so that nested pop-ups notify the same window.
 */
#include "platform/windows/menu.h"

#include "platform/windows/wnd.h"

namespace platform::windows {

CMenu::CMenu(const CMenu& other) { *this = other; }

CMenu& CMenu::operator=(const CMenu& other) {
  // Without this guard, items_.clear() would empty the source before it is copied.
  if (this == &other) return *this;
  items_.clear();
  for (const Item& i : other.items_) {
    Item c;
    c.id = i.id;
    c.flags = i.flags;
    c.text = i.text;
    // Pop-ups are copied recursively, so the copy owns separate submenus.
    if (i.popup) c.popup = std::make_unique<CMenu>(*i.popup);
    items_.push_back(std::move(c));
  }
  // The copied pop-ups take this menu's owner and system-menu flag, because owner_ and systemMenu_
  // are not copied from the source.
  adopt(*this);
  return *this;
}

void CMenu::adopt(CMenu& m) const {
  for (Item& i : m.items_)
    if (i.popup) {
      i.popup->owner_ = owner_;
      i.popup->systemMenu_ = systemMenu_;
      adopt(*i.popup);
    }
}

void CMenu::setOwner(HWND owner, bool systemMenu) {
  owner_ = owner;
  systemMenu_ = systemMenu;
  adopt(*this);
}

void CMenu::changed() const {
  // If the owner handle maps to no window, as for a menu that has no owner yet, the change is not
  // reported.
  if (CWnd* w = CWnd::FromHandle(owner_)) w->notifyPeer(systemMenu_ ? Aspect::SystemMenu : Aspect::Menu);
}

UINT CMenu::GetMenuItemID(int pos) const {
  if (pos < 0 || pos >= GetMenuItemCount()) return MENU_FAILED;
  const Item& i = items_[pos];
  // A pop-up item reports MENU_FAILED instead of an id.
  if (i.popup) return MENU_FAILED;
  return i.id;
}

CMenu* CMenu::GetSubMenu(int pos) const {
  if (pos < 0 || pos >= GetMenuItemCount()) return nullptr;
  return items_[pos].popup.get();
}

// Lookup by position searches only this level, and lookup by command skips separators and pop-up
// items themselves. The first match in depth-first order wins.
CMenu::Item* CMenu::find(UINT item, UINT flags, CMenu** where, int* index) {
  if (flags & MF_BYPOSITION) {
    // item is unsigned, so a negative position converted to UINT is large and fails here.
    if (item >= items_.size()) return nullptr;
    if (where) *where = this;
    if (index) *index = static_cast<int>(item);
    return &items_[item];
  }
  for (size_t n = 0; n < items_.size(); ++n) {
    Item& i = items_[n];
    if (!i.popup && !(i.flags & MF_SEPARATOR) && i.id == item) {
      if (where) *where = this;
      if (index) *index = static_cast<int>(n);
      return &i;
    }
    if (i.popup)
      if (Item* found = i.popup->find(item, flags, where, index)) return found;
  }
  return nullptr;
}

const CMenu::Item* CMenu::find(UINT item, UINT flags) const {
  return const_cast<CMenu*>(this)->find(item, flags, nullptr, nullptr);
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const {
  const Item* i = find(item, flags);
  if (!i) return MENU_FAILED;
  UINT state = i->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR);
  // The pop-up's item count is packed above bit 8, so a pop-up with 3 items yields MF_POPUP |
  // 0x300.
  if (i->popup) state |= MF_POPUP | (static_cast<UINT>(i->popup->GetMenuItemCount()) << 8);
  return state;
}

std::string CMenu::GetMenuString(UINT item, UINT flags) const {
  const Item* i = find(item, flags);
  return i ? i->text : std::string();
}

BOOL CMenu::AppendMenu(UINT flags, UINT id, const std::string& text) {
  // -1 as UINT is the largest value, which InsertMenu clamps to the end.
  return InsertMenu(static_cast<UINT>(-1), flags | MF_BYPOSITION, id, text);
}

BOOL CMenu::AppendPopup(const std::string& text, std::unique_ptr<CMenu> popup) {
  if (!popup) return FALSE;
  Item i;
  i.flags = MF_POPUP;
  i.text = text;
  i.popup = std::move(popup);
  i.popup->owner_ = owner_;
  i.popup->systemMenu_ = systemMenu_;
  adopt(*i.popup);
  items_.push_back(std::move(i));
  changed();
  return TRUE;
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT id, const std::string& text) {
  Item i;
  // Separators keep id 0, and find never matches them by command.
  i.id = (flags & MF_SEPARATOR) ? 0 : id;
  i.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR);
  i.text = text;
  if (flags & MF_BYPOSITION) {
    // Any position past the end appends the item.
    size_t at = position >= items_.size() ? items_.size() : position;
    items_.insert(items_.begin() + static_cast<long>(at), std::move(i));
  } else {
    CMenu* where = nullptr;
    int index = 0;
    // By command, the new item goes before the item with id `position`, inside whichever submenu
    // holds it. An unknown id appends to this top level.
    if (!find(position, MF_BYCOMMAND, &where, &index)) {
      items_.push_back(std::move(i));
    } else {
      where->items_.insert(where->items_.begin() + index, std::move(i));
    }
  }
  changed();
  return TRUE;
}

BOOL CMenu::DeleteMenu(UINT item, UINT flags) {
  CMenu* where = nullptr;
  int index = 0;
  if (!find(item, flags, &where, &index)) return FALSE;
  where->items_.erase(where->items_.begin() + index);
  changed();
  return TRUE;
}

UINT CMenu::EnableMenuItem(UINT item, UINT enable) {
  // Only the MF_BYPOSITION bit is passed to find, and the other bits of `enable` give the new
  // state.
  Item* i = find(item, enable & MF_BYPOSITION, nullptr, nullptr);
  if (!i) return MENU_FAILED;
  UINT previous = i->flags & (MF_GRAYED | MF_DISABLED);
  UINT next = enable & (MF_GRAYED | MF_DISABLED);
  // The peer is told only when the bits actually change, and the previous bits are returned either
  // way.
  if (previous != next) {
    i->flags = (i->flags & ~(MF_GRAYED | MF_DISABLED)) | next;
    changed();
  }
  return previous;
}

UINT CMenu::CheckMenuItem(UINT item, UINT check) {
  Item* i = find(item, check & MF_BYPOSITION, nullptr, nullptr);
  if (!i) return MENU_FAILED;
  UINT previous = i->flags & MF_CHECKED;
  UINT next = check & MF_CHECKED;
  if (previous != next) {
    i->flags = (i->flags & ~MF_CHECKED) | next;
    changed();
  }
  return previous;
}

}  // namespace platform::windows

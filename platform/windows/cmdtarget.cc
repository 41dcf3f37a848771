/*
 * Resolves run-time class ancestry and searches message maps from the object's own map through
 * each base map, where the first matching entry wins. CCmdUI::DoUpdate calls OnCmdMsg first to run
 * an update handler, then, with a CmdHandlerInfo, only to ask whether a command handler exists.
 */
#include "platform/windows/cmdtarget.h"

#include "platform/windows/menu.h"

namespace platform::windows {

const CRuntimeClass CObject::classCObject = {"CObject", nullptr, nullptr};

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  // The walk starts at the class itself, so a class counts as derived from itself.
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
    if (c == base) return true;
  return false;
}

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const MessageMap* CCmdTarget::messageMap() {
  static const MessageMap map(nullptr, {});
  return &map;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) {
  const bool update = code == CN_UPDATE_COMMAND_UI;
  for (const MessageMap* m = GetMessageMap(); m; m = m->base()) {
    for (const auto& e : m->entries()) {
      if (id < e.idFirst || id > e.idLast) continue;
      if (update) {
        if (e.kind != MessageMapEntry::Kind::Update) continue;
      } else if (e.kind != MessageMapEntry::Kind::Command || e.code != static_cast<UINT>(code)) {
        continue;
      }
      // With info, the first match is reported without calling its handler.
      if (info) {
        info->target = this;
        return TRUE;
      }
      // An update handler counts as handled whatever it returns.
      if (update) {
        e.call(*this, 0, 0, extra, id);
        return TRUE;
      }
      // A command handler returning 0 lets the search continue through later entries and base
      // maps.
      if (e.call(*this, 0, 0, extra, id)) return TRUE;
    }
  }
  return FALSE;
}

const MessageMapEntry* CCmdTarget::FindMessageEntry(UINT msg) const {
  for (const MessageMap* m = GetMessageMap(); m; m = m->base())
    for (const auto& e : m->entries())
      if (e.kind == MessageMapEntry::Kind::Message && e.message == msg) return &e;
  return nullptr;
}

void CCmdUI::Enable(BOOL on) {
  if (m_pMenu) m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : (MF_GRAYED | MF_DISABLED)));
  m_bEnableChanged = true;
}

void CCmdUI::SetCheck(int check) {
  if (m_pMenu) m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler) {
  if (!target) return FALSE;
  m_bEnableChanged = false;
  BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
  // The fallback runs only when no update handler answered and none called Enable.
  if (!handled && disableIfNoHandler && !m_bEnableChanged) {
    CmdHandlerInfo info;
    Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
  }
  return handled;
}

}  // namespace platform::windows

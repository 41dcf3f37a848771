// Run-time classes, command targets, message maps and command-update objects.
//
// Every object that takes messages or commands is a CCmdTarget. A class lists what it handles in a
// message map, an ordered table searched first to last, then in its base class's map:
//
//   class CMainFrame : public CMDIFrameWnd {
//     DECLARE_DYNCREATE(CMainFrame)
//     WIN_DECLARE_MESSAGE_MAP()
//     int OnCreate(CREATESTRUCT* cs);
//     void OnToggle();
//     void OnUpdateToggle(CCmdUI* ui);
//   };
//   IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)
//   WIN_BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
//     .onCreate(&CMainFrame::OnCreate)
//     .command(1013, &CMainFrame::OnToggle)
//     .update(1013, &CMainFrame::OnUpdateToggle)
//   WIN_END_MESSAGE_MAP()
//
// Commands (WM_COMMAND from menus, accelerators, toolbar buttons and controls) and update requests
// travel through OnCmdMsg; frames route them on (see frame.h). An update request for a command that
// no target handles, and whose command no target handles either, greys the item.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows/types.h"

namespace platform::windows {

class CObject;
class CCmdTarget;
class CCmdUI;
class CWnd;
class CMenu;
class CToolBar;

// A class's name, creator (for classes that are created by name, such as those a document template
// makes) and base class.
struct CRuntimeClass {
  const char* m_lpszClassName;
  CObject* (*m_pfnCreateObject)();  // null: not dynamically creatable
  const CRuntimeClass* m_pBaseClass;

  CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
  bool IsDerivedFrom(const CRuntimeClass* base) const;
};

class CObject {
 public:
  virtual ~CObject() = default;
  static const CRuntimeClass classCObject;
  virtual const CRuntimeClass* GetRuntimeClass() const { return &classCObject; }
  bool IsKindOf(const CRuntimeClass* c) const { return GetRuntimeClass()->IsDerivedFrom(c); }
  // The diagnostic pair: the base checks nothing and dumps the class name.
  virtual void AssertValid() const {}
  virtual std::string Dump() const { return GetRuntimeClass()->m_lpszClassName; }
};

#define RUNTIME_CLASS(C) (&C::class##C)
#define DECLARE_DYNAMIC(C)                     \
 public:                                       \
  static const ::platform::windows::CRuntimeClass class##C; \
  const ::platform::windows::CRuntimeClass* GetRuntimeClass() const override { return &class##C; }
#define DECLARE_DYNCREATE(C) \
  DECLARE_DYNAMIC(C)         \
  static ::platform::windows::CObject* CreateObject();
#define IMPLEMENT_DYNAMIC(C, B) \
  const ::platform::windows::CRuntimeClass C::class##C = {#C, nullptr, RUNTIME_CLASS(B)};
#define IMPLEMENT_DYNCREATE(C, B)                                                  \
  ::platform::windows::CObject* C::CreateObject() { return new C; }                \
  const ::platform::windows::CRuntimeClass C::class##C = {#C, &C::CreateObject, RUNTIME_CLASS(B)};

// Command codes passed to OnCmdMsg besides the controls' notification codes.
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;
// WM_NOTIFY codes reach OnCmdMsg as (notification code | kNotifyFlag) with the NMHDR in pExtra.

// Filled instead of calling the handler when OnCmdMsg is only asked whether a handler exists.
struct CmdHandlerInfo {
  CCmdTarget* target = nullptr;
};

// One entry of a message map. `call` receives the target (of the map's class), the message's
// parameters, and for commands the extra pointer (CCmdUI* for updates, NMHDR* for notifications).
struct MessageMapEntry {
  enum class Kind { Message, Command, Update, Notify };
  Kind kind = Kind::Message;
  UINT message = 0;   // Message: the message number
  UINT code = 0;      // Command: the notification code (0 for menus); Notify: the NMHDR code
  UINT idFirst = 0;   // Command, Update, Notify: the command or control id range
  UINT idLast = 0;
  std::function<LRESULT(CCmdTarget&, WPARAM, LPARAM, void*, UINT id)> call;
};

class MessageMap {
 public:
  MessageMap(const MessageMap* base, std::vector<MessageMapEntry> entries)
      : base_(base), entries_(std::move(entries)) {}
  const MessageMap* base() const { return base_; }
  const std::vector<MessageMapEntry>& entries() const { return entries_; }

 private:
  const MessageMap* base_;
  std::vector<MessageMapEntry> entries_;
};

// Builds the entries of class T's map in order; the typed helpers decode the parameters.
template <class T>
class MessageMapBuilder {
 public:
  MessageMapBuilder& message(UINT msg, LRESULT (T::*fn)(WPARAM, LPARAM)) {
    return add(MessageMapEntry::Kind::Message, msg, 0, 0, 0,
               [fn](CCmdTarget& t, WPARAM w, LPARAM l, void*, UINT) { return (self(t).*fn)(w, l); });
  }
  MessageMapBuilder& onCreate(int (T::*fn)(CREATESTRUCT*)) {
    return messageFn(WM_CREATE, [fn](T& t, WPARAM, LPARAM l) {
      return static_cast<LRESULT>((t.*fn)(reinterpret_cast<CREATESTRUCT*>(l)));
    });
  }
  MessageMapBuilder& onPaint(void (T::*fn)()) {
    return messageFn(WM_PAINT, [fn](T& t, WPARAM, LPARAM) { (t.*fn)(); return LRESULT{0}; });
  }
  MessageMapBuilder& onSize(void (T::*fn)(UINT type, int cx, int cy)) {
    return messageFn(WM_SIZE, [fn](T& t, WPARAM w, LPARAM l) {
      (t.*fn)(static_cast<UINT>(w), LOWORD(l), HIWORD(l));
      return LRESULT{0};
    });
  }
  MessageMapBuilder& onShowWindow(void (T::*fn)(BOOL show, UINT status)) {
    return messageFn(WM_SHOWWINDOW, [fn](T& t, WPARAM w, LPARAM l) {
      (t.*fn)(static_cast<BOOL>(w), static_cast<UINT>(l));
      return LRESULT{0};
    });
  }
  MessageMapBuilder& onWindowPosChanged(void (T::*fn)(WINDOWPOS*)) {
    return messageFn(WM_WINDOWPOSCHANGED, [fn](T& t, WPARAM, LPARAM l) {
      (t.*fn)(reinterpret_cast<WINDOWPOS*>(l));
      return LRESULT{0};
    });
  }
  // sender may be null (a sender outside the library's windows).
  MessageMapBuilder& onCopyData(BOOL (T::*fn)(CWnd* sender, COPYDATASTRUCT* cds)) {
    return messageFn(WM_COPYDATA, [fn](T& t, WPARAM w, LPARAM l) {
      return static_cast<LRESULT>(
          (t.*fn)(fromHandle(static_cast<HWND>(w)), reinterpret_cast<COPYDATASTRUCT*>(l)));
    });
  }
  MessageMapBuilder& onDropFiles(void (T::*fn)(HDROP)) {
    return messageFn(WM_DROPFILES, [fn](T& t, WPARAM w, LPARAM) {
      (t.*fn)(static_cast<HDROP>(w));
      return LRESULT{0};
    });
  }
  MessageMapBuilder& onKeyDown(void (T::*fn)(UINT vk, UINT repeat, UINT flags)) {
    return messageFn(WM_KEYDOWN, [fn](T& t, WPARAM w, LPARAM l) {
      (t.*fn)(static_cast<UINT>(w), LOWORD(l), HIWORD(l));
      return LRESULT{0};
    });
  }
  // A command (menu, accelerator, toolbar button; code 0) or a control notification (code, id).
  MessageMapBuilder& command(UINT id, void (T::*fn)(), UINT code = 0) {
    return add(MessageMapEntry::Kind::Command, 0, code, id, id,
               [fn](CCmdTarget& t, WPARAM, LPARAM, void*, UINT) { (self(t).*fn)(); return LRESULT{1}; });
  }
  MessageMapBuilder& commandRange(UINT first, UINT last, void (T::*fn)(UINT id)) {
    return add(MessageMapEntry::Kind::Command, 0, 0, first, last,
               [fn](CCmdTarget& t, WPARAM, LPARAM, void*, UINT id) { (self(t).*fn)(id); return LRESULT{1}; });
  }
  // A command handler that says whether it took the command (false: routing goes on).
  MessageMapBuilder& commandEx(UINT id, bool (T::*fn)(UINT id)) {
    return add(MessageMapEntry::Kind::Command, 0, 0, id, id,
               [fn](CCmdTarget& t, WPARAM, LPARAM, void*, UINT i) { return LRESULT{(self(t).*fn)(i) ? 1 : 0}; });
  }
  MessageMapBuilder& control(UINT code, UINT id, void (T::*fn)()) { return command(id, fn, code); }
  MessageMapBuilder& update(UINT id, void (T::*fn)(CCmdUI*)) { return updateRange(id, id, fn); }
  MessageMapBuilder& updateRange(UINT first, UINT last, void (T::*fn)(CCmdUI*)) {
    return add(MessageMapEntry::Kind::Update, 0, 0, first, last,
               [fn](CCmdTarget& t, WPARAM, LPARAM, void* x, UINT) {
                 (self(t).*fn)(static_cast<CCmdUI*>(x));
                 return LRESULT{1};
               });
  }
  MessageMapBuilder& notify(UINT code, UINT id, void (T::*fn)(NMHDR*, LRESULT*)) {
    return add(MessageMapEntry::Kind::Notify, 0, code, id, id,
               [fn](CCmdTarget& t, WPARAM, LPARAM, void* x, UINT) {
                 LRESULT r = 0;
                 (self(t).*fn)(static_cast<NMHDR*>(x), &r);
                 return r;
               });
  }
  std::vector<MessageMapEntry> entries() { return std::move(entries_); }

 private:
  static T& self(CCmdTarget& t) { return static_cast<T&>(t); }
  static CWnd* fromHandle(HWND h);
  template <class F>
  MessageMapBuilder& messageFn(UINT msg, F f) {
    return add(MessageMapEntry::Kind::Message, msg, 0, 0, 0,
               [f](CCmdTarget& t, WPARAM w, LPARAM l, void*, UINT) { return f(self(t), w, l); });
  }
  MessageMapBuilder& add(MessageMapEntry::Kind k, UINT msg, UINT code, UINT first, UINT last,
                         std::function<LRESULT(CCmdTarget&, WPARAM, LPARAM, void*, UINT)> f) {
    MessageMapEntry e;
    e.kind = k;
    e.message = msg;
    e.code = code;
    e.idFirst = first;
    e.idLast = last;
    e.call = std::move(f);
    entries_.push_back(std::move(e));
    return *this;
  }
  std::vector<MessageMapEntry> entries_;
};

#define WIN_DECLARE_MESSAGE_MAP()                                     \
 public:                                                              \
  static const ::platform::windows::MessageMap* messageMap();         \
  const ::platform::windows::MessageMap* GetMessageMap() const override { return messageMap(); }
#define WIN_BEGIN_MESSAGE_MAP(C, B)                                   \
  const ::platform::windows::MessageMap* C::messageMap() {            \
    using ThisClass = C;                                              \
    static const ::platform::windows::MessageMap map(B::messageMap(), \
      ::platform::windows::MessageMapBuilder<ThisClass>()
#define WIN_END_MESSAGE_MAP() \
      .entries());            \
    return &map;              \
  }

class CCmdTarget : public CObject {
 public:
  DECLARE_DYNAMIC(CCmdTarget)
  static const MessageMap* messageMap();
  virtual const MessageMap* GetMessageMap() const { return messageMap(); }

  // Looks for a handler of command `id` with code `code` in this object's map chain. Returns TRUE
  // when one took it (or, with `info`, exists). Frames, views and documents override this to route
  // the command on.
  virtual BOOL OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info);

  // Searches this object's map chain only for a Message entry.
  const MessageMapEntry* FindMessageEntry(UINT msg) const;
};

// The state of one user-interface item (menu item, toolbar button, status pane) that update
// handlers set. DoUpdate routes the request to `target`; when no update handler answers and
// `disableIfNoHandler` is set, the item is enabled exactly when some target handles the command.
class CCmdUI {
 public:
  virtual ~CCmdUI() = default;
  UINT m_nID = 0;
  UINT m_nIndex = 0;
  CMenu* m_pMenu = nullptr;    // set for a menu item
  CWnd* m_pOther = nullptr;    // set for a toolbar button or status pane (the bar)
  bool m_bEnableChanged = false;

  virtual void Enable(BOOL on = TRUE);
  virtual void SetCheck(int check = 1);  // 0 unchecked, 1 checked, 2 indeterminate
  BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);
};

}  // namespace platform::windows

/*
 * Builds dialog controls from resource templates and runs modal dialogs. DoModal creates the
 * window, its controls and the initial focus. It then hands the dialog to the innermost
 * DialogScript, else to the peer, else cancels it, and finally destroys the window. DialogScript
 * objects form a stack through g_script and previous_, so nested scripts must be destroyed in
 * reverse order of creation. Each script answers dialogs, message boxes and file dialogs from its
 * own queues, in order, and logs each one.
 */
#include "platform/windows/dialog.h"

#include "platform/windows/app.h"
#include "platform/windows/controls.h"
#include "platform/windows/peer.h"
#include "platform/windows/resources.h"

namespace platform::windows {

namespace {
// The innermost live DialogScript, or null when no test script is installed.
DialogScript* g_script = nullptr;

// Controls the library makes from a template delete themselves with their window.
template <class Base>
class Made : public Base {
 public:
  Made() { this->autoDelete_ = true; }
};

class ClassWindow : public CWnd {
 public:
  ClassWindow() { autoDelete_ = true; }
};

// Adds the button or combo type bits that the class name implies to *style. Any name not listed,
// including "class:" names, becomes a plain ClassWindow.
CWnd* makeControl(const std::string& cls, DWORD* style) {
  if (cls == "static" || cls == "group") return new Made<CStatic>;
  if (cls == "button") { *style |= BS_PUSHBUTTON; return new Made<CButton>; }
  if (cls == "defbutton") { *style |= BS_DEFPUSHBUTTON; return new Made<CButton>; }
  if (cls == "radio") { *style |= BS_AUTORADIOBUTTON; return new Made<CButton>; }
  if (cls == "check") { *style |= BS_AUTOCHECKBOX; return new Made<CButton>; }
  if (cls == "edit") return new Made<CEdit>;
  if (cls == "combo") { *style |= CBS_DROPDOWNLIST; return new Made<CComboBox>; }
  if (cls == "tabs") return new Made<CTabCtrl>;
  if (cls == "listview") return new Made<CListCtrl>;
  return new ClassWindow;
}
}  // namespace

BOOL CreateDialogControls(CWnd* parent, UINT templateId, RECT* size) {
  const DialogTemplate* t = FindDialogTemplate(templateId);
  if (!t) return FALSE;
  if (size) *size = RECT{0, 0, t->width, t->height};
  for (const DialogControl& c : t->controls) {
    DWORD style = c.style | WS_CHILD;
    CWnd* w = makeControl(c.cls, &style);
    // A "class:" prefix names a registered window class; the six-character prefix is stripped
    // before CreateEx.
    bool registered = c.cls.rfind("class:", 0) == 0;
    std::string className = registered ? c.cls.substr(6) : c.cls;
    // An unregistered class is only traced; creation is still attempted and may fail below.
    if (registered && !IsWindowClassRegistered(className)) {
      Trace("dialog " + std::to_string(templateId) + ": window class " + className + " is not registered");
    }
    if (!w->CreateEx(className.c_str(), c.text, style, c.rect, parent, c.id)) {
      // A control whose creation failed is deleted here; the loop goes on with the remaining
      // controls, and the function still returns TRUE.
      delete w;
      Trace("dialog " + std::to_string(templateId) + ": control " + std::to_string(c.id) + " not created");
    }
  }
  return TRUE;
}

// --- CDialog ----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDialog, CWnd)

WIN_BEGIN_MESSAGE_MAP(CDialog, CWnd)
  .message(WM_INITDIALOG, &CDialog::OnInitDialogMsg)
  .command(IDOK, &CDialog::OnOKCommand)
  .command(IDCANCEL, &CDialog::OnCancelCommand)
WIN_END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : templateId_(templateId), parentWnd_(parent) {}

BOOL CDialog::OnInitDialog() { return TRUE; }
void CDialog::OnOK() { EndDialog(IDOK); }
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(int result) {
  result_ = result;
  ended_ = true;
  // The peer is told as well, so a dialog running modally in a real Qt window can close.
  if (Peer* p = GetPeer()) p->endModal(*this);
}

INT_PTR CDialog::DoModal() {
  const DialogTemplate* t = FindDialogTemplate(templateId_);
  if (!t) {
    Trace("dialog: template " + std::to_string(templateId_) + " is not in the resource library");
    return -1;
  }
  CWnd* owner = parentWnd_ ? parentWnd_ : AfxGetMainWnd();
  ended_ = false;
  // Starting at IDCANCEL means a dialog that ends without an explicit result counts as cancelled.
  result_ = IDCANCEL;
  // Created with no parent and then given its owner, so the dialog is a top-level window owned by
  // the parent or the main window.
  if (!CreateEx("dialog", t->caption, WS_CAPTION | WS_SYSMENU, RECT{0, 0, t->width, t->height}, nullptr, 0)) return -1;
  SetOwner(owner);
  CreateDialogControls(this, templateId_);
  // The handle is kept because OnInitDialog or an answer may destroy the window; IsWindow(h) then
  // tells whether it still exists.
  HWND h = m_hWnd;
  BOOL focusDefault = static_cast<BOOL>(SendMessage(WM_INITDIALOG, 0, 0));
  // When OnInitDialog returns TRUE, focus goes to the first enabled tab-stop child in child order.
  if (focusDefault && IsWindow(h)) {
    for (CWnd* c : GetChildren())
      if ((c->GetStyle() & WS_TABSTOP) && c->IsWindowEnabled()) {
        c->SetFocus();
        break;
      }
  }
  if (IsWindow(h) && !ended_) {
    if (DialogScript* s = DialogScript::current()) {
      s->runDialog(*this);
    } else if (Peer* p = GetPeer()) {
      ShowWindow(SW_SHOW);
      p->runModal(*this);
    } else {
      Trace("dialog " + std::to_string(templateId_) + ": no one to answer it; cancelled");
      EndDialog(IDCANCEL);
    }
  }
  // Whatever path ran, the dialog ends here if it has not ended already, so result_ is final
  // before the window is destroyed.
  if (!ended_) EndDialog(IDCANCEL);
  if (IsWindow(h)) DestroyWindow();
  return result_;
}

void CDialog::CheckRadioButton(int first, int last, int check) {
  // Ids with no CButton are skipped, so gaps in the range are allowed.
  for (int id = first; id <= last; ++id)
    if (auto* b = dynamic_cast<CButton*>(GetDlgItem(id))) b->SetCheck(id == check ? 1 : 0);
}

int CDialog::GetCheckedRadioButton(int first, int last) const {
  for (int id = first; id <= last; ++id)
    if (auto* b = dynamic_cast<CButton*>(GetDlgItem(id)))
      if (b->GetCheck()) return id;
  // 0 means no button in the range is checked; otherwise the lowest checked id wins.
  return 0;
}

void CDialog::SetDlgItemText(int id, const std::string& text) {
  if (CWnd* c = GetDlgItem(id)) c->SetWindowText(text);
}

std::string CDialog::GetDlgItemText(int id) const {
  CWnd* c = GetDlgItem(id);
  return c ? c->GetWindowText() : std::string();
}

BOOL CDialog::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) {
  return CWnd::OnCmdMsg(id, code, extra, info);
}

// --- the script -------------------------------------------------------------------------------

DialogScript::DialogScript() : previous_(g_script) { g_script = this; }
// Restores the script that was current when this one was made.
DialogScript::~DialogScript() { g_script = previous_; }
DialogScript* DialogScript::current() { return g_script; }

void DialogScript::answer(UINT templateId, std::function<void(CDialog&)> act) {
  dialogs_.push_back(Answer{templateId, std::move(act)});
}
void DialogScript::answerMessageBox(int result) { boxes_.push_back(result); }
void DialogScript::answerFileDialog(const std::string& path) { files_.push_back(path); }

bool DialogScript::runDialog(CDialog& dlg) {
  DialogLogEntry e{DialogLogEntry::Dialog};
  e.templateId = dlg.templateId();
  e.caption = dlg.GetWindowText();
  // A mismatched answer is not skipped. Example: queued answer for 127 when dialog 130 opens; 130
  // is cancelled and logged as a problem, and the 127 answer waits for the next dialog.
  if (dialogs_.empty() || (dialogs_.front().templateId != 0 && dialogs_.front().templateId != dlg.templateId())) {
    problems_.push_back("dialog " + std::to_string(dlg.templateId()) + " had no answer");
    dlg.EndDialog(IDCANCEL);
  } else {
    Answer a = std::move(dialogs_.front());
    dialogs_.pop_front();
    // The handle is kept because the answer may destroy the dialog, for example by clicking OK.
    HWND h = dlg.m_hWnd;
    a.act(dlg);
    if (IsWindow(h) && !dlg.ended()) {
      problems_.push_back("dialog " + std::to_string(dlg.templateId()) + " was left open by its answer");
      dlg.EndDialog(IDCANCEL);
    }
  }
  e.result = dlg.result();
  log_.push_back(e);
  return true;
}

bool DialogScript::runMessageBox(const std::string& text, const std::string& caption, UINT type, int* result) {
  DialogLogEntry e{DialogLogEntry::MessageBox};
  e.text = text;
  e.caption = caption;
  // The low four bits of type select the button set.
  UINT kind = type & 0xF;
  if (!boxes_.empty()) {
    *result = boxes_.front();
    boxes_.pop_front();
  } else {
    *result = kind == MB_YESNO || kind == MB_YESNOCANCEL ? IDNO : IDOK;
  }
  e.result = *result;
  log_.push_back(e);
  return true;
}

bool DialogScript::runFileDialog(bool open, std::string* path) {
  DialogLogEntry e{DialogLogEntry::FileDialog};
  e.caption = open ? "open" : "save";
  std::string answer;
  if (!files_.empty()) {
    answer = files_.front();
    files_.pop_front();
  }
  e.text = answer;
  // An empty path, whether queued or because nothing was queued, counts as a cancel, and *path is
  // left unchanged.
  e.result = answer.empty() ? IDCANCEL : IDOK;
  log_.push_back(e);
  if (answer.empty()) return false;
  *path = answer;
  return true;
}

}  // namespace platform::windows

// Modal dialogs, and the script that answers dialogs in tests.
//
// A CDialog is made from a dialog template of the current resource library. DoModal creates the
// window and its controls, sends WM_INITDIALOG (OnInitDialog), and then lets someone answer:
//
//   - the dialog script, when a test has queued answers (below);
//   - else the peer (a real Qt dialog the user works in);
//   - else nobody: the dialog ends with IDCANCEL.
//
// Controls are found by id (GetDlgItem). OK (IDOK) and Cancel (IDCANCEL) come as WM_COMMAND and
// run OnOK / OnCancel, which end the dialog with EndDialog.
//
// The script: each answer is a function that acts as the user would (user_input.h), for the next
// dialog whose template id matches (0 matches any). Message boxes and file dialogs are answered
// from the same script; an unanswered message box answers IDOK (or IDNO for a yes/no question) and
// an unanswered file dialog is cancelled. Every dialog, message box and file dialog is logged.
//
//   DialogScript script;                          // installed while it lives
//   script.answer(127, [](CDialog& d) {
//     user::typeText(d, 1176, "7");
//     user::click(d, IDOK);
//   });
//   view->SendCommand(1034);
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/windows/wnd.h"

namespace platform::windows {

class CDialog : public CWnd {
 public:
  DECLARE_DYNAMIC(CDialog)
  WIN_DECLARE_MESSAGE_MAP()
  explicit CDialog(UINT templateId = 0, CWnd* parent = nullptr);

  // IDOK, IDCANCEL (or the code given to EndDialog); -1 when the template is not in the resource
  // library or the dialog could not be created.
  virtual INT_PTR DoModal();
  virtual BOOL OnInitDialog();  // base: TRUE
  virtual void OnOK();          // base: EndDialog(IDOK)
  virtual void OnCancel();      // base: EndDialog(IDCANCEL)
  virtual void DoDataExchange() {}
  void EndDialog(int result);
  bool ended() const { return ended_; }
  int result() const { return result_; }
  UINT templateId() const { return templateId_; }

  // Radio buttons first..last: checks `check`, clears the others. No notification.
  void CheckRadioButton(int first, int last, int check);
  int GetCheckedRadioButton(int first, int last) const;
  void SetDlgItemText(int id, const std::string& text);
  std::string GetDlgItemText(int id) const;

  BOOL OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;

 protected:
  LRESULT OnInitDialogMsg(WPARAM, LPARAM) { return OnInitDialog(); }
  void OnOKCommand() { OnOK(); }
  void OnCancelCommand() { OnCancel(); }

 private:
  UINT templateId_;
  CWnd* parentWnd_;
  int result_ = IDCANCEL;
  bool ended_ = false;
};

// Creates the controls of dialog template `templateId` as children of `parent` (dialogs, form
// views). FALSE when the template is not in the current resource library.
BOOL CreateDialogControls(CWnd* parent, UINT templateId, RECT* size = nullptr);

struct DialogLogEntry {
  enum Kind { Dialog, MessageBox, FileDialog } kind;
  UINT templateId = 0;  // dialogs
  std::string text;     // message box: the text; file dialog: the path answered
  std::string caption;
  int result = 0;
};

class DialogScript {
 public:
  DialogScript();   // installs this script (one at a time)
  ~DialogScript();  // uninstalls it
  DialogScript(const DialogScript&) = delete;
  DialogScript& operator=(const DialogScript&) = delete;

  void answer(UINT templateId, std::function<void(CDialog&)> act);
  void answerMessageBox(int result);
  void answerFileDialog(const std::string& path);  // "" cancels
  const std::vector<DialogLogEntry>& log() const { return log_; }
  // Dialogs that found no matching answer, or that an answer left open (ended by the script).
  const std::vector<std::string>& problems() const { return problems_; }
  bool allAnswersUsed() const { return dialogs_.empty() && boxes_.empty() && files_.empty(); }

  static DialogScript* current();
  // Used by the library.
  bool runDialog(CDialog& dlg);
  bool runMessageBox(const std::string& text, const std::string& caption, UINT type, int* result);
  bool runFileDialog(bool open, std::string* path);

 private:
  struct Answer {
    UINT templateId;
    std::function<void(CDialog&)> act;
  };
  std::deque<Answer> dialogs_;
  std::deque<int> boxes_;
  std::deque<std::string> files_;
  std::vector<DialogLogEntry> log_;
  std::vector<std::string> problems_;
  DialogScript* previous_;
};

}  // namespace platform::windows

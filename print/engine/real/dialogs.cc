/*
 * Runs the engine's modal boxes. Each `Dialogs` method builds an `EngineBox`, a dialog whose
 * controls get their texts from a control-id map in `OnInitDialog`, then shows it modally and
 * returns the result. The zoom and PDF-folder boxes install a `check` that validates the edit
 * field on OK and keeps the box open on bad input. On good input, the check sets the value in the
 * engine's `Config` and stores it in the default settings file. `jobFile` asks for a job path,
 * either through a current `DialogScript` or the real file dialog, and copies it into the caller's
 * buffer.
 */
#include "print/engine/real/dialogs.h"

#include <charconv>
#include <functional>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "platform/windows/app.h"
#include "platform/windows/dialog.h"
#include "platform/windows/peer.h"
#include "platform/windows/resources.h"
#include "print/engine/preview_ids.h"
#include "print/engine/real/engine.h"
#include "print/engine/real/job_dialog.h"

namespace print::engine {

namespace w = platform::windows;

namespace {

// A box whose statics and edits are filled from a table; `check` may keep it open on OK.
class EngineBox : public w::CDialog {
 public:
  EngineBox(UINT id, HWND owner, std::string caption) : CDialog(id, w::CWnd::FromHandle(owner)), caption_(std::move(caption)) {}

  std::map<int, std::string> texts;
  std::function<bool(EngineBox&)> check;  // false: stay open

  w::BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // An empty caption keeps the dialog resource's own title.
    if (!caption_.empty()) SetWindowText(caption_);
    for (auto& [id, text] : texts) SetDlgItemText(id, text);
    return w::TRUE;
  }
  void OnOK() override {
    // Returning without calling the base `OnOK` leaves the box open. Without a `check`, OK always
    // closes it.
    if (check && !check(*this)) return;
    CDialog::OnOK();
  }

 private:
  std::string caption_;
};

int run(EngineBox& box) { return static_cast<int>(box.DoModal()); }

}  // namespace

int Dialogs::about(HWND owner, const std::string& text1, const std::string& text2) {
  // An empty `text1` gives the caption "Info über Kessbor".
  EngineBox box(kDlgAbout, owner, "Info über " + (text1.empty() ? std::string("Kessbor") : text1));
  box.texts = {{kBoxLine1, text1}, {kBoxLine2, text2}, {kBoxLine3, "Druck-Engine QOR30KZQ, Version 3.0.11"}};
  return run(box);
}

int Dialogs::command(HWND owner, std::uint32_t preview) {
  Previews& previews = engine_.previews();
  Output& output = engine_.output();
  // The preview handle is tried first, then the preview belonging to the owner window.
  Preview* p = previews.byHandle(preview);
  if (!p) p = previews.ofWindow(owner);
  EngineBox box(kDlgCommand, owner, "Druckauftrag");
  if (p && p->job) {
    box.texts[kBoxLine1] = "Datei: " + (p->path.empty() ? p->title : job::readableName(p->path));
    // `page` counts from zero, so page 0 shows "Seite 1".
    box.texts[kBoxLine2] = "Seite " + std::to_string(p->page + 1) + " von " + std::to_string(p->pageCount());
    box.texts[kBoxLine3] = "Abschnitte: " + std::to_string(p->job->sections.size());
    box.texts[kBoxLine4] = "Drucker: " + output.currentPrinter(p);
  } else {
    // A preview without a job gets a "no job" line. With no preview at all, the box shows how many
    // preview windows exist.
    box.texts[kBoxLine1] = p ? "Es ist kein Druckauftrag geladen." : "Vorschaufenster: " + std::to_string(previews.count());
    box.texts[kBoxLine4] = "Drucker: " + output.currentPrinter(nullptr);
  }
  return run(box);
}

int Dialogs::zoom(HWND owner) {
  Engine& e = engine_;
  EngineBox box(kDlgZoom, owner, "");
  box.texts[kBoxEdit] = std::to_string(e.config().integer("zoom.default", 100, kMinZoom, kMaxZoom));
  // The engine is captured by reference. This is sound because the check runs only inside the
  // modal call below, while `engine_` is alive.
  box.check = [&e](EngineBox& b) {
    std::string t = b.GetDlgItemText(kBoxEdit);
    int v = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole edit text must be an integer in range, so "150%" or " 150" keeps the box open.
    if (ec != std::errc() || ptr != t.data() + t.size() || v < kMinZoom || v > kMaxZoom) {
      w::AfxMessageBox("Bitte einen Zoom von 10 bis 1600 Prozent angeben.", w::MB_OK | w::MB_ICONEXCLAMATION);
      return false;
    }
    // The in-memory setting changes first, so if storing fails the new zoom still holds for this
    // run, and the user only sees a message.
    e.config().set("zoom.default", std::to_string(v));
    if (!Config::store(Config::defaultPath(), "zoom.default", std::to_string(v)))
      w::AfxMessageBox("Die Einstellung kann nicht gespeichert werden.", w::MB_OK | w::MB_ICONSTOP);
    return true;
  };
  return run(box);
}

int Dialogs::pdfPrinter(HWND owner) {
  Engine& e = engine_;
  EngineBox box(kDlgPdfPrinter, owner, "");
  box.texts[kBoxEdit] = e.output().pdfFolder();
  box.check = [&e](EngineBox& b) {
    std::string folder = b.GetDlgItemText(kBoxEdit);
    // A full path, or one in the home folder written "~/...", as the settings file's default is.
    bool full = folder.rfind("/", 0) == 0 || folder.rfind("~/", 0) == 0;
    // A newline would split the stored "key = value" line into two lines of the settings file.
    if (!full || folder.size() > 1024 || folder.find('\n') != std::string::npos) {
      w::AfxMessageBox("Bitte den vollständigen Pfad eines Ordners angeben.", w::MB_OK | w::MB_ICONEXCLAMATION);
      return false;
    }
    e.config().set("pdf.folder", folder);
    if (!Config::store(Config::defaultPath(), "pdf.folder", folder))
      w::AfxMessageBox("Die Einstellung kann nicht gespeichert werden.", w::MB_OK | w::MB_ICONSTOP);
    return true;
  };
  return run(box);
}

int Dialogs::tool(HWND owner, UINT id) {
  std::string caption = w::ResourceString(id);
  EngineBox box(kDlgTool, owner, caption.empty() ? "Kessbor" : caption);
  // A tool's description is the string at `kToolDescriptionBase + id`. If it is empty, the caption
  // is shown instead.
  std::string text = w::ResourceString(kToolDescriptionBase + id);
  box.texts[kBoxLine1] = text.empty() ? caption : text;
  return run(box);
}

bool Dialogs::jobFile(bool open, HWND, const std::string& caption, const char* defaultExtension, char* path) {
  std::string chosen;
  bool ok = false;
  if (w::DialogScript* s = w::DialogScript::current())
    ok = s->runFileDialog(open, &chosen);
  else
    ok = runJobFileDialog(open, caption, &chosen);
  if (!ok || chosen.empty()) return false;
  // Only a save adds the extension, and only when the chosen name has none: "bericht" becomes
  // "bericht.kzf".
  if (!open && defaultExtension && *defaultExtension && std::filesystem::path(chosen).extension().empty())
    chosen += defaultExtension;
  // The buffer holds `kJobPathBufferSize` bytes including the terminator, so the longest accepted
  // path is one shorter.
  if (chosen.size() >= static_cast<std::size_t>(kJobPathBufferSize)) {
    // The buffer is emptied as well, so a caller that ignores the false result finds no stale
    // path.
    path[0] = '\0';
    w::AfxMessageBox("Der Pfad ist zu lang (höchstens " + std::to_string(kJobPathBufferSize - 1) +
                         " Zeichen): " + job::readableName(chosen),
                     w::MB_OK | w::MB_ICONSTOP);
    return false;
  }
  // The copy includes the terminating zero.
  std::memcpy(path, chosen.c_str(), chosen.size() + 1);
  return true;
}

}  // namespace print::engine

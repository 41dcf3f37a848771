/*
 * Builds and runs the engine's modal dialog for choosing a job file to open or save.
 * makeJobFileDialog sets up Qt's own file dialog with German labels, the *.kzf filter first, and
 * Qt's overwrite question switched off. runJobFileDialog shows that dialog over the active window.
 * When saving onto an existing file it asks replaceConfirmed, and it shows the same dialog again
 * if the user refuses.
 */
#include "print/engine/real/job_dialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace print::engine {

std::unique_ptr<QFileDialog> makeJobFileDialog(bool open, const std::string& caption, QWidget* parent) {
  QString title = QString::fromStdString(caption);
  // An empty caption falls back to a German title that matches the mode.
  if (title.isEmpty()) title = open ? QStringLiteral("Druckauftrag öffnen") : QStringLiteral("Druckauftrag speichern");
  auto dlg = std::make_unique<QFileDialog>(parent, title);
  dlg->setOption(QFileDialog::DontUseNativeDialog, true);
  dlg->setOption(QFileDialog::DontConfirmOverwrite, true);  // asked in German below
  dlg->setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dlg->setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dlg->setViewMode(QFileDialog::List);
  dlg->setNameFilters({QStringLiteral("Druckaufträge (*.kzf)"), QStringLiteral("Alle Dateien (*)")});
  dlg->setLabelText(QFileDialog::LookIn, QStringLiteral("Suchen in:"));
  dlg->setLabelText(QFileDialog::FileName, QStringLiteral("Dateiname:"));
  dlg->setLabelText(QFileDialog::FileType, QStringLiteral("Dateityp:"));
  dlg->setLabelText(QFileDialog::Accept, open ? QStringLiteral("Öffnen") : QStringLiteral("Speichern"));
  dlg->setLabelText(QFileDialog::Reject, QStringLiteral("Abbrechen"));
  return dlg;
}

namespace {

bool replaceConfirmed(QWidget* parent, const QString& path) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Druckauftrag speichern"),
                  QStringLiteral("Die Datei „%1“ ist schon vorhanden.\nSoll sie ersetzt werden?").arg(QFileInfo(path).fileName()),
                  QMessageBox::NoButton, parent);
  // Plain text, so a file name with markup characters is shown exactly as it is.
  box.setTextFormat(Qt::PlainText);
  QPushButton* yes = box.addButton(QStringLiteral("Ersetzen"), QMessageBox::YesRole);
  // Abbrechen is the default button, so pressing Enter never replaces the file.
  box.setDefaultButton(box.addButton(QStringLiteral("Abbrechen"), QMessageBox::NoRole));
  box.exec();
  // Anything other than a click on Ersetzen counts as a refusal.
  return box.clickedButton() == yes;
}

}  // namespace

bool runJobFileDialog(bool open, const std::string& caption, std::string* path) {
  // Widgets need a QApplication; a bare QCoreApplication, or no application at all, returns false
  // before any widget is made.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  QWidget* parent = QApplication::activeWindow();
  auto dlg = makeJobFileDialog(open, caption, parent);
  // The same dialog object is reused, so after a refused replacement it reopens in the folder the
  // user was in.
  for (;;) {
    if (dlg->exec() != QDialog::Accepted) return false;
    QString chosen = dlg->selectedFiles().value(0);
    // An accepted dialog with no selected file is treated like a cancel, and `path` is left
    // untouched.
    if (chosen.isEmpty()) return false;
    if (!open && QFileInfo::exists(chosen) && !replaceConfirmed(dlg.get(), chosen)) continue;
    *path = chosen.toStdString();
    return true;
  }
}

}  // namespace print::engine

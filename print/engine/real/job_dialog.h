// The engine's job-file dialogs on the screen: Qt's own file dialog (never the desktop's, so that
// it looks and reads the same everywhere), titled with the caption the host passes, with German
// labels, print jobs (*.kzf) as the first filter, and in the save dialog a German question before
// an existing file is replaced.
//
//   auto dlg = makeJobFileDialog(true, "Druckauftrag auswählen", QApplication::activeWindow());
//   if (dlg->exec() == QDialog::Accepted) path = dlg->selectedFiles().value(0);
#pragma once

#include <memory>
#include <string>

#include <QFileDialog>

namespace print::engine {

std::unique_ptr<QFileDialog> makeJobFileDialog(bool open, const std::string& caption, QWidget* parent);

// Runs the dialog modally over the active window; false when cancelled or when the program has
// no widgets to show it with.
bool runJobFileDialog(bool open, const std::string& caption, std::string* path);

}  // namespace print::engine

// Task management, menu 17 of the top menu: task list, completed tasks, the task and standing-task
// files, tasks from standing tasks, spreadsheet exports, deletion of old tasks and the
// reorganisations. It announces the section to UT00S first, under the title "Aufgaben".
#include "menu/catalogue/catalogue.h"

namespace menu::catalogue {
namespace {

constexpr Row kRows[] = {
    sectionTitle(17, u8"Aufgaben"),
    entry(0, 17, u8"Aufgabenverwaltung", "-", 'N', '-', 'N'),
    entry(17, 10, u8"Aufgabenliste", "PA64", 'N', '-', 'N'),
    entry(17, 20, u8"Erfassung der erledigten Aufgaben", "PA63", 'N', '-', 'N'),
    entry(17, 30, u8"Pflege der Aufgabendatei", "PA62", 'N', '-', 'N'),
    entry(17, 40, u8"Aufgaben aus Daueraufgaben erstellen", "PA61", 'N', '-', 'N'),
    entry(17, 50, u8"Pflege der Daueraufgabendatei", "PA60", 'N', '-', 'N'),
    entry(17, 70, u8"Aufgaben als EXCEL-Datei ausgeben", "PA65", 'N', '-', 'N'),
    entry(17, 75, u8"Daueraufgaben als EXCEL-Datei ausgeben", "PA67", 'N', '-', 'N'),
    entry(17, 80, u8"Löschen erledigte Aufgaben aus Vorjahren", "PA66", 'N', '-', 'N'),
    entry(17, 90, u8"Reorg der Aufgabendatei", "PA68", 'N', '-', 'N'),
    entry(17, 92, u8"Reorg der Daueraufgabendatei", "PA69", 'N', '-', 'N'),
};

}  // namespace

const Catalogue kCatalogueTasks{"CatalogueTasks", {}, kRows};

}  // namespace menu::catalogue

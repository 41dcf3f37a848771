#include "mkdemo/demo_installation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

#include "menu/catalogue/updater.h"
#include "mkdemo/rebuild_files.h"
#include "platform/runtime/call.h"
#include "platform/door/system_error.h"
#include "platform/suite/suite.h"
#include "records/common_area.h"
#include "records/cp850.h"
#include "records/menu_files.h"
#include "tools/installation/installation_files.h"

namespace demo {

using namespace tools::installation;

namespace {

// The base menus. An entry without program opens the menu numbered by its entry number, so each
// row is the key menu/opens; its text is turned into code page 850 when the program is built. Menus 40, 45, 50 and 700 are sections of their own; every other
// number is a menu that the catalogues write into and that none of their entries opens.
constexpr BaseEntry kBaseMenus[] = {
    {0, 3, records::cp850Field<40>(u8"Ehrungen, Jubiläen und Statistik")},
    {0, 5, records::cp850Field<40>(u8"Mitglieder und Adressen")},
    {0, 20, records::cp850Field<40>(u8"Beiträge und Kostenarten")},
    {0, 40, records::cp850Field<40>(u8"Finanzen")},
    {0, 45, records::cp850Field<40>(u8"Serienpost und E-Mail")},
    {0, 50, records::cp850Field<40>(u8"Verband und Vereine")},
    {0, 70, records::cp850Field<40>(u8"Datenaustausch und Historie")},
    {0, 80, records::cp850Field<40>(u8"Tabellen")},
    {0, 99, records::cp850Field<40>(u8"Systemverwaltung")},
    {0, 700, records::cp850Field<40>(u8"Reiseverwaltung")},
    {0, 773, records::cp850Field<40>(u8"Inventar")},
    {3, 300, records::cp850Field<40>(u8"Dublettenprüfung")},
    {3, 310, records::cp850Field<40>(u8"Geburtstage und Jubiläen")},
    {5, 100, records::cp850Field<40>(u8"Datenpflege")},
    {40, 25, records::cp850Field<40>(u8"Personenkonten")},
    {40, 30, records::cp850Field<40>(u8"Offene Posten und Perioden")},
    {40, 102, records::cp850Field<40>(u8"Saldenlisten")},
    {40, 126, records::cp850Field<40>(u8"SEPA-Zahlungsverkehr")},
    {40, 775, records::cp850Field<40>(u8"Finanzplanung")},
    {40, 776, records::cp850Field<40>(u8"Rechenschaftsberichte")},
    {45, 10, records::cp850Field<40>(u8"E-Mail-Versand")},
    {45, 130, records::cp850Field<40>(u8"Frankierung (STAMPIT)")},
    {45, 485, records::cp850Field<40>(u8"Rundmails")},
    {45, 925, records::cp850Field<40>(u8"Spenderpost")},
    {50, 105, records::cp850Field<40>(u8"Bestandserhebung")},
    {50, 150, records::cp850Field<40>(u8"Serienmail an Vereine")},
    {50, 170, records::cp850Field<40>(u8"Vereinslisten")},
    {50, 172, records::cp850Field<40>(u8"Serienmail an Vereinsvorstände")},
    {50, 200, records::cp850Field<40>(u8"Mitgliedermeldung")},
    {50, 202, records::cp850Field<40>(u8"Verbandsschnittstelle")},
    {50, 203, records::cp850Field<40>(u8"Bestellungen der Vereine")},
    {50, 205, records::cp850Field<40>(u8"Vereinsmeldungen")},
    {50, 206, records::cp850Field<40>(u8"Verbandsmeldungen")},
    {50, 207, records::cp850Field<40>(u8"Einzelmitglieder")},
    {50, 210, records::cp850Field<40>(u8"Preislisten")},
    {50, 215, records::cp850Field<40>(u8"SEPA-Einzug bei Vereinen")},
    {50, 320, records::cp850Field<40>(u8"Serienmail an Bezirke")},
    {50, 410, records::cp850Field<40>(u8"Verbandsbestellungen")},
    {80, 800, records::cp850Field<40>(u8"Installationstabelle")},
    {80, 810, records::cp850Field<40>(u8"Beitragsschlüssel-Tabelle")},
    {700, 55, records::cp850Field<40>(u8"Listen und EXCEL-Ausgaben")},
    {700, 710, records::cp850Field<40>(u8"Stammdaten der Reisen")},
    {700, 711, records::cp850Field<40>(u8"Ankunft und Rückflug")},
    {700, 714, records::cp850Field<40>(u8"Radverleih")},
    {700, 715, records::cp850Field<40>(u8"Reiseteilnehmer")},
    {700, 716, records::cp850Field<40>(u8"Transporte")},
    {700, 728, records::cp850Field<40>(u8"Anschreiben")},
    {700, 739, records::cp850Field<40>(u8"Reorganisation")},
};

// The updater's calls by name, answered in this process: U001 gives the user id of a stored key,
// UT00S takes the section titles.
int userIdProgram(int count, std::uint8_t** params) {
  if (count < 1 || !params[0] || params[0][0] != 'E') return 1;
  std::string key(reinterpret_cast<char*>(params[0] + 1), 10);
  std::string id = platform::suite::userIdOf(key);
  std::copy(id.begin(), id.end(), params[0] + 1);
  return 0;
}
int sectionTitleProgram(int, std::uint8_t**) { return 0; }

class ErrorScreen : public menu::catalogue::UpdaterScreen {
 public:
  void reportError(std::span<std::uint8_t>, std::span<std::uint8_t>,
                   const menu::catalogue::OpenFailureMessage& message) override {
    using L = menu::catalogue::OpenFailureLayout;
    if (!error.empty()) return;
    error = records::fromCp850(records::trimmedText(message, L::MessageLine)) + " " +
            records::trimmedText(message, L::MessageFile) + " " +
            records::trimmedText(message, L::MessageOperation);
  }
  std::string error;
};

// One run of the updater for `client` on an empty menu file, so that it grants the rights of every
// new entry to that client's normal users. FX00.DAT and FX02.DAT are in the current directory.
bool runUpdater(int client, const std::string& type, const std::map<std::string, std::string>& settings,
                std::string* error) {
  if (!writeIndexedFile("FX01.DAT", records::MenuRecord::kSize, 6, {}, error)) return false;
  using CA = records::CommonAreaTarmikLayout;
  records::TarmikCommonArea common = records::initialTarmikCommonArea();
  records::setText(common, CA::InstallationType, type);
  records::setPacked(common, CA::ClientCode, client);
  for (const auto& u : demoUsers())
    if (u.client == client) {
      records::setText(common, CA::UserId, u.id);
      break;
    }
  common.bytes[CA::MemberVariantSwitch.offset] = static_cast<std::uint8_t>(settings.at("member_variant")[0]);
  common.bytes[CA::VariantCode.offset] = static_cast<std::uint8_t>(settings.at("variant")[0]);
  records::setText(common, CA::InstallationNumber, settings.at("installation_number"));
  records::setText(common, CA::RegionCode, settings.at("region"));
  records::setText(common, CA::TodayDate, platform::suite::todayYYMMDD());
  // The stamp that the installation's own shell expects in the header.
  records::setText(common, CA::VersionText,
                   type == "GRAVIL" ? records::kCommonAreaGravil.versionText
                                    : records::kCommonAreaTarmik.versionText);
  ErrorScreen screen;
  menu::catalogue::MenuUpdate update(common, screen);
  update.run();
  if (update.errorFlag()) {
    if (error) *error = "FX01.DAT: Menü nicht geschrieben: " + screen.error;
    return false;
  }
  return true;
}

// Adds the base entries that lead to a menu holding something, and keeps the updater's entries.
bool addBaseMenus(std::string* error) {
  auto entries = readIndexedFile("FX01.DAT");
  std::set<int> filled;
  for (const auto& r : entries) {
    records::ConstBytes rec(r.data(), r.size());
    int menu = static_cast<int>(records::packed(rec, records::MenuRecordLayout::MenuNumber).value_or(0));
    int entry = static_cast<int>(records::packed(rec, records::MenuRecordLayout::EntryNumber).value_or(0));
    if (menu != 0 || entry != 0) filled.insert(menu);
  }
  std::set<std::pair<int, int>> chosen;
  for (bool more = true; more;) {
    more = false;
    for (const auto& b : kBaseMenus)
      if (filled.count(b.opens) && chosen.insert({b.menu, b.opens}).second) {
        filled.insert(b.menu);
        more = true;
      }
  }
  for (const auto& b : kBaseMenus)
    if (chosen.count({b.menu, b.opens})) {
      records::MenuRecord r;
      records::setMenuKey(r, b.menu, b.opens);
      std::copy(b.text.begin(), b.text.end(), r.bytes.begin() + records::MenuRecordLayout::EntryText.offset);
      // Type and program stay blank: the entry opens a submenu.
      r.bytes[records::MenuRecordLayout::EntryClass.offset] = 'N';
      entries.emplace_back(r.bytes.begin(), r.bytes.end());
    }
  return writeIndexedFile("FX01.DAT", records::MenuRecord::kSize, 6, entries, error);
}

}  // namespace

std::span<const BaseEntry> baseMenus() { return kBaseMenus; }

std::vector<std::string> installationFiles(bool withRebuildFiles) {
  std::vector<std::string> names{"FT00.DAT", "FX00.DAT", "FX01.DAT", "FX02.DAT", platform::suite::kSettingsFile};
  if (withRebuildFiles)
    for (const auto& f : rebuildFiles()) names.push_back(f.name);
  return names;
}

namespace {

std::string failure(const std::string& path, int error) {
  return path + ": " + platform::door::systemErrorText(error);
}

// The names of an installation claimed in its folder, each by a new empty file made exclusively,
// which the installation's file then replaces. Until kept, a failure removes them again: what
// stands at a claimed name was made by this run.
class Claim {
 public:
  ~Claim() {
    for (const auto& path : made_) ::unlink(path.c_str());
  }
  // False with a message when a name stands there already or cannot be made.
  bool take(const std::string& dir, const std::vector<std::string>& names, std::string* error) {
    for (const auto& name : names) {
      std::string path = dir + "/" + name;
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0) {
        if (error)
          *error = errno == EEXIST ? path + " ist schon vorhanden; --replace ersetzt die Dateien der Demo-Installation"
                                   : failure(path, errno);
        return false;
      }
      made_.push_back(path);
      ::close(fd);
    }
    return true;
  }
  // Every claimed name now holds the installation's file: nothing to remove.
  void keep() { made_.clear(); }

 private:
  std::vector<std::string> made_;
};

bool writeFiles(const std::string& dir, const std::map<std::string, std::string>& settings, std::string* error,
                Existing existing, bool withRebuildFiles) {
  const std::string type = settings.at("installation_type");
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    if (error) *error = dir + " ist kein Verzeichnis";
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    if (error) *error = failure(dir, ec.value());
    return false;
  }
  Claim claim;
  if (existing == Existing::Refuse && !claim.take(dir, installationFiles(withRebuildFiles), error)) return false;
  std::vector<RecordBytes> users;
  std::set<int> clients;
  for (const auto& u : demoUsers()) {
    users.push_back(userRecord(u));
    clients.insert(u.client);
  }
  if (!writeIndexedFile(dir + "/FT00.DAT", 200, 5, {systemRecord('N')}, error) ||
      !writeIndexedFile(dir + "/FX00.DAT", 210, 12, users, error) ||
      !writeIndexedFile(dir + "/FX02.DAT", 35, 17, {}, error))
    return false;
  if (withRebuildFiles)
    for (const auto& f : rebuildFiles())
      if (!writeRecordFile(dir + "/" + f.name, f.recordLength, f.keys, f.records, error)) return false;
  if (!platform::suite::Settings::write(dir + "/" + platform::suite::kSettingsFile, settings)) {
    if (error) *error = dir + "/" + platform::suite::kSettingsFile + " kann nicht geschrieben werden";
    return false;
  }
  // The updater works on the files of the current directory.
  const auto previous = std::filesystem::current_path(ec);
  std::filesystem::current_path(dir, ec);
  if (ec) {
    if (error) *error = failure(dir, ec.value());
    return false;
  }
  namespace rt = platform::runtime;
  rt::registerLinkedProgram("U001", userIdProgram);
  rt::registerLinkedProgram("UT00S", sectionTitleProgram);
  bool ok = true;
  for (int client : clients)
    if (!(ok = runUpdater(client, type, settings, error))) break;
  ok = ok && addBaseMenus(error);
  rt::registerLinkedProgram("U001", nullptr);
  rt::registerLinkedProgram("UT00S", nullptr);
  std::filesystem::current_path(previous, ec);
  if (ok) claim.keep();
  return ok;
}

}  // namespace

bool writeDemoInstallation(const std::string& dir, std::string* error, const std::string& type, Existing existing) {
  return writeFiles(dir, demoSettings(type), error, existing, true);
}

bool writeInstallation(const std::string& dir, const std::map<std::string, std::string>& settings,
                       std::string* error, Existing existing) {
  return writeFiles(dir, settings, error, existing, false);
}

}  // namespace demo

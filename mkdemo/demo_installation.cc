#include "mkdemo/demo_installation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <set>

#include "menu/catalogue/updater.h"
#include "mkdemo/rebuild_files.h"
#include "platform/door/build_folder.h"
#include "platform/door/open.h"
#include "platform/door/place.h"
#include "platform/files/extfh.h"
#include "platform/runtime/call.h"
#include "platform/runtime/interrupts.h"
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

namespace door = platform::door;

// The folder of the installation: found, or made with the folders on the way to it, which a
// failure or an interrupt removes again.
class Folder {
 public:
  ~Folder() {
    fd_.reset();
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) door::removeMadeFolder(*it);
  }
  // False with the line's text where the folder is something else or cannot be made.
  bool open(const std::string& dir, std::string& error) {
    struct stat st {};
    door::Why w = door::lookAt(dir, st);
    if (w == door::Why::Missing) w = door::makeFolders(dir, 0777, &made_);
    if (w == door::Why::None) w = door::openFolder(dir, fd_);  // a folder may be reached through a link
    if (w == door::Why::NotAFile) error = dir + " ist kein Verzeichnis";
    else if (w != door::Why::None) error = dir + " " + door::reasonText(w, door::lastErrno());
    return w == door::Why::None;
  }
  int fd() const { return fd_.get(); }
  bool made() const { return !made_.empty(); }
  // The installation is there: the folders made stay.
  void keep() { made_.clear(); }

 private:
  door::Fd fd_;
  std::vector<door::MadeFolder> made_;
};

// What stands at the names of the installation before anything is written: nothing (null), or a
// regular file of one name that --replace may replace, held so that nobody uses it meanwhile.
class Standing {
 public:
  ~Standing() {
    for (const auto& path : held_) platform::files::releaseFile(path);
  }
  // False with the line's text where a name is taken (without --replace), or holds something that
  // is no plain file of one name, or a record file that someone uses.
  bool check(const std::string& dir, int dirFd, const std::vector<std::string>& names, Existing existing,
             std::string& error) {
    for (const auto& name : names) {
      struct stat st {};
      door::Why w = door::lookAtAt(dirFd, name, st);
      std::string path = dir + "/" + name;
      if (w == door::Why::Missing) {
        // A log without its file would be paired with the new one: it stays, and so does all else.
        for (const char* suffix : door::kCompanionSuffixes) {
          struct stat c {};
          if (door::lookAtAt(dirFd, name + suffix, c) == door::Why::Missing) continue;
          error = path + suffix + " ist schon vorhanden, ohne " + name;
          return false;
        }
        continue;
      }
      if (w == door::Why::None && existing == Existing::Refuse) {
        error = path + " ist schon vorhanden; --replace ersetzt die Dateien der Demo-Installation";
        return false;
      }
      if (w == door::Why::None) w = door::refusalOf(st);
      for (const char* suffix : door::kCompanionSuffixes) {
        struct stat c {};
        if (w != door::Why::None || door::lookAtAt(dirFd, name + suffix, c) != door::Why::None) continue;
        w = door::refusalOf(c, door::OneName::NotNeeded);
        if (w != door::Why::None) path += suffix;
      }
      if (w != door::Why::None) {
        error = path + " " + door::reasonText(w);
        return false;
      }
      if (name != platform::suite::kSettingsFile) {
        records::FileStatus held = platform::files::holdFile(path);
        if (!records::isOk(held)) {
          error = path + " kann nicht ersetzt werden (" + platform::files::statusText(held) + ")";
          return false;
        }
        held_.push_back(path);
      }
      files_[name] = st;
    }
    return true;
  }
  const struct stat* at(const std::string& name) const {
    auto it = files_.find(name);
    return it == files_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, struct stat> files_;
  std::vector<std::string> held_;
};

// The current directory for the run of the updater, which works on the files of its current
// directory, and back when done.
class InFolder {
 public:
  explicit InFolder(int dirFd) {
    ok_ = door::openFolder(".", previous_) == door::Why::None && ::fchdir(dirFd) == 0;
  }
  ~InFolder() {
    if (previous_) (void)::fchdir(previous_.get());
  }
  bool ok() const { return ok_; }

 private:
  door::Fd previous_;
  bool ok_ = false;
};

// The installation's files, made in the current directory (the build folder); each step's failure
// text begins with the name of its file. `interrupted` is asked before each step.
bool buildFiles(const std::map<std::string, std::string>& settings, bool withRebuildFiles,
                const std::function<int()>& interrupted, int& signal, std::string& error) {
  const std::string type = settings.at("installation_type");
  std::vector<std::function<bool()>> steps;
  std::vector<RecordBytes> users;
  std::set<int> clients;
  for (const auto& u : demoUsers()) {
    users.push_back(userRecord(u));
    clients.insert(u.client);
  }
  steps.push_back([&] { return writeIndexedFile("FT00.DAT", 200, 5, {systemRecord('N')}, &error); });
  steps.push_back([&] { return writeIndexedFile("FX00.DAT", 210, 12, users, &error); });
  steps.push_back([&] { return writeIndexedFile("FX02.DAT", 35, 17, {}, &error); });
  std::vector<DemoFile> rebuild = withRebuildFiles ? rebuildFiles() : std::vector<DemoFile>{};
  for (const auto& f : rebuild)
    steps.push_back([&] { return writeRecordFile(f.name, f.recordLength, f.keys, f.records, &error); });
  steps.push_back([&] {
    if (platform::suite::Settings::write(platform::suite::kSettingsFile, settings)) return true;
    error = std::string(platform::suite::kSettingsFile) + " kann nicht geschrieben werden";
    return false;
  });
  for (int client : clients) steps.push_back([&, client] { return runUpdater(client, type, settings, &error); });
  steps.push_back([&] { return addBaseMenus(&error); });
  for (const auto& step : steps) {
    if ((signal = interrupted()) != 0) return false;
    if (!step()) return false;
  }
  return true;
}

bool writeFiles(const std::string& dir, const std::map<std::string, std::string>& settings, std::string* error,
                Existing existing, bool withRebuildFiles, const std::function<int()>& interruptedOrNone) {
  const std::function<int()> interrupted =
      interruptedOrNone ? interruptedOrNone : std::function<int()>(platform::runtime::pendingInterrupt);
  const std::vector<std::string> names = installationFiles(withRebuildFiles);
  std::string why;
  int signal = 0;
  Folder folder;
  Standing standing;
  // Every name is looked at first; then the whole installation is made in a build folder of its
  // own and placed all at once, or nothing of it stays.
  bool ok = folder.open(dir, why) && standing.check(dir, folder.fd(), names, existing, why);
  std::string kept = folder.made() ? dir + " ist nicht angelegt" : dir + " bleibt unverändert";
  if (ok) {
    door::BuildFolder build;
    if (door::Why w = build.make(dir + "/mkdemo", names); w != door::Why::None) {
      why = dir + " " + door::reasonText(w, door::lastErrno());
      ok = false;
    }
    if (ok) {
      namespace rt = platform::runtime;
      rt::registerLinkedProgram("U001", userIdProgram);
      rt::registerLinkedProgram("UT00S", sectionTitleProgram);
      {
        InFolder in(build.fd());
        ok = in.ok() && buildFiles(settings, withRebuildFiles, interrupted, signal, why);
        if (!in.ok()) why = build.path() + " " + door::reasonText(door::whyOfErrno(errno), errno);
        else if (!ok && signal == 0) why = dir + "/" + why;
      }
      rt::registerLinkedProgram("U001", nullptr);
      rt::registerLinkedProgram("UT00S", nullptr);
    }
    if (ok) {
      door::Placing placing(build);
      for (const auto& name : names) {
        if (door::Why w = placing.place(name, standing.at(name)); w != door::Why::None) {
          why = dir + "/" + name + " " + door::reasonText(w, door::lastErrno());
          ok = false;
          break;
        }
      }
      // An interrupt that came while the files were placed takes them back all the same.
      if (ok && (signal = interrupted()) != 0) ok = false;
      if (ok) placing.keep();
    }
  }
  if (!ok) {
    if (error) *error = (signal ? platform::runtime::interruptedText(signal) : why) + "; " + kept;
    return false;
  }
  folder.keep();
  return true;
}

}  // namespace

bool writeDemoInstallation(const std::string& dir, std::string* error, const std::string& type, Existing existing,
                           const std::function<int()>& interrupted) {
  return writeFiles(dir, demoSettings(type), error, existing, true, interrupted);
}

bool writeInstallation(const std::string& dir, const std::map<std::string, std::string>& settings,
                       std::string* error, Existing existing) {
  return writeFiles(dir, settings, error, existing, false, {});
}

}  // namespace demo

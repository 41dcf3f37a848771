// PM10B: rebuilds the member files, in this order: FM01.DAT, FM00.DAT, FM02.DAT, FM03.DAT,
// FM04.DAT, FHM01.DAT, FHM02.DAT; a failed step ends the run.
//
// FM00.DAT, the name index, is not read: the FM01 step writes one name record per member into the
// extract SAVE.DAT, and the FM00 step sorts that. SAVE.DAT lies in a folder of its own in the work
// folder, created for the run (0700) and removed at its end, so two runs never mix their extracts.
// FM02.DAT and FM03.DAT lose the records of members that the rebuilt FM01.DAT does not hold. On the
// way, FM01's century digits below "18" become "19" and FM02's amount becomes packed zero when it is
// not a valid packed number. A missing FHM01.DAT or FHM02.DAT is created empty first.
#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "records/cp850.h"
#include "reorg/programs.h"

namespace reorg {

const Progress::Message kPM10BMessage =
    records::cp850Field<60>(u8"Mitgliederdateien werden reorganisiert - bitte warten!");

namespace {

namespace files = platform::files;

// A folder private to the run in the work folder, removed with everything in it at the end.
class PrivateFolder {
 public:
  explicit PrivateFolder(std::string_view workName) {
    std::string work = files::resolveFileName(workName);
    auto slash = work.rfind('/');
    std::string base = (slash == std::string::npos ? std::string(".") : work.substr(0, slash)) +
                       "/packmbr.XXXXXX";
    if (char* made = mkdtemp(base.data()))
      path_ = made;
    else
      error_ = (errno == EACCES || errno == EPERM || errno == EROFS) ? records::kStatusNoPermission
                                                                     : records::kStatusIoError;
  }
  ~PrivateFolder() {
    if (path_.empty()) return;
    if (DIR* d = opendir(path_.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") unlink((path_ + "/" + n).c_str());
      }
      closedir(d);
    }
    rmdir(path_.c_str());
  }
  bool ok() const { return !path_.empty(); }
  FileStatus error() const { return error_; }  // why it could not be made
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
  FileStatus error_;
};

// Century digits compared as two bytes with "18": lower ones (blanks, low-values, "00" to "17")
// become "19".
Verdict RepairCentury(records::Bytes member) {
  auto c = member.subspan(MemberRecord::Century.offset, 2);
  if (c[0] < '1' || (c[0] == '1' && c[1] < '8')) records::setText(member, MemberRecord::Century, "19");
  return Verdict::Keep;
}

// An amount that is not seven digits 0-9 with a sign half A-F becomes packed zero.
Verdict RepairAmount(records::Bytes dept) {
  if (!records::isNumericPacked(dept, MemberDeptRecord::Amount))
    records::setPacked(dept, MemberDeptRecord::Amount, 0);
  return Verdict::Keep;
}

bool exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

void PM10B(Reorg& r) {
  RebuildFile fm01(kFM01), fm00(kFM00), fm02(kFM02), fm03(kFM03), fm04(kFM04), fhm01(kFHM01),
      fhm02(kFHM02);
  PrivateFolder folder(kSaveFile);
  const std::string saveName = folder.file("SAVE.DAT");
  std::vector<std::uint8_t> saveArea(NameIndexRecord::kSize, ' ');
  FileControlBlock save = files::sequentialFile(saveName, saveArea);
  r.Track(save);
  auto plainOutput = [&r](RebuildFile& f) { return [&r, &f] { r.OutputProcedure(f); }; };

  // 1. FM01.DAT, writing the extract of names on the way.
  auto fm01Input = [&] {
    if (!r.OpenDataView(fm01)) return;
    save.FCBLockMode = files::LOCK_EXCLUSIVE;
    if (!folder.ok() || !records::isOk(r.Call(files::FH_OPEN_OUTPUT, save))) {
      FileStatus st = folder.ok() ? r.status : folder.error();
      Reorg::Abandon(save);
      r.Call(files::FH_CLOSE, fm01.view);
      r.Fail("SAVE.DAT", "open output", st);
      return;
    }
    r.ReadIntoSort(fm01, fm01.view, [&](records::Bytes member) {
      RepairCentury(member);
      std::copy_n(member.begin() + MemberRecord::ClientCode.offset, 2,
                  saveArea.begin() + NameIndexRecord::ClientCode.offset);
      std::copy_n(member.begin() + MemberRecord::MemberName.offset, 30,
                  saveArea.begin() + NameIndexRecord::MemberName.offset);
      std::copy_n(member.begin() + MemberRecord::MemberNumber.offset, 3,
                  saveArea.begin() + NameIndexRecord::MemberNumber.offset);
      if (!records::isOk(r.Call(files::FH_WRITE, save))) {
        r.Fail("SAVE.DAT", "write", r.status);
        return Verdict::Fail;
      }
      return Verdict::Keep;
    });
    r.Call(files::FH_CLOSE, fm01.view);
    if (r.failed()) {
      Reorg::Abandon(save);
    } else if (!records::isOk(r.Call(files::FH_CLOSE, save))) {
      r.Fail("SAVE.DAT", "close", r.status);
    }
  };
  fm01.keepHeld = true;  // from its rebuild through the member checks of FM02 and FM03
  r.RebuildStep(fm01, fm01Input, plainOutput(fm01));
  if (r.failed()) return r.Stop();

  // 2. FM00.DAT from the extract.
  auto fm00Input = [&] {
    save.FCBLockMode = files::LOCK_EXCLUSIVE;
    if (!records::isOk(r.Call(files::FH_OPEN_INPUT, save))) {
      FileStatus st = r.status;
      r.Call(files::FH_CLOSE, save);
      r.Fail("SAVE.DAT", "open", st);
      return;
    }
    r.ReadIntoSort(fm00, save, {});
    r.Call(files::FH_CLOSE, save);
  };
  r.RebuildStep(fm00, fm00Input, plainOutput(fm00));
  if (r.failed()) return r.Stop();

  // 3. and 4. FM02.DAT and FM03.DAT without the records of missing members. FM01.DAT stays open
  // for the checks; when it cannot be opened, every check answers a status that is not "not
  // found", so nothing is dropped.
  r.Track(fm01.indexed);
  auto memberCheck = [&](records::Bytes rec) {
    std::copy_n(rec.begin(), MemberRecord::Key.length, fm01.indexedArea.begin());
    fm01.indexed.FCBKeyId = 0;
    return records::isNoRecord(r.Call(files::FH_READ_KEY, fm01.indexed)) ? Verdict::Drop
                                                                           : Verdict::Keep;
  };
  auto fm02Input = [&] {
    fm01.indexed.FCBLockMode = files::LOCK_SHARED;
    r.Call(files::FH_OPEN_INPUT, fm01.indexed);
    if (!r.OpenDataView(fm02)) return;
    r.ReadIntoSort(fm02, fm02.view, memberCheck);
    r.Call(files::FH_CLOSE, fm02.view);
  };
  r.RebuildStep(fm02, fm02Input, [&] { r.OutputProcedure(fm02, RepairAmount); });
  if (r.failed()) return r.Stop();

  auto fm03Input = [&] {
    if (!r.OpenDataView(fm03)) return;
    r.ReadIntoSort(fm03, fm03.view, memberCheck);
    r.Call(files::FH_CLOSE, fm03.view);
  };
  auto fm03Output = [&] {
    if (r.failed()) return;
    r.OutputProcedure(fm03);
    r.Call(files::FH_CLOSE, fm01.indexed);
    r.Release(fm01);
  };
  r.RebuildStep(fm03, fm03Input, fm03Output);
  if (r.failed()) return r.Stop();

  // 5. FM04.DAT.
  r.RebuildStep(fm04, [&] { r.InputProcedure(fm04); }, plainOutput(fm04));
  if (r.failed()) return r.Stop();

  // 6. and 7. FHM01.DAT and FHM02.DAT, created empty when missing. The new file replaces nothing:
  // when another program created the file meanwhile, ours is dropped. A file still missing after
  // that fails the step.
  auto historyInput = [&r](RebuildFile& f) {
    return [&r, &f] {
      for (int attempt = 0;; ++attempt) {
        FileStatus st = r.TryOpenDataView(f);
        if (records::isOk(st)) break;
        if (!records::isNotPresent(st) || attempt > 0) {
          r.Fail(f.name, "open", st);
          return;
        }
        f.indexed.FCBLockMode = f.spec.lockMode;
        if (records::isOk(r.Call(files::FH_OPEN_OUTPUT, f.indexed))) {
          if (exists(files::resolveFileName(f.name)))
            Reorg::Abandon(f.indexed);
          else
            r.Call(files::FH_CLOSE, f.indexed);
        }
      }
      r.ReadIntoSort(f, f.view, {});
      r.Call(files::FH_CLOSE, f.view);
    };
  };
  r.RebuildStep(fhm01, historyInput(fhm01), plainOutput(fhm01));
  if (r.failed()) return r.Stop();
  r.RebuildStep(fhm02, historyInput(fhm02), plainOutput(fhm02));
  r.Stop();
}

}  // namespace reorg

// PM10B: rebuilds the member files, in this order: FM01.DAT, FM00.DAT, FM02.DAT, FM03.DAT,
// FM04.DAT, FHM01.DAT, FHM02.DAT; a failed step ends the run.
//
// FM00.DAT, the name index, is not read: the FM01 step writes one name record per member into the
// extract SAVE.DAT in the work folder, and the FM00 step sorts that; the new FM00.DAT takes owner,
// group and mode from FM01.DAT. SAVE.DAT is the user's own (0600, see ExtractFile) and stays after
// the run until the user's next one replaces it.
// FM02.DAT and FM03.DAT lose the records of members that the rebuilt FM01.DAT does not hold. On the
// way, FM01's century digits below "18" become "19" and FM02's amount becomes packed zero when it is
// not a valid packed number. A missing FHM01.DAT or FHM02.DAT is created empty first.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/door/io.h"
#include "platform/door/open.h"
#include "platform/door/replace.h"
#include "platform/door/system_error.h"
#include "platform/files/file_names.h"

#include "records/cp850.h"
#include "reorg/programs.h"

namespace reorg {

const Progress::Message kPM10BMessage =
    records::cp850Field<60>(u8"Mitgliederdateien werden reorganisiert - bitte warten!");

namespace {

namespace files = platform::files;

// SAVE.DAT, the extract of member names, in the work folder. It holds member data, so it is the
// user's own: built beside its name in a folder of this run (platform/door's Replacement), 0600,
// read back by the run through its own descriptor, and put in place of the user's earlier one once
// it is complete. In a work folder that is not the user's own, or that everybody may write (/tmp,
// where TEMP$ is not set), each user's extract is SAVE-<user>.DAT, so that several users can run
// the program there. Whatever else stands at the name (another user's file, a link) stays as it
// is; the run then keeps its extract to itself, and nothing of it is left after the run.
class ExtractFile {
 public:
  explicit ExtractFile(std::string_view name) : path_(files::resolveFileName(name)) {
    folder_ = platform::door::folderOf(path_);
  }
  ExtractFile(const ExtractFile&) = delete;
  ExtractFile& operator=(const ExtractFile&) = delete;
  ~ExtractFile() { Close(); }

  // "00", or the status and the reason: the work folder that is missing or no folder, the new
  // extract that cannot be made.
  FileStatus Create(std::string& detail) {
    namespace door = platform::door;
    Close();
    struct stat work {};
    door::Fd folder;
    if (door::Why w = door::openFolder(folder_, folder, &work); w != door::Why::None)
      return failure(w, "Arbeitsordner " + folder_, detail);
    std::string target = path_;
    if (work.st_uid != ::geteuid() || (work.st_mode & S_IWOTH)) target = folder_ + "/SAVE-" + userName() + ".DAT";
    // Only the user's own earlier extract is replaced.
    struct stat standing {};
    bool stands = door::lookAt(target, standing) == door::Why::None;
    keep_ = !stands || (S_ISREG(standing.st_mode) && standing.st_nlink == 1 && standing.st_uid == ::geteuid());
    struct stat like {};
    like.st_mode = S_IFREG | 0600;
    like.st_uid = ::geteuid();
    like.st_gid = ::getegid();
    if (door::Why w = build_.begin(target, stands && keep_ ? &standing : nullptr, &like,
                                   door::Replacement::Group::KeepWherePossible);
        w != door::Why::None)
      return failure(w, target + " kann nicht angelegt werden", detail);
    fd_.reset(::fcntl(build_.fd(), F_DUPFD_CLOEXEC, 0));
    if (!fd_ || ::fchmod(fd_.get(), 0600) != 0)
      return failure(door::whyOfErrno(errno), target + ": Zugriffsrechte 0600 nicht gesetzt", detail);
    return records::kStatusOk;
  }

  FileStatus Write(records::ConstBytes record) {
    if (buffer_.size() + record.size() > kBufferSize && !Flush()) return records::kStatusIoError;
    buffer_.insert(buffer_.end(), record.begin(), record.end());
    return records::kStatusOk;
  }

  // Everything written is in the file.
  bool Flush() {
    bool ok = platform::door::writeAll(fd_.get(), buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok;
  }

  // The extract is complete: it takes the place of the user's earlier one (where the name is the
  // user's to take). The run reads it on through its own descriptor either way.
  void Keep() {
    if (keep_) build_.commit();
    build_.abandon();
  }

  // Reading from the first record again.
  bool Rewind() {
    buffer_.clear();
    pos_ = 0;
    eof_ = false;
    return fd_ && ::lseek(fd_.get(), 0, SEEK_SET) == 0;
  }

  // "00" with the next record, "10" at the end, "30" on a failure or a record cut short.
  FileStatus Read(records::Bytes record) {
    while (buffer_.size() - pos_ < record.size()) {
      if (eof_) return buffer_.size() == pos_ ? records::kStatusEnd : records::kStatusIoError;
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos_));
      pos_ = 0;
      std::size_t have = buffer_.size();
      buffer_.resize(have + kBufferSize);
      ssize_t n = platform::door::readSome(fd_.get(), buffer_.data() + have, kBufferSize);
      if (n < 0) return records::kStatusIoError;
      if (n == 0) eof_ = true;
      buffer_.resize(have + static_cast<std::size_t>(n));
    }
    std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(pos_), record.size(), record.begin());
    pos_ += record.size();
    return records::kStatusOk;
  }

  void Close() {
    fd_.reset();
    build_.abandon();  // an extract not kept goes with its build folder
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kBufferSize = 1 << 16;

  // The user's login name where it is a plain one, else the number.
  static std::string userName() {
    std::string name = platform::door::userName(::geteuid());
    auto plain = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-'; };
    return std::all_of(name.begin(), name.end(), plain) ? name : std::to_string(::geteuid());
  }

  FileStatus failure(platform::door::Why why, const std::string& what, std::string& detail) {
    namespace door = platform::door;
    int err = door::lastWhy() == why ? door::lastErrno() : 0;
    std::string text = why == door::Why::Missing    ? door::systemErrorText(ENOENT)
                       : why == door::Why::NotAFile ? door::systemErrorText(ENOTDIR)
                       : err                        ? door::systemErrorText(err)
                                                    : door::reasonText(why);
    detail = what + ": " + text;
    Close();
    bool refused = why == door::Why::NoPermission || why == door::Why::ReadOnly || why == door::Why::Link ||
                   why == door::Why::SeveralNames || why == door::Why::GroupNotKept;
    return refused ? records::kStatusNoPermission : records::kStatusIoError;
  }

  std::string path_, folder_;
  platform::door::Replacement build_;
  platform::door::Fd fd_;
  bool keep_ = false;
  std::vector<std::uint8_t> buffer_;
  std::size_t pos_ = 0;
  bool eof_ = false;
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
  struct stat st {};
  return platform::door::lookAt(path, st) == platform::door::Why::None;
}

// One run of PM10B: its files, the extract of names, and a method for each step's input.
class MemberRun {
 public:
  explicit MemberRun(Reorg& reorg) : r(reorg) { fm00.RegeneratedFrom(fm01); }

  void Run() {
    if (!r.KeepsGroups({&fm01, &fm00, &fm02, &fm03, &fm04, &fhm01, &fhm02})) return r.Stop();
    // 1. FM01.DAT, writing the extract of names on the way.
    fm01.keepHeld = true;  // from its rebuild through the member checks of FM02 and FM03
    if (!Step(fm01, [this] { MembersWithExtract(); })) return r.Stop();
    // 2. FM00.DAT from the extract.
    if (!Step(fm00, [this] { NameIndexFromExtract(); })) return r.Stop();
    // 3. and 4. FM02.DAT and FM03.DAT without the records of missing members. FM01.DAT stays open
    // for the checks; when it cannot be opened, every check answers a status that is not "not
    // found", so nothing is dropped.
    r.Track(fm01.indexed);
    fm02.readBeside = 1;  // FM01.DAT, opened by its input
    auto fm02Output = [this] { r.OutputProcedure(fm02, RepairAmount); };
    if (!Step(fm02, [this] { MemberFileInput(fm02, true); }, fm02Output)) return r.Stop();
    auto fm03Output = [this] {
      if (r.failed()) return;
      r.OutputProcedure(fm03);
      r.Call(files::FH_CLOSE, fm01.indexed);
      r.Release(fm01);
    };
    if (!Step(fm03, [this] { MemberFileInput(fm03, false); }, fm03Output)) return r.Stop();
    // 5. FM04.DAT.
    r.RebuildStep(fm04);
    if (r.failed()) return r.Stop();
    // 6. and 7. FHM01.DAT and FHM02.DAT, created empty when missing.
    if (!Step(fhm01, [this] { HistoryInput(fhm01); })) return r.Stop();
    Step(fhm02, [this] { HistoryInput(fhm02); });
    r.Stop();
  }

 private:
  // One rebuild step, with the plain output procedure unless another is given; false when it failed.
  bool Step(RebuildFile& f, const std::function<void()>& input, std::function<void()> output = {}) {
    if (!output) output = [this, &f] { r.OutputProcedure(f); };
    r.RebuildStep(f, input, output);
    return !r.failed();
  }

  void MembersWithExtract() {
    if (!r.OpenDataView(fm01)) return;
    std::string why;
    if (FileStatus st = save.Create(why); !records::isOk(st)) {
      r.Call(files::FH_CLOSE, fm01.view);
      r.Fail("SAVE.DAT", "Neuanlegen", st, why);
      return;
    }
    r.ReadIntoSort(fm01, fm01.view, [this](records::Bytes member) {
      RepairCentury(member);
      records::copyField(saveArea, NameIndexRecord::ClientCode, member, MemberRecord::ClientCode);
      records::copyField(saveArea, NameIndexRecord::MemberName, member, MemberRecord::MemberName);
      records::copyField(saveArea, NameIndexRecord::MemberNumber, member, MemberRecord::MemberNumber);
      if (!records::isOk(save.Write(saveArea))) {
        r.Fail("SAVE.DAT", "Schreiben", records::kStatusIoError, platform::door::systemErrorText(errno));
        return Verdict::Fail;
      }
      return Verdict::Keep;
    });
    r.Call(files::FH_CLOSE, fm01.view);
    if (!r.failed() && !save.Flush())
      r.Fail("SAVE.DAT", "Schreiben", records::kStatusIoError, platform::door::systemErrorText(errno));
    if (!r.failed()) save.Keep();
  }

  void NameIndexFromExtract() {
    if (!save.Rewind()) {
      r.Fail("SAVE.DAT", "Öffnen", records::kStatusIoError, platform::door::systemErrorText(errno));
      return;
    }
    for (;;) {
      r.ProgressTick();
      FileStatus st = save.Read(fm00.sortArea);
      if (records::isAtEnd(st)) break;
      if (!records::isOk(st)) {
        r.Fail("SAVE.DAT", "Lesen", st);
        break;
      }
      if (!r.HandToSort(fm00)) break;
    }
    save.Close();
  }

  // FM02.DAT or FM03.DAT into the sort without the records of members that FM01.DAT lacks; the
  // first of the two opens FM01.DAT for the checks.
  void MemberFileInput(RebuildFile& f, bool openMembers) {
    if (openMembers) {
      fm01.indexed.FCBLockMode = files::LOCK_SHARED;
      r.Call(files::FH_OPEN_INPUT, fm01.indexed);
    }
    if (!r.OpenDataView(f)) return;
    r.ReadIntoSort(f, f.view, [this](records::Bytes rec) { return MemberCheck(rec); });
    r.Call(files::FH_CLOSE, f.view);
  }

  Verdict MemberCheck(records::Bytes rec) {
    records::copyField(fm01.indexedArea, {0, MemberRecord::Key.length}, rec, MemberRecord::Key);
    fm01.indexed.FCBKeyId = 0;
    return records::isNoRecord(r.Call(files::FH_READ_KEY, fm01.indexed)) ? Verdict::Drop : Verdict::Keep;
  }

  // A history file, created empty when missing. The new file replaces nothing: when another
  // program created the file meanwhile, ours is dropped. A file still missing after that fails
  // the step.
  void HistoryInput(RebuildFile& f) {
    for (int attempt = 0;; ++attempt) {
      std::string detail;
      FileStatus st = r.TryOpenDataView(f, &detail);
      if (records::isOk(st)) break;
      if (!records::isNotPresent(st) || attempt > 0) {
        r.Fail(f.name, "Öffnen", st, detail);
        return;
      }
      f.indexed.FCBLockMode = f.layout.lockMode;
      if (records::isOk(r.Call(files::FH_OPEN_OUTPUT, f.indexed))) {
        if (exists(files::resolveFileName(f.name)))
          Reorg::Abandon(f.indexed);
        else
          r.Call(files::FH_CLOSE, f.indexed);
      }
    }
    r.ReadIntoSort(f, f.view, {});
    r.Call(files::FH_CLOSE, f.view);
  }

  Reorg& r;
  RebuildFile fm01{kFM01}, fm00{kFM00}, fm02{kFM02}, fm03{kFM03}, fm04{kFM04}, fhm01{kFHM01}, fhm02{kFHM02};
  ExtractFile save{kSaveFile};
  std::vector<std::uint8_t> saveArea = std::vector<std::uint8_t>(NameIndexRecord::kSize, ' ');
};

}  // namespace

void PM10B(Reorg& r) { MemberRun(r).Run(); }

}  // namespace reorg

// The connection of an indexed file to SQLite, and what lies beside the data file while it is open:
// the log ("-wal") and its index ("-shm"). How it reaches the file depends on what the user may
// write and on what stands there (the rules are in store_connection.cc): as a writer, as a reader
// on a writer's log, or as a reader of the data file alone, holding the guard (lock_file.h). It
// keeps the change mark that tells a reader of a commit, takes the checkpoints, and takes over a
// log or index that this user may not use.
//
//   LockFile lock;  // opened and locked on the data file
//   StoreConnection conn(folderResolved(path), lock);
//   if (FileStatus s = conn.connect(io); s != kStatusOk) return s;
//   ... statements on conn.db() ...
//   if (conn.changeMark() != mark) ...  // someone committed a change meanwhile
//   conn.close();
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/files/lock_file.h"
#include "platform/files/open_file.h"

namespace platform::files::indexed {

// Whether what stands beside the data file `path` where SQLite keeps its log, the log's index and
// its rollback journal may be used: nothing, or regular files of one name ("00"); a link, a FIFO,
// socket, device or folder, or a file of several names answers "37" (and says which), as it would at
// the data name. Nothing there is opened.
FileStatus besideUsable(const std::string& path);

// A log or index as a connect finds it beside the data file (store_connection.cc).
struct Beside;

class StoreConnection {
 public:
  // `path` is the data file as SQLite opens it (its folder's links resolved); `lock` its descriptor.
  StoreConnection(std::string path, LockFile& lock) : path_(std::move(path)), lock_(lock) {}
  ~StoreConnection() { close(); }
  StoreConnection(const StoreConnection&) = delete;
  StoreConnection& operator=(const StoreConnection&) = delete;

  const std::string& path() const { return path_; }
  sqlite3* db() const { return db_; }

  // Connects to the data file that the LockFile holds open and locked; `io` for changes.
  FileStatus connect(bool io);
  // Connects to an output build's private file by name, as SQLite opens any file.
  FileStatus openBuild(const std::string& file);
  // Closes that connection; false when SQLite could not (it stays open for close()).
  bool closeBuild();
  void close();

  // A reader of the data file without its log: whether a writer has made one since its connect,
  // so that it connects again to read through it. What it passed over (an untrusted log or index)
  // does not count.
  bool logCame() const { return access_ == Access::WithoutLog && newLogBeside(); }
  // Whether the data file is read without its log (its pages only).
  bool withoutLog() const { return access_ == Access::WithoutLog; }

  // An operation's reads begin and end. A reader of the data file without its log holds the guard
  // in between (lock_file.h), waiting a little for a checkpoint that holds it (9/065 when it does
  // for long); between two operations he holds nothing that stops a checkpoint.
  // Inline, since every read of a record passes here: only a reader without the log has work.
  FileStatus beginRead() { return access_ != Access::WithoutLog || guardHeld_ ? kStatusOk : holdGuardToRead(); }
  void endRead() {
    if (access_ == Access::WithoutLog && guardHeld_) releaseGuardAfterRead();
  }

  // Before a change: while the log stays under three quarters of the bound (logLimit()), "00" at
  // once; else it is folded into the file, waiting up to a few seconds for readers that hold that
  // up, and 9/065 (with the reason) when it stays that long.
  FileStatus roomInLog();

  // The change mark: moves with every commit to the file, by anyone (read where SQLite maps the
  // log index: no system call).
  std::uint64_t changeMark() const;
  // Whether the mark is mapped; and whether it tells of every change that a reader could see (a
  // reader without the log reads pages that nothing changes while it holds the guard).
  bool markMapped() const { return walIndex_ != nullptr; }
  bool markKnown() const { return walIndex_ != nullptr || access_ == Access::WithoutLog; }

  // For an output build's close: folds a log that the old file left into it, before the new
  // file takes its name.
  FileStatus settleOldLog();

  // A read that got one of SQLite's passing answers (passingAnswer in store_sqlite.h) on a
  // reader's connection to the log runs again: once, and then for up to kPassingBound while
  // another process has the file open (a writer that may still finish, recover or fold in what the
  // reader met); again() sleeps a little first.
  //
  //   for (StoreConnection::Retry retry(conn);;) {
  //     rc = sqlite3_step(s);
  //     if (rc == SQLITE_ROW || rc == SQLITE_DONE || !retry.again(rc)) break;
  //     sqlite3_reset(s);
  //   }
  static constexpr std::chrono::milliseconds kPassingBound{2000};
  class Retry {
   public:
    explicit Retry(const StoreConnection& conn) : conn_(conn) {}
    bool again(int rc);

   private:
    const StoreConnection& conn_;
    int tries_ = 0;
    std::chrono::steady_clock::time_point until_{};
    std::chrono::microseconds pause_{100};
  };
  // The status of a read that failed with `rc`: a passing answer that outlasted Retry is the lock
  // status while another process has the file open, else 9/041 (nobody is there to change what the
  // reader cannot read through: the log or its index is damaged).
  FileStatus readFailed(int rc) const;
  // Runs `step`, a read that answers a status, again while it answers the lock status for a passing
  // answer (Retry); one that outlasts the tries answers readFailed's status.
  template <class Step>
  FileStatus retryRead(Step&& step) {
    for (Retry retry(*this);;) {
      FileStatus s = step();
      if (s != kStatusFileLocked) return s;
      int rc = sqlite3_extended_errcode(db_);
      if (!retry.again(rc)) return readFailed(rc);
    }
  }

 private:
  // How the connection reaches the file: a writer (SQLite makes the log and its index where
  // missing); a reader on the log and index that a writer made; a reader of the data file alone
  // while it has no log (holding the guard, see lock_file.h); a file not in WAL mode.
  enum class Access { None, Writer, OnLog, WithoutLog, Plain };
  FileStatus holdGuardToRead();
  void releaseGuardAfterRead();

  // The steps of a connect: one try, and its ways as a writer, as a reader, and as a reader of
  // the data file without its log.
  FileStatus connectOnce(bool io, bool& again);
  std::optional<FileStatus> connectAsWriter(bool io, bool folderWritable, const std::string& wal, const std::string& shm,
                                            Beside& log, Beside& index);
  FileStatus connectAsReader(const std::string& wal, const std::string& shm, const Beside& log, const Beside& index,
                             bool& again);
  FileStatus connectWithoutLog(const std::string& wal, const std::string& shm, bool& again);
  FileStatus openDb(Access access, bool canWrite, bool* again = nullptr);
  FileStatus takeOverLog();
  FileStatus checkLogIndexed();
  void limitLog();
  std::uint64_t logBytes() const;
  void mapWalIndex();
  bool newLogBeside() const;
  bool othersHaveItOpen() const;
  static int afterCommit(void* self, sqlite3* db, const char* name, int frames);

  std::string path_;
  LockFile& lock_;
  sqlite3* db_ = nullptr;
  Access access_ = Access::None;
  bool guardHeld_ = false;
  bool checkpoints_ = false;  // a writer whose open went through: it may checkpoint
  // What a reader without the log passed over at its connect (an untrusted log or index): device, inode.
  std::pair<dev_t, ino_t> ignoredLog_{}, ignoredIndex_{};
  const volatile std::uint32_t* walIndex_ = nullptr;  // the log index's header, mapped: the change mark
  std::uint64_t logLimit_ = 0;  // a writer's bound of the log (logLimit()), and the file's page size
  std::uint64_t pageSize_ = 4096;
};

// Ends an operation's reads (StoreConnection::endRead) when it goes out of scope.
class ReadScope {
 public:
  explicit ReadScope(StoreConnection& conn) : conn_(conn) {}
  ~ReadScope() { conn_.endRead(); }
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;

 private:
  StoreConnection& conn_;
};

}  // namespace platform::files::indexed

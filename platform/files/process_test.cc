// Locks between processes and between control blocks of one process, and kills at any moment.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>

#include "platform/files/extfh.h"
#include "platform/files/fault_hooks.h"
#include "platform/files/test_support.h"

namespace platform::files {
namespace {

using namespace test;
using records::kStatusOk;

// A forked process that runs `body`, talking to the test through two pipes: it reports statuses
// and waits for commands. It ends when killed or when the test goes away.
class Child {
 public:
  // `up_` carries two-byte statuses from the child to the test, `down_` one-byte commands the
  // other way; each side closes the ends it does not use.
  explicit Child(std::function<void(Child&)> body) {
    if (::pipe(up_) != 0 || ::pipe(down_) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(up_[0]);
      ::close(down_[1]);
      // After the body the child blocks until the test closes its end of `down_` (or kills it), so
      // the files the body left open stay held; `_exit` then skips the exit handlers the forked
      // copy inherited.
      body(*this);
      char c;
      while (::read(down_[0], &c, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(up_[1]);
    ::close(down_[0]);
  }
  ~Child() {
    // Kills first, so that a child can never outlive its test and keep holding the file.
    kill();
    ::close(up_[0]);
    ::close(down_[1]);
  }
  // In the child.
  void report(FileStatus s) {
    char b[2] = {static_cast<char>(s.first), static_cast<char>(s.second)};
    // A test that is gone ends the child instead of letting it run on.
    if (::write(up_[1], b, 2) != 2) ::_exit(1);
  }
  char command() {
    char c = 0;
    // EOF means the test closed its end: the child ends quietly.
    if (::read(down_[0], &c, 1) != 1) ::_exit(0);
    return c;
  }
  // In the test.
  FileStatus next() {
    pollfd p{up_[0], POLLIN, 0};
    if (::poll(&p, 1, 20000) != 1) return FileStatus::of('?', '?');
    char b[2];
    if (::read(up_[0], b, 2) != 2) return FileStatus::of('?', '!');
    return FileStatus{static_cast<std::uint8_t>(b[0]), static_cast<std::uint8_t>(b[1])};
  }
  void send(char c) { ASSERT_EQ(::write(down_[1], &c, 1), 1); }
  // SIGKILL leaves the child no chance to close or commit anything; waitpid makes sure it has
  // ended before kill returns. `pid_` is reset, so the destructor's kill after an explicit one
  // does nothing.
  void kill() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }

 private:
  int up_[2], down_[2];
  pid_t pid_ = -1;
};

Bytes entry(int menu, int item, const std::string& txt = "") {
  // The text begins at byte 6, where the rewrite test reads it, so the three packed fields fill
  // the first six bytes that the key "0:6" covers.
  return cat({packed3(0), packed3(menu), packed3(item), text(txt)});
}

class ProcessTest : public ::testing::Test {
 protected:
  // Every test starts from the same file: menu 1, items 1 to 5, each with the text "old".
  void SetUp() override {
    File f(name, 58, {"0:6"});
    ASSERT_EQ(f.op(FH_OPEN_OUTPUT), kStatusOk);
    for (int i = 1; i <= 5; ++i) ASSERT_EQ(f.put(entry(1, i, "old")), kStatusOk);
    ASSERT_EQ(f.op(FH_CLOSE), kStatusOk);
  }
  // A control block on the test's file, not yet opened; only the lock mode differs.
  File menu(std::uint8_t lockMode = LOCK_SHARED) {
    File f(name, 58, {"0:6"});
    f.fcb.FCBLockMode = lockMode;
    return f;
  }
  TempDir dir;
  std::string name = dir.file("FX01.DAT");
};

TEST_F(ProcessTest, AnExclusiveHolderLocksOthersOutUntilItDies) {
  Child holder([&](Child& c) {
    File f = menu(LOCK_EXCLUSIVE);
    c.report(f.op(FH_OPEN_INPUT));
    c.command();
  });
  // Waiting for the child's open status makes sure the lock is taken before the test tries the
  // file.
  ASSERT_EQ(holder.next(), kStatusOk);
  for (std::uint16_t op : {FH_OPEN_INPUT, FH_OPEN_I_O, FH_OPEN_OUTPUT}) {
    File f = menu();
    EXPECT_EQ(f.op(op), records::kStatusFileLocked) << std::hex << op;
    // A refused open leaves no handle behind.
    EXPECT_FALSE(f.fcb.handle);
  }
  Bytes area(58);
  auto view = dataView(name, area);
  EXTFH(FH_OPEN_INPUT, view);
  EXPECT_EQ(view.FCBStatus, records::kStatusFileLocked);

  // The lock ends with the process that held it, with no close.
  holder.kill();
  File f = menu();
  EXPECT_EQ(f.op(FH_OPEN_I_O), kStatusOk);
}

TEST_F(ProcessTest, SharedHoldersExcludeExclusiveUseAndOutput) {
  Child holder([&](Child& c) {
    File f = menu(LOCK_SHARED);
    c.report(f.op(FH_OPEN_I_O));
    c.command();
  });
  ASSERT_EQ(holder.next(), kStatusOk);
  File exclusive = menu(LOCK_EXCLUSIVE);
  // Both an exclusive open for input and any open for output are refused while a shared holder
  // exists.
  EXPECT_EQ(exclusive.op(FH_OPEN_INPUT), records::kStatusFileLocked);
  EXPECT_EQ(exclusive.op(FH_OPEN_OUTPUT), records::kStatusFileLocked);
  File shared = menu(LOCK_SHARED);
  EXPECT_EQ(shared.op(FH_OPEN_INPUT), kStatusOk);
}

TEST_F(ProcessTest, AReadByKeyInInputOutputLocksTheRecordForOtherUpdatersOnly) {
  Child holder([&](Child& c) {
    File f = menu();
    c.report(f.op(FH_OPEN_I_O));
    c.report(f.withKey(entry(1, 2), FH_READ_KEY));
    c.command();  // the next operation releases the lock
    // Reading 1/3 is the operation that releases the lock on 1/2.
    c.report(f.withKey(entry(1, 3), FH_READ_KEY));
    c.command();
    c.report(f.withKey(entry(1, 2), FH_READ_KEY));
    c.command();
  });
  ASSERT_EQ(holder.next(), kStatusOk);
  ASSERT_EQ(holder.next(), kStatusOk);

  File updater = menu();
  ASSERT_EQ(updater.op(FH_OPEN_I_O), kStatusOk);
  // Reading for update, rewriting and deleting a record another updater read are all refused.
  EXPECT_EQ(updater.withKey(entry(1, 2), FH_READ_KEY), records::kStatusRecordLocked);
  EXPECT_EQ(updater.put(entry(1, 2, "new"), FH_REWRITE), records::kStatusRecordLocked);
  EXPECT_EQ(updater.put(entry(1, 2), FH_DELETE), records::kStatusRecordLocked);
  EXPECT_EQ(statusReason(), "hat einen Satz, den gerade ein anderes Programm zum Ändern gelesen hat");
  // Only the one record is locked: the others can be read and rewritten.
  EXPECT_EQ(updater.withKey(entry(1, 4), FH_READ_KEY), kStatusOk);
  EXPECT_EQ(updater.put(entry(1, 4, "new"), FH_REWRITE), kStatusOk);

  File reader = menu();
  ASSERT_EQ(reader.op(FH_OPEN_INPUT), kStatusOk);
  // A reader opened for input takes no notice of the record lock.
  EXPECT_EQ(reader.withKey(entry(1, 2), FH_READ_KEY), kStatusOk);
  EXPECT_EQ(reader.op(FH_READ_NEXT), kStatusOk);
  EXPECT_EQ(reader.area[5], 0x3C);

  // Any byte lets the holder go on to its next step.
  holder.send('n');
  ASSERT_EQ(holder.next(), kStatusOk);  // now holds 1/3
  // The lock moved with the holder's read: 1/2 is free, 1/3 locked.
  EXPECT_EQ(updater.put(entry(1, 2, "new"), FH_REWRITE), kStatusOk);
  EXPECT_EQ(updater.put(entry(1, 3, "new"), FH_REWRITE), records::kStatusRecordLocked);

  // The updater's own read by key: the holder's read of that record waits for nothing and fails.
  ASSERT_EQ(updater.withKey(entry(1, 2), FH_READ_KEY), kStatusOk);
  holder.send('n');
  // The status comes back without any wait for the updater's lock.
  EXPECT_EQ(holder.next(), records::kStatusRecordLocked);
  // The updater's close releases its lock on 1/2.
  ASSERT_EQ(updater.op(FH_CLOSE), kStatusOk);

  holder.kill();  // held 1/3: gone with the holder
  ASSERT_EQ(updater.op(FH_OPEN_I_O), kStatusOk);
  EXPECT_EQ(updater.withKey(entry(1, 3), FH_READ_KEY), kStatusOk);
  EXPECT_EQ(updater.put(entry(1, 3, "new"), FH_REWRITE), kStatusOk);
}

TEST_F(ProcessTest, TwoControlBlocksOfOneProcessLockEachOtherOut) {
  File a = menu(LOCK_EXCLUSIVE), b = menu(LOCK_SHARED);
  ASSERT_EQ(a.op(FH_OPEN_INPUT), kStatusOk);
  // Locks work between blocks of one process as between processes.
  EXPECT_EQ(b.op(FH_OPEN_INPUT), records::kStatusFileLocked);
  ASSERT_EQ(a.op(FH_CLOSE), kStatusOk);

  File c = menu(LOCK_SHARED), d = menu(LOCK_SHARED);
  ASSERT_EQ(c.op(FH_OPEN_I_O), kStatusOk);
  ASSERT_EQ(d.op(FH_OPEN_I_O), kStatusOk);
  ASSERT_EQ(c.withKey(entry(1, 1), FH_READ_KEY), kStatusOk);
  EXPECT_EQ(d.withKey(entry(1, 1), FH_READ_KEY), records::kStatusRecordLocked);
  EXPECT_EQ(d.put(entry(1, 1, "x"), FH_REWRITE), records::kStatusRecordLocked);
  // The rewrite acts on the record read last, so it releases the lock rather than being checked
  // against it.
  ASSERT_EQ(c.put(entry(1, 1, "mine"), FH_REWRITE), kStatusOk);  // releases it
  EXPECT_EQ(d.withKey(entry(1, 1), FH_READ_KEY), kStatusOk);
  EXPECT_EQ(std::string(d.area.begin() + 6, d.area.begin() + 10), "mine");
  ASSERT_EQ(b.op(FH_OPEN_INPUT), kStatusOk);  // a closed exclusive block holds nothing
}

// Batches of changes: only where nobody else can reach the file; a batch is durable once its
// commit answered "00", a process killed before loses it whole.
TEST_F(ProcessTest, ABatchIsDurableOnceCommittedAndAKillLosesOnlyTheOpenOne) {
  File input = menu(), shared = menu();
  ASSERT_EQ(input.op(FH_OPEN_INPUT), kStatusOk);
  // A batch needs a file open for changes: input or a closed block is refused.
  EXPECT_EQ(beginBatch(input.fcb), records::kStatusNotAllowedWrite);
  input.op(FH_CLOSE);
  EXPECT_EQ(beginBatch(input.fcb), records::kStatusNotAllowedWrite);
  ASSERT_EQ(shared.op(FH_OPEN_I_O), kStatusOk);
  // A shared open without a hold is refused, since other programs could reach the file.
  EXPECT_EQ(beginBatch(shared.fcb), records::kStatusFileLocked) << "others could open it";
  shared.op(FH_CLOSE);

  // Both ways of having the file alone are tried: a hold with a shared open, and an exclusive open
  // without one.
  for (bool held : {true, false}) {
    Child writer([&](Child& c) {
      // A failed hold sends a status that is not "00", which fails the check of the reports.
      if (held && holdFile(name) != kStatusOk) c.report(FileStatus::of('!', 'h'));
      File f = menu(held ? LOCK_SHARED : LOCK_EXCLUSIVE);
      c.report(f.op(FH_OPEN_I_O));
      c.report(beginBatch(f.fcb));
      for (int i = 10; i < 13; ++i) f.put(entry(3, i, "batch 1"));
      c.report(commitBatch(f.fcb));
      for (int i = 13; i < 15; ++i) f.put(entry(3, i, "batch 2"));
      c.report(f.withKey(entry(3, 14), FH_READ_KEY));  // its own reads see the open batch
      c.command();
    });
    // Four reports: the open, the begin, the commit and the read; the puts are not reported.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(writer.next(), kStatusOk) << held << " " << i;
    // The kill lands while the second batch is open.
    writer.kill();
    File f = menu();
    ASSERT_EQ(f.op(FH_OPEN_INPUT), kStatusOk);
    int count = 0;
    while (f.op(FH_READ_NEXT) == kStatusOk) ++count;
    // Five records from SetUp plus the three of the first batch.
    EXPECT_EQ(count, 8) << "the first batch, not the second";
    EXPECT_EQ(f.withKey(entry(3, 12), FH_READ_KEY), kStatusOk);
    EXPECT_EQ(f.withKey(entry(3, 13), FH_READ_KEY), records::kStatusNotFound);
    f.op(FH_CLOSE);
    // Deleting the first batch's keys lets the next round write the same keys without duplicates.
    File g = menu(LOCK_EXCLUSIVE);  // the next round writes the same keys again
    ASSERT_EQ(g.op(FH_OPEN_I_O), kStatusOk);
    for (int i = 10; i < 13; ++i) ASSERT_EQ(g.withKey(entry(3, i), FH_DELETE), kStatusOk);
    g.op(FH_CLOSE);
  }
}

// A change of a batch that fails (the handler's own status or the test hook's), or a commit that
// fails, undoes the whole batch and nothing before it; the end of the hold commits the batch open
// then, and the block changes record by record afterwards; FH_CLOSE commits the last batch.
TEST_F(ProcessTest, AFailedChangeOrCommitUndoesItsWholeBatch) {
  ASSERT_EQ(holdFile(name), kStatusOk);
  File mine = menu(), other = menu();
  ASSERT_EQ(mine.op(FH_OPEN_I_O), kStatusOk);
  ASSERT_EQ(other.op(FH_OPEN_INPUT), kStatusOk);
  ASSERT_EQ(beginBatch(mine.fcb), kStatusOk);
  // `seen` reads through another block of this process; `elsewhere` reads from a new process,
  // which is killed when the lambda returns.
  auto seen = [&](int item) { return other.withKey(entry(4, item), FH_READ_KEY) == kStatusOk; };
  auto elsewhere = [&](int item) {  // by another process
    Child reader([&](Child& c) {
      File f = menu();
      FileStatus s = f.op(FH_OPEN_INPUT);
      c.report(s == kStatusOk ? f.withKey(entry(4, item), FH_READ_KEY) : s);
    });
    return reader.next();
  };

  ASSERT_EQ(mine.put(entry(4, 1)), kStatusOk);
  ASSERT_EQ(mine.put(entry(4, 2)), kStatusOk);
  // Even a block of the same process does not see a batch before its commit.
  EXPECT_FALSE(seen(1)) << "not yet committed";
  ASSERT_EQ(commitBatch(mine.fcb), kStatusOk);
  EXPECT_TRUE(seen(1));
  EXPECT_TRUE(seen(2));

  ASSERT_EQ(mine.put(entry(4, 3)), kStatusOk);
  // 1/1 exists from SetUp: the duplicate undoes the whole batch, 4/3 with it, and the commit then
  // finds nothing to commit.
  EXPECT_EQ(mine.put(entry(1, 1)), records::kStatusDuplicate);
  ASSERT_EQ(commitBatch(mine.fcb), kStatusOk);
  EXPECT_FALSE(seen(3));
  // The third write from here, 4/6, gets "30" from the hook; that status undoes 4/4 and 4/5 as a
  // status of the handler's own would.
  testing::failNth(FH_WRITE, 3, records::kStatusIoError);
  ASSERT_EQ(mine.put(entry(4, 4)), kStatusOk);
  ASSERT_EQ(mine.put(entry(4, 5)), kStatusOk);
  EXPECT_EQ(mine.put(entry(4, 6)), records::kStatusIoError);
  ASSERT_EQ(commitBatch(mine.fcb), kStatusOk);
  EXPECT_FALSE(seen(4));
  EXPECT_FALSE(seen(5));
  ASSERT_EQ(mine.put(entry(4, 7)), kStatusOk);
  testing::failStep(testing::Step::Commit);
  // The failing commit undoes 4/7; the commit after it answers "00" with nothing, and the batch
  // committed first stays.
  EXPECT_EQ(commitBatch(mine.fcb), records::kStatusIoError);
  testing::clearFailures();
  ASSERT_EQ(commitBatch(mine.fcb), kStatusOk);
  EXPECT_FALSE(seen(7));
  EXPECT_TRUE(seen(1));
  EXPECT_TRUE(seen(2));

  ASSERT_EQ(mine.put(entry(4, 8)), kStatusOk);
  other.op(FH_CLOSE);
  // Ending the hold commits the batch still open, 4/8.
  releaseFile(name);
  EXPECT_EQ(elsewhere(8), kStatusOk) << "committed at the end of the hold";
  // Without the hold the block writes record by record, so 4/9 can be seen at once.
  ASSERT_EQ(mine.put(entry(4, 9)), kStatusOk);
  EXPECT_EQ(elsewhere(9), kStatusOk) << "no batch without the hold";
  EXPECT_EQ(mine.op(FH_CLOSE), kStatusOk);

  File last = menu(LOCK_EXCLUSIVE);
  ASSERT_EQ(last.op(FH_OPEN_I_O), kStatusOk);
  // An exclusive open allows a batch without a hold.
  ASSERT_EQ(beginBatch(last.fcb), kStatusOk);
  ASSERT_EQ(last.put(entry(4, 10)), kStatusOk);
  EXPECT_EQ(last.op(FH_CLOSE), kStatusOk);
  EXPECT_EQ(elsewhere(10), kStatusOk) << "committed by the close";
}

TEST_F(ProcessTest, AKillWhileWritingForOutputLeavesTheOldFileOrTheWholeNewOne) {
  Bytes old = readBytes(name);
  // A fixed seed gives the same delays, and so the same kill moments, in every run.
  std::mt19937 rng(20240917);
  constexpr int kNew = 4000;
  int replaced = 0;
  for (int round = 0; round < 40; ++round) {
    Child writer([&](Child& c) {
      File f = menu();
      c.report(f.op(FH_OPEN_OUTPUT));
      // Keys run from menu 2, item 0 to menu 6, item 399: 4000 distinct keys, none equal to the
      // old ones.
      for (int i = 0; i < kNew; ++i) f.put(entry(2 + i / 900, i % 900, "new"));
      c.report(f.op(FH_CLOSE));
    });
    // The delay starts only after the open answered, so each kill falls between the open and the
    // end of the close.
    ASSERT_EQ(writer.next(), kStatusOk);
    ::usleep(std::uniform_int_distribution<int>(0, 30000)(rng));
    writer.kill();

    File f = menu();
    // An open for input-output and a read to the end ("10") show the file left behind is whole and
    // usable.
    ASSERT_EQ(f.op(FH_OPEN_I_O), kStatusOk) << "round " << round;
    int count = 0;
    while (f.op(FH_READ_NEXT) == kStatusOk) ++count;
    EXPECT_EQ(f.fcb.FCBStatus, records::kStatusEnd);
    ASSERT_EQ(f.op(FH_CLOSE), kStatusOk);
    if (count == kNew) {
      ++replaced;  // the kill came after the close: the new file is whole
      // Put the old file back for the next round.
      File g = menu();
      ASSERT_EQ(g.op(FH_OPEN_OUTPUT), kStatusOk);
      for (int i = 1; i <= 5; ++i) ASSERT_EQ(g.put(entry(1, i, "old")), kStatusOk);
      ASSERT_EQ(g.op(FH_CLOSE), kStatusOk);
      old = readBytes(name);
    } else {
      // Any kill before the close finished must leave the old file, byte for byte.
      ASSERT_EQ(count, 5) << "round " << round;
      ASSERT_EQ(readBytes(name), old) << "round " << round;
    }
  }
  // At least one round must have killed the writer before its close finished, or the test would
  // show nothing about kills.
  EXPECT_LT(replaced, 40);
}

}  // namespace
}  // namespace platform::files

// A rewrite in place as a transaction: a save cut off at its steps, and the next load or
// save that puts the old table back and says so once; and the errors that come after
// the new table is in place, which must say that it is.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/gauge_file.h"
#include "tests/store/store_test_support.h"

namespace sagitor {
namespace {

namespace fs = std::filesystem;
using test::Entries;
using test::Outcome;
using test::ReadBytes;
using test::WriteBytes;
using testing::FailFirst;
using Names = std::vector<std::string>;
using Match = std::function<bool(const posix::CallInfo&)>;

const std::string kOldBytes = "Old,table\r\nkept,\"as it was\"\r\n";
const GaugeTable kOldTable = test::MakeTable({{"Old", "table"}, {"kept", "as it was"}});

bool Is(const posix::CallInfo& call, posix::Call kind) { return call.call == kind; }

bool IsDirectory(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

class RecoveryTest : public test::InTempDir {
 protected:
  std::string File() const { return Path(kGaugeFileName); }
  // GaugeData.csv with the old table and a second hard link, which makes a save rewrite
  // it in place.
  void OldFileWithSecondLink() {
    WriteBytes(File(), kOldBytes);
    fs::create_hard_link(File(), Path("second-link.csv"));
  }
  // Saves the example table in a child process killed before the first call `match`
  // picks.
  void SaveKilledAt(const Match& match) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const FailFirst kill(match, 0);
      std::ignore = Outcome([&] { SaveGaugeTable(dir_, test::ExampleTable()); });
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not killed";
  }
};

// Each case kills a rewrite in place at one of its steps; the next load finds the old
// table whole, says whether it had to put it back, and a second load has nothing more to
// say. No copy is left either way.
TEST_F(RecoveryTest, NextLoadFinishesAnInterruptedRewrite) {
  int writes = 0;
  struct Case {
    const char* name;
    Match killAt;
    Recovery recovery;
  };
  const Case cases[] = {
      {"killed while writing the copy (before its end)",
       [&](const posix::CallInfo& c) { return Is(c, posix::Call::kWrite) && ++writes == 2; },
       Recovery::kNone},
      {"killed while rewriting the file",
       [](const posix::CallInfo& c) { return Is(c, posix::Call::kTruncate); }, Recovery::kRestored},
      {"killed before the copy was removed",
       [](const posix::CallInfo& c) { return Is(c, posix::Call::kUnlink); }, Recovery::kRestored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ClearDir(dir_);
    writes = 0;
    OldFileWithSecondLink();
    SaveKilledAt(c.killAt);
    if (HasFatalFailure()) return;
    GaugeTable table(1, 1);
    EXPECT_EQ(LoadGaugeTable(dir_, table), c.recovery);
    EXPECT_EQ(table, kOldTable);
    EXPECT_EQ(ReadBytes(File()), kOldBytes);
    EXPECT_EQ(ReadBytes(Path("second-link.csv")), kOldBytes);
    EXPECT_EQ(Entries(dir_), (Names{"GaugeData.csv", "second-link.csv"}));
    EXPECT_EQ(LoadGaugeTable(dir_, table), Recovery::kNone);
  }
}

// A save that finds the copy of an interrupted rewrite puts the old table back first,
// says so, and then saves.
TEST_F(RecoveryTest, NextSaveFinishesAnInterruptedRewriteFirst) {
  OldFileWithSecondLink();
  SaveKilledAt([](const posix::CallInfo& c) { return Is(c, posix::Call::kTruncate); });
  const GaugeTable table = test::MakeTable({{"a"}});
  EXPECT_EQ(SaveGaugeTable(dir_, table), Recovery::kRestored);
  EXPECT_EQ(ReadBytes(File()), "a\r\n");
  EXPECT_EQ(Entries(dir_), (Names{"GaugeData.csv", "second-link.csv"}));
  EXPECT_EQ(SaveGaugeTable(dir_, table), Recovery::kNone);
}

// A copy beside the file that belongs to another file (the name was given to another
// file after the copy was made) is never applied nor removed, and a rewrite in place,
// which would need its name, is refused before anything is written. The other file
// holds the old table's bytes; it may even have the inode number of the first.
TEST_F(RecoveryTest, CopyOfAnotherFileIsLeftAlone) {
  struct Case {
    const char* name;
    std::function<void()> replace;
  };
  const Case cases[] = {
      {"another file renamed over the name",
       [&] {
         WriteBytes(Path("replacement"), kOldBytes);
         fs::rename(Path("replacement"), File());
       }},
      {"the file removed and made anew",
       [&] {
         fs::remove(File());
         WriteBytes(File(), kOldBytes);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ClearDir(dir_);
    OldFileWithSecondLink();
    SaveKilledAt([](const posix::CallInfo& call) { return Is(call, posix::Call::kTruncate); });
    if (HasFatalFailure()) return;
    const std::string copy = Path(".GaugeData.csv.sagitor-old");
    const std::string copyBytes = ReadBytes(copy);
    fs::remove(Path("second-link.csv"));
    c.replace();
    fs::create_hard_link(File(), Path("second-link.csv"));

    GaugeTable table(1, 1);
    EXPECT_EQ(LoadGaugeTable(dir_, table), Recovery::kNone);
    EXPECT_EQ(table, kOldTable);
    EXPECT_EQ(Outcome([&] { SaveGaugeTable(dir_, test::ExampleTable()); }), test::kCreateError);
    EXPECT_EQ(ReadBytes(File()), kOldBytes);
    EXPECT_EQ(ReadBytes(copy), copyBytes);
  }
}

// In a shared directory with the sticky bit (as /tmp), anyone may create the copy's name.
// A complete copy there that belongs neither to the loading user nor to the file's owner
// nor to root is never put into the file: the load fails with the open error and leaves
// the file and the copy alone. Without the sticky bit anyone who may plant it may as well
// replace the file, and the copy is applied.
TEST_F(RecoveryTest, CopyPlantedByAnotherUserInASharedDirectoryIsNotApplied) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
  constexpr uid_t kOwner = 4243, kStranger = 4242;
  struct Case {
    const char* name;
    mode_t dirMode;
    std::string outcome;
    bool restored;
  };
  const Case cases[] = {
      {"sticky shared directory", 01777, test::kOpenError, false},
      {"shared directory without the sticky bit", 0777, "ok", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ClearDir(dir_);
    OldFileWithSecondLink();
    SaveKilledAt([](const posix::CallInfo& call) { return Is(call, posix::Call::kTruncate); });
    if (HasFatalFailure()) return;
    const std::string copy = Path(".GaugeData.csv.sagitor-old");
    ASSERT_TRUE(fs::exists(copy));
    const std::string fileBytes = ReadBytes(File());
    const std::string copyBytes = ReadBytes(copy);
    ASSERT_EQ(::chown(File().c_str(), kOwner, kOwner), 0);
    ASSERT_EQ(::chown(copy.c_str(), kStranger, kStranger), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), c.dirMode), 0);
    const std::string outcome = test::OutcomeInChild([&] {
      if (::setgid(kOwner) != 0 || ::setuid(kOwner) != 0) throw std::runtime_error("setuid");
      GaugeTable table(1, 1);
      LoadGaugeTable(dir_, table);
    });
    ::chmod(dir_.c_str(), 0700);
    EXPECT_EQ(outcome, c.outcome);
    if (c.restored) {
      EXPECT_EQ(ReadBytes(File()), kOldBytes);
      EXPECT_FALSE(fs::exists(copy));
    } else {
      EXPECT_EQ(ReadBytes(File()), fileBytes);
      EXPECT_EQ(ReadBytes(copy), copyBytes);
    }
  }
}

// Failures after the new table is at the name: the flush error, which says the table was
// saved, and the next load finds the new table.
TEST_F(RecoveryTest, FailuresAfterTheNewTableIsInPlace) {
  bool renamed = false;
  bool removed = false;
  struct Case {
    const char* name;
    bool rewriteInPlace;
    Match fail;
  };
  const Case cases[] = {
      {"directory flush after the rename", false,
       [&](const posix::CallInfo& c) {
         renamed = renamed || Is(c, posix::Call::kRename);
         return renamed && Is(c, posix::Call::kFlush) && IsDirectory(c.fd);
       }},
      {"removal of the copy", true,
       [](const posix::CallInfo& c) {
         return Is(c, posix::Call::kUnlink) && std::string(c.name).ends_with(".sagitor-old");
       }},
      {"directory flush after the copy's removal", true,
       [&](const posix::CallInfo& c) {
         removed = removed || Is(c, posix::Call::kUnlink);
         return removed && Is(c, posix::Call::kFlush) && IsDirectory(c.fd);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ClearDir(dir_);
    renamed = removed = false;
    if (c.rewriteInPlace)
      OldFileWithSecondLink();
    else
      WriteBytes(File(), kOldBytes);
    {
      const FailFirst fail(c.fail, EIO);
      EXPECT_EQ(Outcome([&] { SaveGaugeTable(dir_, test::ExampleTable()); }), testing::kFlushError);
      EXPECT_TRUE(fail.Failed());
    }
    GaugeTable table(1, 1);
    EXPECT_EQ(LoadGaugeTable(dir_, table), Recovery::kNone);
    EXPECT_EQ(table, test::ExampleTable());
    const Names expected =
        c.rewriteInPlace ? Names{"GaugeData.csv", "second-link.csv"} : Names{"GaugeData.csv"};
    EXPECT_EQ(Entries(dir_), expected);
  }
}

}  // namespace
}  // namespace sagitor

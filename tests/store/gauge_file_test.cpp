// GaugeData.csv on disk: saving, loading, sharing, and failed saves that must leave the
// previous file byte for byte as it was.
#include "store/gauge_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/store/store_test_support.h"

namespace sagitor {
namespace {

namespace fs = std::filesystem;
using test::Entries;
using test::Outcome;
using test::OutcomeInChild;
using test::ReadBytes;
using test::WriteBytes;
using Names = std::vector<std::string>;

class GaugeFileTest : public test::InTempDir {};

const std::string kOldBytes = "Old,table\r\nkept,\"as it was\"\r\n";

mode_t Permissions(const std::string& name) {
  struct stat st {};
  ::stat(name.c_str(), &st);
  return st.st_mode & 07777;
}

// Limits the size of any file this process writes. Unless the signal that ends the
// process on a longer write is ignored, the save must not write past the limit at all.
void LimitFileSize(rlim_t bytes, bool ignoreSignal = true) {
  ::signal(SIGXFSZ, ignoreSignal ? SIG_IGN : SIG_DFL);
  const rlimit limit{bytes, bytes};
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

TEST_F(GaugeFileTest, SaveAndLoadRoundTrip) {
  EXPECT_FALSE(GaugeFileExists());
  SaveGaugeTable(test::ExampleTable());
  EXPECT_TRUE(GaugeFileExists());
  EXPECT_EQ(ReadBytes("GaugeData.csv"), FormatGaugeTable(test::ExampleTable()));
  EXPECT_EQ(Entries(), Names{"GaugeData.csv"});

  GaugeTable table(1, 1);
  LoadGaugeTable(table);
  EXPECT_EQ(table, test::ExampleTable());

  // A second save replaces the whole file, also when the new content is shorter.
  SaveGaugeTable(test::MakeTable({{"x"}}));
  EXPECT_EQ(ReadBytes("GaugeData.csv"), "x\r\n");
  EXPECT_EQ(Entries(), Names{"GaugeData.csv"});
}

TEST_F(GaugeFileTest, LoadReplacesTheTableOrLeavesItOnFailure) {
  GaugeTable table = test::ExampleTable();
  const GaugeTable before = table;
  EXPECT_EQ(Outcome([&] { LoadGaugeTable(table); }), test::kOpenError);  // no file
  fs::create_directory("GaugeData.csv");
  EXPECT_FALSE(GaugeFileExists());
  EXPECT_EQ(Outcome([&] { LoadGaugeTable(table); }), test::kOpenError);  // a directory
  EXPECT_EQ(table, before);
  fs::remove("GaugeData.csv");

  WriteBytes("GaugeData.csv", "\r\n \r\n");  // blank lines only: the table stays
  LoadGaugeTable(table);
  EXPECT_EQ(table, before);
  WriteBytes("GaugeData.csv", "a,b\nc\n");
  LoadGaugeTable(table);
  EXPECT_EQ(table, test::MakeTable({{"a", "b"}, {"c", ""}}));
}

TEST_F(GaugeFileTest, ExistsMeansAnEntryThatIsNoDirectory) {
  struct Case {
    const char* name;
    std::function<void()> make;
    bool exists;
  };
  const Case cases[] = {
      {"nothing", [] {}, false},
      {"empty file", [] { WriteBytes("GaugeData.csv", ""); }, true},
      {"directory", [] { fs::create_directory("GaugeData.csv"); }, false},
      {"link to a file",
       [] {
         WriteBytes("elsewhere.csv", "a\r\n");
         fs::create_symlink("elsewhere.csv", "GaugeData.csv");
       },
       true},
      {"dangling link", [] { fs::create_symlink("missing.csv", "GaugeData.csv"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ClearWorkDir();
    c.make();
    EXPECT_EQ(GaugeFileExists(), c.exists);
  }
}

TEST_F(GaugeFileTest, SaveKeepsPermissionBitsAndLinks) {
  const mode_t umask = ::umask(022);
  SaveGaugeTable(test::MakeTable({{"new"}}));
  EXPECT_EQ(Permissions("GaugeData.csv"), 0644u);  // as any newly created file
  ::chmod("GaugeData.csv", 0604);
  SaveGaugeTable(test::MakeTable({{"again"}}));
  EXPECT_EQ(Permissions("GaugeData.csv"), 0604u);
  ::umask(umask);

  // A link named GaugeData.csv stays a link; the file it points to gets the content.
  fs::create_directory("shared");
  fs::rename("GaugeData.csv", "shared/gauges.csv");
  fs::create_symlink("shared/gauges.csv", "GaugeData.csv");
  SaveGaugeTable(test::ExampleTable());
  EXPECT_TRUE(fs::is_symlink("GaugeData.csv"));
  EXPECT_EQ(ReadBytes("shared/gauges.csv"), FormatGaugeTable(test::ExampleTable()));
  EXPECT_EQ(Permissions("shared/gauges.csv"), 0604u);
  EXPECT_EQ(Entries(), (Names{"GaugeData.csv", "shared"}));
  fs::current_path("shared");
  EXPECT_EQ(Entries(), Names{"gauges.csv"});

  // A link to a file that does not exist yet: the file is made where the link points.
  fs::current_path("..");
  fs::remove("GaugeData.csv");
  fs::create_symlink("shared/new.csv", "GaugeData.csv");
  SaveGaugeTable(test::ExampleTable());
  EXPECT_TRUE(fs::is_symlink("GaugeData.csv"));
  EXPECT_EQ(ReadBytes("shared/new.csv"), FormatGaugeTable(test::ExampleTable()));
  EXPECT_EQ(Entries(), (Names{"GaugeData.csv", "shared"}));
}

// Each failure runs the save in a child process (limits stay there) and then finds the
// directory as it was: the old file unchanged and no new file left behind.
TEST_F(GaugeFileTest, FailedSaveLeavesThePreviousFileAsItWas) {
  struct Case {
    const char* name;
    std::function<void()> prepare;  // here, before the save
    std::function<void()> inChild;  // in the saving process, before the save
    std::string outcome;
  };
  const auto oldFile = [] { WriteBytes("GaugeData.csv", kOldBytes); };
  const auto noLimit = [] {};
  const Case cases[] = {
      {"no previous file, short write", [] {}, [] { LimitFileSize(50); }, test::kWriteError},
      {"short write", oldFile, [] { LimitFileSize(50); }, test::kWriteError},
      {"nothing can be written", oldFile, [] { LimitFileSize(0); }, test::kWriteError},
      {"short write, the signal not ignored", oldFile, [] { LimitFileSize(50, false); },
       test::kWriteError},
      {"hard-linked file (rewritten in place), the signal not ignored",
       [&] {
         oldFile();
         fs::create_hard_link("GaugeData.csv", "second-link.csv");
       },
       [] { LimitFileSize(50, false); }, test::kWriteError},
      {"file without write permission bits",
       [&] {
         oldFile();
         ::chmod("GaugeData.csv", 0444);
       },
       noLimit, test::kCreateError},
      {"directory named GaugeData.csv",
       [] {
         fs::create_directory("GaugeData.csv");
         WriteBytes("GaugeData.csv/inside", kOldBytes);
       },
       noLimit, test::kCreateError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ClearWorkDir();
    c.prepare();
    const Names entries = Entries();
    const std::string oldBytes = ReadBytes("GaugeData.csv");
    const mode_t oldMode = Permissions("GaugeData.csv");

    EXPECT_EQ(OutcomeInChild([&] {
                c.inChild();
                SaveGaugeTable(test::ExampleTable());
              }),
              c.outcome);
    EXPECT_EQ(Entries(), entries);
    EXPECT_EQ(ReadBytes("GaugeData.csv"), oldBytes);
    EXPECT_EQ(Permissions("GaugeData.csv"), oldMode);
  }
  EXPECT_FALSE(GaugeFileExists());  // the directory is still no gauge file
  EXPECT_EQ(ReadBytes("GaugeData.csv/inside"), kOldBytes);
}

// Another process holding the file: a reader's shared lock lets loads through, a writer's
// exclusive lock does not, and neither lets a save through.
TEST_F(GaugeFileTest, LockHeldByAnotherProcess) {
  struct Case {
    const char* name;
    int operation;
    std::string load;
  };
  const Case cases[] = {
      {"shared", LOCK_SH, "ok"},
      {"exclusive", LOCK_EX, test::kOpenError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes("GaugeData.csv", kOldBytes);
    GaugeTable table = test::ExampleTable();
    {
      const test::LockHolder holder("GaugeData.csv", c.operation);
      EXPECT_EQ(Outcome([] { SaveGaugeTable(test::ExampleTable()); }), test::kCreateError);
      EXPECT_EQ(Outcome([&] { LoadGaugeTable(table); }), c.load);
    }
    EXPECT_EQ(ReadBytes("GaugeData.csv"), kOldBytes);
    EXPECT_EQ(Entries(), Names{"GaugeData.csv"});
    EXPECT_EQ(table, c.load == "ok" ? test::MakeTable({{"Old", "table"}, {"kept", "as it was"}})
                                    : test::ExampleTable());
    // Once the other process is gone, saving works again.
    SaveGaugeTable(test::ExampleTable());
    EXPECT_EQ(ReadBytes("GaugeData.csv"), FormatGaugeTable(test::ExampleTable()));
  }
}

// Where the directory takes no new file but GaugeData.csv itself is writable, the file is
// rewritten where it stands; a write that cannot complete there still changes nothing.
TEST_F(GaugeFileTest, DirectoryWithoutRoomForNewFiles) {
  WriteBytes("GaugeData.csv", kOldBytes);
  struct stat before {};
  ::stat("GaugeData.csv", &before);
  if (!test::RefuseNewFiles()) GTEST_SKIP() << "this file system cannot refuse new files";

  EXPECT_EQ(OutcomeInChild([] {
              LimitFileSize(kOldBytes.size() + 10);
              SaveGaugeTable(test::ExampleTable());
            }),
            test::kWriteError);
  EXPECT_EQ(ReadBytes("GaugeData.csv"), kOldBytes);

  SaveGaugeTable(test::ExampleTable());
  EXPECT_EQ(ReadBytes("GaugeData.csv"), FormatGaugeTable(test::ExampleTable()));
  SaveGaugeTable(test::MakeTable({{"short"}}));
  EXPECT_EQ(ReadBytes("GaugeData.csv"), "short\r\n");
  struct stat after {};
  ::stat("GaugeData.csv", &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(Entries(), Names{"GaugeData.csv"});

  // Without a file to rewrite, there is nothing to create the table in.
  fs::path dir = fs::current_path();
  test::AcceptNewFiles(dir);
  fs::remove("GaugeData.csv");
  ASSERT_TRUE(test::RefuseNewFiles());
  EXPECT_EQ(Outcome([] { SaveGaugeTable(test::ExampleTable()); }), test::kCreateError);
  EXPECT_EQ(Entries(), Names{});
}

// A reader that opened the file before a save still reads the old bytes, all of them: the
// save put a new file under the name instead of writing into the old one.
TEST_F(GaugeFileTest, SaveNeverWritesIntoTheFileItReplaces) {
  WriteBytes("GaugeData.csv", kOldBytes);
  const int reader = ::open("GaugeData.csv", O_RDONLY);
  ASSERT_GE(reader, 0);
  SaveGaugeTable(test::ExampleTable());
  std::string seen(kOldBytes.size() + 100, '\0');
  const ssize_t n = ::pread(reader, seen.data(), seen.size(), 0);
  ::close(reader);
  seen.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  EXPECT_EQ(seen, kOldBytes);
  EXPECT_EQ(ReadBytes("GaugeData.csv"), FormatGaugeTable(test::ExampleTable()));
}

// A process that loads while another saves over and over reads either table whole, or
// meets the lock; never a mixture or a cut-off file.
TEST_F(GaugeFileTest, LoadDuringSavesSeesAWholeFile) {
  GaugeTable big(3, 3000);
  GaugeTable small(2, 1000);
  for (int r = 0; r < big.RowCount(); ++r) big.SetCell(0, r, "big " + std::to_string(r));
  for (int r = 0; r < small.RowCount(); ++r) small.SetCell(1, r, "small " + std::to_string(r));
  SaveGaugeTable(small);

  const pid_t saver = ::fork();
  if (saver == 0) {
    // A save meets the lock whenever a load is under way; it then simply tries again.
    int saved = 0;
    for (int attempt = 0; attempt < 2000 && saved < 50; ++attempt)
      if (Outcome([&] { SaveGaugeTable(saved % 2 == 0 ? big : small); }) == "ok") ++saved;
    ::_exit(saved > 0 ? 0 : 1);
  }
  int loads = 0;
  int mixed = 0;
  int otherErrors = 0;
  int status = 0;
  while (::waitpid(saver, &status, WNOHANG) == 0) {
    GaugeTable table;
    const std::string outcome = Outcome([&] { LoadGaugeTable(table); });
    if (outcome == "ok") {
      ++loads;
      if (table != big && table != small) ++mixed;
    } else if (outcome != test::kOpenError) {
      ++otherErrors;
    }
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the saver never saved";
  EXPECT_GT(loads, 0);
  EXPECT_EQ(mixed, 0);
  EXPECT_EQ(otherErrors, 0);
  EXPECT_EQ(Entries(), Names{"GaugeData.csv"});
}

}  // namespace
}  // namespace sagitor

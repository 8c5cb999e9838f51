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

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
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

class GaugeFileTest : public test::InTempDir {
 protected:
  std::string File() const { return Path(kGaugeFileName); }
};

const std::string kOldBytes = "Old,table\r\nkept,\"as it was\"\r\n";

mode_t Permissions(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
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
  EXPECT_FALSE(GaugeFileExists(dir_));
  SaveGaugeTable(dir_, test::ExampleTable());
  EXPECT_TRUE(GaugeFileExists(dir_));
  EXPECT_EQ(ReadBytes(File()), FormatGaugeTable(test::ExampleTable()));
  EXPECT_EQ(Entries(dir_), Names{"GaugeData.csv"});

  GaugeTable table(1, 1);
  LoadGaugeTable(dir_, table);
  EXPECT_EQ(table, test::ExampleTable());

  // A second save replaces the whole file, also when the new content is shorter.
  SaveGaugeTable(dir_, test::MakeTable({{"x"}}));
  EXPECT_EQ(ReadBytes(File()), "x\r\n");
  EXPECT_EQ(Entries(dir_), Names{"GaugeData.csv"});
}

// A table file of any name, at a path: the same save and load, the hidden files and the
// errors named after that file, and GaugeData.csv beside it left alone.
TEST_F(GaugeFileTest, FileOfAnyNameAtAPath) {
  fs::create_directory(Path("tables"));
  const fs::path file = Path("tables/shop gauges.csv");
  WriteBytes(File(), kOldBytes);
  SaveGaugeTableFile(file, test::ExampleTable());
  EXPECT_EQ(ReadBytes(file.string()), FormatGaugeTable(test::ExampleTable()));
  EXPECT_EQ(Entries(Path("tables")), Names{"shop gauges.csv"});
  EXPECT_EQ(ReadBytes(File()), kOldBytes);
  GaugeTable table(1, 1);
  LoadGaugeTableFile(file, table);
  EXPECT_EQ(table, test::ExampleTable());

  // A read-only file and a missing one are refused by their name, nothing changed.
  ::chmod(file.c_str(), 0444);
  EXPECT_EQ(Outcome([&] { SaveGaugeTableFile(file, test::MakeTable({{"x"}})); }),
            "EFCreateError: Unable to create file \"shop gauges.csv\"");
  EXPECT_EQ(ReadBytes(file.string()), FormatGaugeTable(test::ExampleTable()));
  EXPECT_EQ(Outcome([&] { LoadGaugeTableFile(Path("tables/none.csv"), table); }),
            "EFOpenError: Unable to open file \"none.csv\"");
  EXPECT_EQ(Outcome([&] { LoadGaugeTableFile(Path("tables") + "/", table); }),
            "EFOpenError: Unable to open file \"\"");
  EXPECT_EQ(table, test::ExampleTable());

  // A bare name is a file in the working directory.
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  SaveGaugeTableFile("bare.csv", test::MakeTable({{"x"}}));
  fs::current_path(before);
  EXPECT_EQ(ReadBytes(Path("bare.csv")), "x\r\n");
}

TEST_F(GaugeFileTest, LoadReplacesTheTableOrLeavesItOnFailure) {
  GaugeTable table = test::ExampleTable();
  const GaugeTable before = table;
  EXPECT_EQ(Outcome([&] { LoadGaugeTable(dir_, table); }), test::kOpenError);  // no file
  fs::create_directory(File());
  EXPECT_FALSE(GaugeFileExists(dir_));
  EXPECT_EQ(Outcome([&] { LoadGaugeTable(dir_, table); }), test::kOpenError);  // a directory
  EXPECT_EQ(table, before);
  fs::remove(File());
  EXPECT_EQ(Outcome([&] { LoadGaugeTable(Path("missing-dir"), table); }), test::kOpenError);

  WriteBytes(File(), "\r\n \r\n");  // blank lines only: the table stays
  LoadGaugeTable(dir_, table);
  EXPECT_EQ(table, before);
  WriteBytes(File(), "a,b\nc\n");
  LoadGaugeTable(dir_, table);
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
      {"empty file", [&] { WriteBytes(File(), ""); }, true},
      {"directory", [&] { fs::create_directory(File()); }, false},
      {"link to a file",
       [&] {
         WriteBytes(Path("elsewhere.csv"), "a\r\n");
         fs::create_symlink("elsewhere.csv", File());
       },
       true},
      {"dangling link", [&] { fs::create_symlink("missing.csv", File()); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ClearDir(dir_);
    c.make();
    EXPECT_EQ(GaugeFileExists(dir_), c.exists);
  }
}

TEST_F(GaugeFileTest, SaveKeepsPermissionBitsAndLinks) {
  const mode_t umask = ::umask(022);
  SaveGaugeTable(dir_, test::MakeTable({{"new"}}));
  EXPECT_EQ(Permissions(File()), 0644u);  // as any newly created file
  ::chmod(File().c_str(), 0604);
  SaveGaugeTable(dir_, test::MakeTable({{"again"}}));
  EXPECT_EQ(Permissions(File()), 0604u);
  ::umask(umask);

  // A link named GaugeData.csv stays a link; the file it points to gets the content.
  const fs::path shared = dir_ / "shared";
  fs::create_directory(shared);
  fs::rename(File(), shared / "gauges.csv");
  fs::create_symlink("shared/gauges.csv", File());
  SaveGaugeTable(dir_, test::ExampleTable());
  EXPECT_TRUE(fs::is_symlink(File()));
  EXPECT_EQ(ReadBytes(shared / "gauges.csv"), FormatGaugeTable(test::ExampleTable()));
  EXPECT_EQ(Permissions(shared / "gauges.csv"), 0604u);
  EXPECT_EQ(Entries(dir_), (Names{"GaugeData.csv", "shared"}));
  EXPECT_EQ(Entries(shared), Names{"gauges.csv"});

  // A link to a file that does not exist yet: the file is made where the link points.
  fs::remove(File());
  fs::create_symlink("shared/new.csv", File());
  SaveGaugeTable(dir_, test::ExampleTable());
  EXPECT_TRUE(fs::is_symlink(File()));
  EXPECT_EQ(ReadBytes(shared / "new.csv"), FormatGaugeTable(test::ExampleTable()));
  EXPECT_EQ(Entries(dir_), (Names{"GaugeData.csv", "shared"}));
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
  const auto oldFile = [&] { WriteBytes(File(), kOldBytes); };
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
         fs::create_hard_link(File(), Path("second-link.csv"));
       },
       [] { LimitFileSize(50, false); }, test::kWriteError},
      {"file without write permission bits",
       [&] {
         oldFile();
         ::chmod(File().c_str(), 0444);
       },
       noLimit, test::kCreateError},
      {"directory named GaugeData.csv",
       [&] {
         fs::create_directory(File());
         WriteBytes(Path("GaugeData.csv/inside"), kOldBytes);
       },
       noLimit, test::kCreateError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ClearDir(dir_);
    c.prepare();
    const Names entries = Entries(dir_);
    const std::string oldBytes = ReadBytes(File());
    const mode_t oldMode = Permissions(File());

    EXPECT_EQ(OutcomeInChild([&] {
                c.inChild();
                SaveGaugeTable(dir_, test::ExampleTable());
              }),
              c.outcome);
    EXPECT_EQ(Entries(dir_), entries);
    EXPECT_EQ(ReadBytes(File()), oldBytes);
    EXPECT_EQ(Permissions(File()), oldMode);
  }
  EXPECT_FALSE(GaugeFileExists(dir_));  // the directory is still no gauge file
  EXPECT_EQ(ReadBytes(Path("GaugeData.csv/inside")), kOldBytes);
}

// A table whose file would not fit on the disk is refused before anything is written.
// Its 1,000,000 rows of 2,000,000,000 columns are a few megabytes in memory and more
// than a petabyte on disk.
TEST_F(GaugeFileTest, TableLargerThanTheDiskIsRefusedBeforeWriting) {
  const GaugeTable huge(2'000'000'000, 1'000'000);
  for (const bool secondLink : {false, true}) {
    SCOPED_TRACE(secondLink ? "rewrite in place" : "new file");
    test::ClearDir(dir_);
    WriteBytes(File(), kOldBytes);
    if (secondLink) fs::create_hard_link(File(), Path("second-link.csv"));
    const Names entries = Entries(dir_);
    EXPECT_EQ(Outcome([&] { SaveGaugeTable(dir_, huge); }), test::kWriteError);
    EXPECT_EQ(ReadBytes(File()), kOldBytes);
    EXPECT_EQ(Entries(dir_), entries);
  }
}

// A load that cannot get the memory for the table fails with the open error and leaves
// the table as it was. The child process may take 16 MiB more than it holds; the file's
// 6 MB of one-letter lines make a table of over 30 MiB.
TEST_F(GaugeFileTest, LoadWithoutMemoryForTheTableIsTheOpenError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#else
  std::string lines(6'000'000, 'a');
  for (std::size_t i = 1; i < lines.size(); i += 2) lines[i] = '\n';
  WriteBytes(File(), lines);
  EXPECT_EQ(OutcomeInChild([&] {
              GaugeTable table = test::ExampleTable();
              long pages = 0;
              std::ifstream("/proc/self/statm") >> pages;
              const rlim_t room = static_cast<rlim_t>(pages) * 4096 + (rlim_t{16} << 20);
              const rlimit limit{room, room};
              ::setrlimit(RLIMIT_AS, &limit);
              try {
                LoadGaugeTable(dir_, table);
              } catch (...) {
                if (!(table == test::ExampleTable())) throw std::runtime_error("table changed");
                throw;
              }
            }),
            test::kOpenError);
#endif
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
    WriteBytes(File(), kOldBytes);
    GaugeTable table = test::ExampleTable();
    {
      const test::LockHolder holder(File(), c.operation);
      EXPECT_EQ(Outcome([&] { SaveGaugeTable(dir_, test::ExampleTable()); }), test::kCreateError);
      EXPECT_EQ(Outcome([&] { LoadGaugeTable(dir_, table); }), c.load);
    }
    EXPECT_EQ(ReadBytes(File()), kOldBytes);
    EXPECT_EQ(Entries(dir_), Names{"GaugeData.csv"});
    EXPECT_EQ(table, c.load == "ok" ? test::MakeTable({{"Old", "table"}, {"kept", "as it was"}})
                                    : test::ExampleTable());
    // Once the other process is gone, saving works again.
    SaveGaugeTable(dir_, test::ExampleTable());
    EXPECT_EQ(ReadBytes(File()), FormatGaugeTable(test::ExampleTable()));
  }
}

// Where the directory takes no new file but GaugeData.csv itself is writable, the file is
// rewritten where it stands; a write that cannot complete there still changes nothing.
TEST_F(GaugeFileTest, DirectoryWithoutRoomForNewFiles) {
  WriteBytes(File(), kOldBytes);
  struct stat before {};
  ::stat(File().c_str(), &before);
  if (!test::RefuseNewFiles(dir_)) GTEST_SKIP() << "this file system cannot refuse new files";

  EXPECT_EQ(OutcomeInChild([&] {
              LimitFileSize(kOldBytes.size() + 10);
              SaveGaugeTable(dir_, test::ExampleTable());
            }),
            test::kWriteError);
  EXPECT_EQ(ReadBytes(File()), kOldBytes);

  SaveGaugeTable(dir_, test::ExampleTable());
  EXPECT_EQ(ReadBytes(File()), FormatGaugeTable(test::ExampleTable()));
  SaveGaugeTable(dir_, test::MakeTable({{"short"}}));
  EXPECT_EQ(ReadBytes(File()), "short\r\n");
  struct stat after {};
  ::stat(File().c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(Entries(dir_), Names{"GaugeData.csv"});

  // Without a file to rewrite, there is nothing to create the table in.
  test::AcceptNewFiles(dir_);
  fs::remove(File());
  ASSERT_TRUE(test::RefuseNewFiles(dir_));
  EXPECT_EQ(Outcome([&] { SaveGaugeTable(dir_, test::ExampleTable()); }), test::kCreateError);
  EXPECT_EQ(Entries(dir_), Names{});
}

// A reader that opened the file before a save still reads the old bytes, all of them: the
// save put a new file under the name instead of writing into the old one.
TEST_F(GaugeFileTest, SaveNeverWritesIntoTheFileItReplaces) {
  WriteBytes(File(), kOldBytes);
  const int reader = ::open(File().c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  SaveGaugeTable(dir_, test::ExampleTable());
  std::string seen(kOldBytes.size() + 100, '\0');
  const ssize_t n = ::pread(reader, seen.data(), seen.size(), 0);
  ::close(reader);
  seen.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  EXPECT_EQ(seen, kOldBytes);
  EXPECT_EQ(ReadBytes(File()), FormatGaugeTable(test::ExampleTable()));
}

// A process that loads while another saves over and over reads either table whole, or
// meets the lock; never a mixture or a cut-off file.
TEST_F(GaugeFileTest, LoadDuringSavesSeesAWholeFile) {
  GaugeTable big(3, 3000);
  GaugeTable small(2, 1000);
  for (int r = 0; r < big.RowCount(); ++r) big.SetCell(0, r, "big " + std::to_string(r));
  for (int r = 0; r < small.RowCount(); ++r) small.SetCell(1, r, "small " + std::to_string(r));
  SaveGaugeTable(dir_, small);

  const pid_t saver = ::fork();
  if (saver == 0) {
    // A save meets the lock whenever a load is under way; it then simply tries again,
    // for up to 20 seconds.
    int saved = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (saved < 20 && std::chrono::steady_clock::now() < deadline)
      if (Outcome([&] { SaveGaugeTable(dir_, saved % 2 == 0 ? big : small); }) == "ok") ++saved;
    ::_exit(saved > 0 ? 0 : 1);
  }
  int loads = 0;
  int mixed = 0;
  int otherErrors = 0;
  int status = 0;
  while (::waitpid(saver, &status, WNOHANG) == 0) {
    GaugeTable table;
    const std::string outcome = Outcome([&] { LoadGaugeTable(dir_, table); });
    if (outcome == "ok") {
      ++loads;
      if (table != big && table != small) ++mixed;
    } else if (outcome != test::kOpenError) {
      ++otherErrors;
    }
    ::usleep(100);  // as a user between loads, however quick: saves get their turn
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the saver never saved";
  EXPECT_GT(loads, 0);
  EXPECT_EQ(mixed, 0);
  EXPECT_EQ(otherErrors, 0);
  EXPECT_EQ(Entries(dir_), Names{"GaugeData.csv"});
}

}  // namespace
}  // namespace sagitor

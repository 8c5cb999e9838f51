// A saving process killed with SIGKILL at each of its system calls in turn, for every
// kind of save. Whatever the call, the next load gives the complete previous table or
// the complete new one (after finishing the rollback of an interrupted rewrite in
// place, which it tells once), a first save leaves no file or the whole new one, no copy
// of the old table stays, and the next save works.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/gauge_file.h"
#include "tests/faults/save_kinds.h"
#include "tests/support/files.h"
#include "tests/support/store_calls.h"

namespace sagitor::faults {
namespace {

namespace fs = std::filesystem;
using testing::CallScript;
using testing::CountCalls;
using testing::Outcome;
using testing::ReadBytes;

// Saves the new table in a child process that is killed before its call number `at`;
// whether it was.
bool SaveKilledAt(const fs::path& dir, long at) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const CallScript script(at);
    const std::string outcome = Outcome([&] { SaveGaugeTable(dir, NewTable()); });
    ::_exit(outcome == "ok" ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

class KilledSaveTest : public testing::TempDir, public ::testing::WithParamInterface<SaveKind> {};

TEST_P(KilledSaveTest, NextLoadFindsTheOldOrTheNewTableWhole) {
  const SaveKind& kind = GetParam();
  int run = 0;
  const auto fresh = [&] {
    const fs::path dir = dir_ / std::to_string(run++);
    fs::create_directory(dir);
    PrepareSave(kind, dir);
    return dir;
  };
  const fs::path counted = fresh();
  const long calls = CountCalls([&] { SaveGaugeTable(counted, NewTable()); });
  RecordProperty("kill_points", static_cast<int>(calls));

  int oldSeen = 0, newSeen = 0;
  for (long at = 1; at <= calls; ++at) {
    SCOPED_TRACE("killed before call " + std::to_string(at));
    const fs::path dir = fresh();
    ASSERT_TRUE(SaveKilledAt(dir, at));
    GaugeTable loaded(1, 1);
    Recovery recovery = Recovery::kNone;
    const std::string load = Outcome([&] { recovery = LoadGaugeTable(dir, loaded); });
    // A restore gives the old table back, and is told once.
    if (recovery == Recovery::kRestored) {
      EXPECT_EQ(loaded, OldTable());
      GaugeTable again(1, 1);
      EXPECT_EQ(LoadGaugeTable(dir, again), Recovery::kNone);
    }
    if (load == "ok" && loaded == OldTable()) {
      ++oldSeen;
    } else if (load == "ok" && loaded == NewTable()) {
      ++newSeen;
    } else if (!kind.hasOldFile && load == testing::kOpenError) {
      EXPECT_FALSE(GaugeFileExists(dir));
      EXPECT_FALSE(fs::exists(ContentPath(kind, dir)));
      ++oldSeen;
    } else {
      ADD_FAILURE() << "the load gives " << load << " with " << loaded.RowCount() << " rows";
    }
    // What the file holds is the table the load gave (a rollback is complete).
    if (load == "ok") {
      EXPECT_EQ(ReadBytes(ContentPath(kind, dir)), FormatGaugeTable(loaded));
    }
    // A killed save may leave its new file, which a later save removes; never a copy of
    // the old table.
    for (const auto& entry : fs::directory_iterator(ContentPath(kind, dir).parent_path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name.find(".sagitor-") == std::string::npos ||
                  name.find(".sagitor-new.") != std::string::npos)
          << name << " is left";
    }
    if (kind.throughLink) {
      EXPECT_TRUE(fs::is_symlink(dir / kGaugeFileName));
    }
    // No lock outlives its process.
    EXPECT_EQ(Outcome([&] { SaveGaugeTable(dir, OldTable()); }), "ok");
    if (HasFailure()) return;
  }
  // The kills did land before and after the point where the new table takes over.
  EXPECT_GT(oldSeen, 0);
  EXPECT_GT(newSeen, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, KilledSaveTest, ::testing::ValuesIn(kSaveKinds),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace sagitor::faults

// A saving process killed with SIGKILL at a random moment, over and over: whatever the
// moment, GaugeData.csv afterwards holds the complete previous table or the complete new
// one, or, only while a save rewrote the file itself, the complete previous table is in
// the hidden copy beside it; and the next load and save work.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "store/gauge_file.h"
#include "tests/support/files.h"

namespace sagitor::faults {
namespace {

using testing::ReadBytes;
using testing::TempDir;

using Clock = std::chrono::steady_clock;

class KilledSaveTest : public TempDir {};

// A table large enough that a save takes a while, its cells marked with `tag`.
GaugeTable Table(const std::string& tag, int cols, int rows) {
  GaugeTable table(cols, rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      table.SetCell(c, r, tag + " row " + std::to_string(r) + ", col " + std::to_string(c));
  return table;
}

pid_t StartSave(const std::filesystem::path& dir, const GaugeTable& table) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    try {
      SaveGaugeTable(dir, table);
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  return pid;
}

// The saver's hidden files, which a killed save cannot remove; `keep` is the content a
// hidden copy of the old file must hold, when it holds the old file at all.
int RemoveLeftovers(const std::filesystem::path& dir, const std::string& oldBytes, int& oldCopies) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".GaugeData.csv.", 0) != 0) continue;
    if (ReadBytes(entry.path()) == oldBytes) ++oldCopies;
    std::filesystem::remove(entry.path());
    ++n;
  }
  return n;
}

void KillSavesAtRandom(const std::filesystem::path& dir, bool sameFile) {
  const GaugeTable tables[2] = {Table("first", 3, 6000), Table("second", 2, 4000)};
  const std::string bytes[2] = {FormatGaugeTable(tables[0]), FormatGaugeTable(tables[1])};
  const std::filesystem::path file = dir / kGaugeFileName;
  SaveGaugeTable(dir, tables[0]);
  if (sameFile) std::filesystem::create_hard_link(file, dir / "second-link.csv");
  int current = 0;

  // How long an undisturbed save takes here, so the kills spread over all of it.
  std::vector<double> durations;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    const pid_t pid = StartSave(dir, tables[current]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    durations.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(durations.begin(), durations.end());
  const double saveMicroseconds = durations[durations.size() / 2];

  const std::string kind = sameFile ? "same_file_" : "new_file_";
  ::testing::Test::RecordProperty(kind + "save_microseconds", static_cast<int>(saveMicroseconds));
  std::mt19937 random(20240611);
  std::uniform_real_distribution<double> moment(0, 1.3 * saveMicroseconds);
  int oldSeen = 0, newSeen = 0, mixedWithCopy = 0, leftovers = 0;
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    const int next = 1 - current;
    const pid_t pid = StartSave(dir, tables[next]);
    ::usleep(static_cast<useconds_t>(moment(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "round " << round;

    const std::string now = ReadBytes(file);
    int oldCopies = 0;
    leftovers += RemoveLeftovers(dir, bytes[current], oldCopies);
    if (now == bytes[current]) {
      ++oldSeen;
    } else if (now == bytes[next]) {
      ++newSeen;
      current = next;
    } else if (sameFile && oldCopies > 0) {
      // Killed while rewriting: the old table is whole in the hidden copy. Put it back,
      // as a user would.
      ++mixedWithCopy;
      SaveGaugeTable(dir, tables[current]);
    } else {
      FAIL() << "round " << round << ": GaugeData.csv holds " << now.size()
             << " bytes that are neither table, and no hidden copy holds the old one";
    }
    if (sameFile) {
      ASSERT_EQ(ReadBytes(dir / "second-link.csv"), bytes[current]);
    }
  }
  // Both outcomes happened, so the kills did land before and after the replacement.
  EXPECT_GT(oldSeen, 0);
  EXPECT_GT(newSeen, 0);
  ::testing::Test::RecordProperty(kind + "old_table_kept", oldSeen);
  ::testing::Test::RecordProperty(kind + "new_table_complete", newSeen);
  ::testing::Test::RecordProperty(kind + "mixed_with_old_copy", mixedWithCopy);
  ::testing::Test::RecordProperty(kind + "hidden_files_removed", leftovers);

  // No lock outlives its process: loading and saving work at once.
  GaugeTable loaded(1, 1);
  LoadGaugeTable(dir, loaded);
  EXPECT_EQ(loaded, tables[current]);
  SaveGaugeTable(dir, tables[1 - current]);
  EXPECT_EQ(ReadBytes(file), bytes[1 - current]);
}

// Each case kills saves of one kind: the usual new-file save, and the same-file save a
// file with a second hard link gets, which writes into the file itself after flushing a
// hidden copy of the old content. A kill may leave a mixture in the file only while that
// copy holds the old content whole.
TEST_F(KilledSaveTest, FileIsTheOldOrTheNewTableWhole) {
  for (const bool sameFile : {false, true}) {
    SCOPED_TRACE(sameFile ? "same-file save" : "new-file save");
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      std::filesystem::remove(entry.path());
    KillSavesAtRandom(dir_, sameFile);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace sagitor::faults

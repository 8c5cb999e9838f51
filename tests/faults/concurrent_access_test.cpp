// Two saving processes and a loading one, all at once for about two seconds. Every save
// writes a table of its own (its number in every cell, its own size), so a load that
// mixed two saves, or read one cut short, cannot pass for a whole one. Every load must
// give one complete saved table or the sharing error; every save must succeed or meet
// the other process's lock (the create error). This goes beyond the store's own test
// of a loader beside one saver: the savers also compete with each other.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "store/gauge_file.h"
#include "tests/support/files.h"

namespace sagitor::faults {
namespace {

using testing::TempDir;

using Clock = std::chrono::steady_clock;

class ConcurrentAccessTest : public TempDir {};

// Save number `n`: 3 columns, 200 to 2000 rows.
GaugeTable SavedTable(long n) {
  const int rows = 200 + static_cast<int>(n % 7) * 300;
  GaugeTable table(3, rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 3; ++c)
      table.SetCell(
          c, r, "save " + std::to_string(n) + " r" + std::to_string(r) + "c" + std::to_string(c));
  return table;
}

// The save a table claims to be, from its first cell; -1 when it is none.
long SaveNumber(const GaugeTable& table) {
  long n = -1;
  if (std::sscanf(std::string(table.Cell(0, 0)).c_str(), "save %ld r0c0", &n) != 1) return -1;
  return n;
}

struct Counts {
  long done = 0;
  long locked = 0;
  long other = 0;
};

// Saves tables numbered first, first + 1, ... until the deadline; the counts go back
// through a pipe.
pid_t StartSaver(const std::filesystem::path& dir, long first, Clock::time_point deadline,
                 int& readEnd) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    Counts counts;
    for (long n = first; Clock::now() < deadline; ++n) {
      try {
        SaveGaugeTable(dir, SavedTable(n));
        ++counts.done;
      } catch (const EFCreateError&) {
        ++counts.locked;
      } catch (...) {
        ++counts.other;
      }
    }
    const bool written = ::write(fds[1], &counts, sizeof counts) == sizeof counts;
    ::_exit(written ? 0 : 1);
  }
  ::close(fds[1]);
  readEnd = fds[0];
  return pid;
}

Counts Collect(pid_t pid, int readEnd) {
  Counts counts;
  if (::read(readEnd, &counts, sizeof counts) != sizeof counts) counts = Counts{0, 0, 1};
  ::close(readEnd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++counts.other;
  return counts;
}

TEST_F(ConcurrentAccessTest, EveryLoadSeesOneWholeSave) {
  SaveGaugeTable(dir_, SavedTable(0));
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  int pipes[2];
  const pid_t savers[2] = {StartSaver(dir_, 1, deadline, pipes[0]),
                           StartSaver(dir_, 1000000, deadline, pipes[1])};
  ASSERT_GT(savers[0], 0);
  ASSERT_GT(savers[1], 0);

  long whole = 0, refused = 0, torn = 0, otherErrors = 0;
  std::string firstTorn;
  while (Clock::now() < deadline) {
    GaugeTable table(1, 1);
    try {
      LoadGaugeTable(dir_, table);
    } catch (const EFOpenError&) {
      ++refused;
      continue;
    } catch (const std::exception&) {
      ++otherErrors;
      continue;
    }
    const long n = SaveNumber(table);
    if (n >= 0 && table == SavedTable(n)) {
      ++whole;
    } else {
      if (torn++ == 0) firstTorn = table.Cell(0, 0);
    }
  }
  const Counts a = Collect(savers[0], pipes[0]);
  const Counts b = Collect(savers[1], pipes[1]);

  EXPECT_EQ(torn, 0) << "first torn load starts with " << firstTorn;
  EXPECT_EQ(otherErrors, 0);
  EXPECT_GT(whole, 0);
  EXPECT_EQ(a.other + b.other, 0);
  EXPECT_GT(a.done + b.done, 0);
  RecordProperty("whole_loads", static_cast<int>(whole));
  RecordProperty("refused_loads", static_cast<int>(refused));
  RecordProperty("saves", static_cast<int>(a.done + b.done));
  RecordProperty("refused_saves", static_cast<int>(a.locked + b.locked));

  // The file left behind is one whole save too.
  GaugeTable last(1, 1);
  LoadGaugeTable(dir_, last);
  EXPECT_EQ(last, SavedTable(SaveNumber(last)));
}

}  // namespace
}  // namespace sagitor::faults

/*
 * Backs the store tests' shared helpers. It restores a directory's flags and mode before the
 * per-test teardown removes it. It runs code in a forked child and collects the outcome over a
 * pipe, switches directory attribute flags through ioctl, and builds GaugeTables from rows of
 * texts. RefuseNewFiles and KeepEveryName leave a directory whose entries cannot be removed as it
 * stands, which is why TearDown calls AcceptNewFiles first.
 */
#include "tests/store/store_test_support.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace sagitor::test {

namespace fs = std::filesystem;

// Flags and mode are restored first, because an immutable or append-only directory keeps its
// entries and the removal that follows would fail.
void InTempDir::TearDown() {
  AcceptNewFiles(dir_);
  testing::TempDir::TearDown();
}

void ClearDir(const fs::path& dir) {
  for (const std::string& name : Entries(dir)) fs::remove_all(dir / name);
}

// The child sends its outcome through the pipe and leaves by _exit, so no exit handlers or test
// teardown run in it. The parent reads until end of file, which arrives only once every write end
// is closed; that is why it closes its own copy first. A signal, a nonzero exit or a short write
// yields "child failed: " plus whatever arrived.
std::string OutcomeInChild(const std::function<void()>& run) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    const std::string outcome = Outcome(run);
    const ssize_t written = ::write(pipeFds[1], outcome.data(), outcome.size());
    ::_exit(written == static_cast<ssize_t>(outcome.size()) ? 0 : 1);
  }
  ::close(pipeFds[1]);
  std::string outcome;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
    outcome.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: " + outcome;
  return outcome;
}

namespace {

// O_EXCL makes an existing entry named probe count as a failure; a probe that was created is
// removed again.
bool CanCreateFile(const fs::path& dir) {
  const fs::path probe = dir / "probe";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

// Sets or clears an attribute flag of the directory (FS_*_FL).
bool SetFlag(const fs::path& dir, int flag, bool on) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  // SETFLAGS is called only when the bit differs, so asking for the state already set succeeds
  // without the privilege a change needs.
  if (done && ((flags & flag) != 0) != on) {
    flags = on ? (flags | flag) : (flags & ~flag);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

}  // namespace

bool KeepEveryName(const fs::path& dir) { return SetFlag(dir, FS_APPEND_FL, true); }

// Permission bits are tried first. If a file can still be made, as it can for root, the mode is
// put back and the immutable attribute is tried, then checked with another probe.
bool RefuseNewFiles(const fs::path& dir) {
  ::chmod(dir.c_str(), 0555);
  if (!CanCreateFile(dir)) return true;
  ::chmod(dir.c_str(), 0755);
  return SetFlag(dir, FS_IMMUTABLE_FL, true) && !CanCreateFile(dir);
}

// The immutable flag is cleared before chmod, which it would otherwise refuse; failures are
// ignored, so this also works on a directory that was never changed.
void AcceptNewFiles(const fs::path& dir) {
  SetFlag(dir, FS_IMMUTABLE_FL, false);
  SetFlag(dir, FS_APPEND_FL, false);
  ::chmod(dir.c_str(), 0755);
}

GaugeTable MakeTable(const std::vector<std::vector<std::string>>& rows) {
  // Starting at 1 keeps a table built from no rows, or from empty rows, at one column; shorter
  // rows leave their last cells empty.
  std::size_t cols = 1;
  for (const auto& row : rows) cols = std::max(cols, row.size());
  GaugeTable table(static_cast<int>(cols), static_cast<int>(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      table.SetCell(static_cast<int>(c), static_cast<int>(r), rows[r][c]);
  return table;
}

GaugeTable ExampleTable() {
  // The same 3 by 11 size as a new panel; rows 4 to 10 stay empty.
  GaugeTable table(3, 11);
  const std::vector<std::vector<std::string>> rows = {{"Gauge name", "Ball diam", "Probe spacing"},
                                                      {"Small", "3", "25.4"},
                                                      {"Big, old", "6.35", "50"},
                                                      {"My \"best\"", "4", "30"}};
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < 3; ++c)
      table.SetCell(static_cast<int>(c), static_cast<int>(r), rows[r][c]);
  return table;
}

}  // namespace sagitor::test

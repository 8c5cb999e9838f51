/*
 * Gives the tests their files and locks. Fixtures create a unique directory with mkdtemp and
 * remove it after the test, and one of them also moves into it and back. Other helpers read and
 * write whole files and list a directory's names in sorted order. LockHolder forks a child that
 * takes the lock, reports over one pipe and then waits on a second pipe, so a lock once taken is
 * held until the destructor returns.
 */
#include "tests/support/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace sagitor::testing {

namespace fs = std::filesystem;

namespace {

// mkdtemp fills in the XXXXXX of the buffer in place; an empty path signals failure, which SetUp
// turns into a failed assertion.
fs::path MakeTempDir() {
  std::string pattern = (fs::temp_directory_path() / "sagitor-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace

void TempDir::SetUp() {
  dir_ = MakeTempDir();
  ASSERT_FALSE(dir_.empty());
}

void TempDir::TearDown() {
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

void InTempDir::SetUp() {
  previous_ = fs::current_path();
  dir_ = MakeTempDir();
  ASSERT_FALSE(dir_.empty());
  fs::current_path(dir_);
}

// The old working directory is restored before removal, so the process never stays in a deleted
// directory.
void InTempDir::TearDown() {
  fs::current_path(previous_);
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

// A file that cannot be opened reads as an empty string.
std::string ReadBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteBytes(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The ready pipe carries one byte, '1' or '0', from child to parent. The release pipe stays open
// in the parent, and the child's read on it returns only at end of file, when the destructor
// closes it. An exclusive record lock needs a descriptor open for writing. The zeroed flock
// struct, with length 0, covers the whole file, and F_SETLK fails at once instead of waiting.
LockHolder::LockHolder(const std::string& name, int operation, LockKind kind) {
  int ready[2];
  int release[2];
  if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    const bool exclusive = operation == LOCK_EX;
    const int fd = ::open(name.c_str(), kind == LockKind::kRecord && exclusive ? O_RDWR : O_RDONLY);
    struct flock record {};
    record.l_type = exclusive ? F_WRLCK : F_RDLCK;
    record.l_whence = SEEK_SET;
    const bool locked = kind == LockKind::kRecord ? ::fcntl(fd, F_SETLK, &record) == 0
                                                  : ::flock(fd, operation) == 0;
    const char ok = fd >= 0 && locked ? '1' : '0';
    if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
    char byte;
    while (::read(release[0], &byte, 1) > 0) {
    }
    ::_exit(0);  // the lock goes with the process
  }
  ::close(ready[1]);
  ::close(release[0]);
  release_ = release[1];
  char ok = '0';
  const ssize_t n = ::read(ready[0], &ok, 1);
  ::close(ready[0]);
  EXPECT_TRUE(n == 1 && ok == '1') << "the other process could not lock " << name;
}

// Closing the release pipe lets the child exit and drop its lock; waitpid makes sure that has
// happened before the destructor returns.
LockHolder::~LockHolder() {
  if (release_ >= 0) ::close(release_);
  if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

}  // namespace sagitor::testing

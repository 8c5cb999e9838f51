// What the store, fault and window tests share about files: a fresh temporary directory
// per test (the window's tests work in it), whole-file reads and writes, and another
// process holding a lock.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace sagitor::testing {

// A test with a directory of its own, removed afterwards; the working directory stays.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path dir_;
};

// A test that runs in a working directory of its own, removed afterwards.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path dir_;

 private:
  std::filesystem::path previous_;
};

std::string ReadBytes(const std::string& name);
void WriteBytes(const std::string& name, const std::string& bytes);
// Names in `dir` (the working directory unless told), sorted.
std::vector<std::string> Entries(const std::filesystem::path& dir = ".");

// Another process holding a lock on a file (LOCK_SH or LOCK_EX) until destroyed, as
// another program that has the file open would: a flock, or a POSIX record lock (fcntl)
// of the same kind over the whole file.
enum class LockKind { kFlock, kRecord };
class LockHolder {
 public:
  LockHolder(const std::string& name, int operation, LockKind kind = LockKind::kFlock);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  int pid_ = -1;
  int release_ = -1;
};

}  // namespace sagitor::testing

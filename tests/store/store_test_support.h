// What the store tests share: a fresh temporary working directory per test, whole-file
// reads and writes, and running a piece of code in a child process.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/gauge_table.h"

namespace sagitor::test {

// Every store test runs in a working directory of its own, removed afterwards.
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
// Names in the working directory, sorted.
std::vector<std::string> Entries();

// "ok", or the error kind and its message, e.g. "EWriteError: Stream write error".
std::string Outcome(const std::function<void()>& run);
// Outcome of `run` in a forked child, so that limits and signal settings stay there.
std::string OutcomeInChild(const std::function<void()>& run);

// Makes the working directory refuse new entries while its files stay writable: by its
// permission bits, or for root, who ignores those, by the immutable attribute. False
// where neither works; AcceptNewFiles undoes it.
bool RefuseNewFiles();
void AcceptNewFiles(const std::filesystem::path& dir);

// Another process holding a flock on a file (LOCK_SH or LOCK_EX) until destroyed.
class LockHolder {
 public:
  LockHolder(const std::string& name, int operation);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  int pid_ = -1;
  int release_ = -1;
};

// A table from rows of texts; the column count is that of the widest row.
GaugeTable MakeTable(const std::vector<std::vector<std::string>>& rows);

// The panel's header texts, three gauges (one name with a comma, one with quotes) and
// seven empty rows: 124 bytes on disk.
GaugeTable ExampleTable();

// Removes everything in the working directory.
void ClearWorkDir();

inline const std::string kCreateError = "EFCreateError: Unable to create file \"GaugeData.csv\"";
inline const std::string kOpenError = "EFOpenError: Unable to open file \"GaugeData.csv\"";
inline const std::string kWriteError = "EWriteError: Stream write error";

}  // namespace sagitor::test

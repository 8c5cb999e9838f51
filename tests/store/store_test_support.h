// What the store tests share: a fresh temporary directory per test, whole-file reads and
// writes, and running a piece of code in a child process.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/gauge_table.h"
#include "tests/support/files.h"
#include "tests/support/store_calls.h"

namespace sagitor::test {

using testing::Entries;
using testing::kCreateError;
using testing::kOpenError;
using testing::kWriteError;
using testing::LockHolder;
using testing::Outcome;
using testing::ReadBytes;
using testing::WriteBytes;

// Every store test has a directory of its own, removed afterwards, even when the test
// made it refuse new files. The working directory stays where it is.
class InTempDir : public testing::TempDir {
 protected:
  void TearDown() override;
  // A name in the test's directory.
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
};

// Outcome of `run` in a forked child, so that limits and signal settings stay there.
std::string OutcomeInChild(const std::function<void()>& run);

// Makes `dir` refuse new entries while its files stay writable: by its permission bits,
// or for root, who ignores those, by the immutable attribute. False where neither works;
// AcceptNewFiles undoes it, and KeepEveryName too.
bool RefuseNewFiles(const std::filesystem::path& dir);
void AcceptNewFiles(const std::filesystem::path& dir);

// Makes `dir` append-only: new entries are made, none is ever removed or renamed away.
// Needs root (CAP_LINUX_IMMUTABLE); false where it cannot be done.
bool KeepEveryName(const std::filesystem::path& dir);

// A table from rows of texts; the column count is that of the widest row.
GaugeTable MakeTable(const std::vector<std::vector<std::string>>& rows);

// The panel's header texts, three gauges (one name with a comma, one with quotes) and
// seven empty rows: 124 bytes on disk.
GaugeTable ExampleTable();

// Removes everything in `dir`.
void ClearDir(const std::filesystem::path& dir);

}  // namespace sagitor::test

// Every system call of a save or a load failing in turn, with each of a few errors. The
// outcome must tell the truth: an error means the old table is whole in the file and no
// hidden file is left behind; success, or the flush error, means the new table is in the
// file; and the next load has nothing to restore. A load either reads the whole table or
// fails with the open error and leaves the table as it was.
#include <gtest/gtest.h>

#include <cerrno>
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

constexpr const char* kNoFile = "(no file)";

std::string ContentOf(const fs::path& path) {
  return fs::exists(path) ? ReadBytes(path) : std::string(kNoFile);
}

// The program's hidden files in the directories of a save.
std::vector<std::string> HiddenFiles(const fs::path& dir) {
  std::vector<std::string> hidden;
  for (const fs::path& d : {dir, dir / "shared"}) {
    if (!fs::is_directory(d)) continue;
    for (const auto& entry : fs::directory_iterator(d)) {
      const std::string name = entry.path().filename().string();
      if (name.find(".sagitor-") != std::string::npos) hidden.push_back(name);
    }
  }
  return hidden;
}

const char* ErrorName(int error) {
  switch (error) {
    case EIO:
      return "EIO";
    case ENOSPC:
      return "ENOSPC";
    case EACCES:
      return "EACCES";
    default:
      return "another error";
  }
}

class FailedCallsTest : public testing::TempDir, public ::testing::WithParamInterface<SaveKind> {};

TEST_P(FailedCallsTest, SaveTellsTheTruth) {
  const SaveKind& kind = GetParam();
  const std::string oldBytes = kind.hasOldFile ? FormatGaugeTable(OldTable()) : kNoFile;
  const std::string newBytes = FormatGaugeTable(NewTable());
  int run = 0;
  const auto fresh = [&] {
    const fs::path dir = dir_ / std::to_string(run++);
    fs::create_directory(dir);
    PrepareSave(kind, dir);
    return dir;
  };
  const fs::path counted = fresh();
  const long calls = CountCalls([&] { SaveGaugeTable(counted, NewTable()); });
  ASSERT_EQ(ContentOf(ContentPath(kind, counted)), newBytes);
  RecordProperty("calls", static_cast<int>(calls));

  std::vector<std::string> wrong;
  for (const int error : {EIO, ENOSPC, EACCES}) {
    for (long at = 1; at <= calls; ++at) {
      const fs::path dir = fresh();
      std::string outcome;
      std::string where;
      {
        CallScript script(at, error);
        outcome = Outcome([&] { SaveGaugeTable(dir, NewTable()); });
        where = "call " + std::to_string(at) + " (" + posix::CallName(script.Hit()) + " " +
                script.HitName() + ") failing with " + ErrorName(error) + ": ";
        if (script.Hit() == posix::Call::kUnlink) where += "unlink ";
      }
      const bool saved = outcome == "ok" || outcome == testing::kFlushError;
      const bool refused = outcome == testing::kCreateError || outcome == testing::kWriteError;
      if (!saved && !refused) wrong.push_back(where + outcome);
      // One failure leaves the save able to put the old table back at once; the next
      // load has nothing to finish.
      const std::string& expected = saved ? newBytes : oldBytes;
      std::string content;
      const auto holds = [&](const char* when) {
        content = ContentOf(ContentPath(kind, dir));
        if (content != expected)
          wrong.push_back(where + outcome + ", " + when + " the file holds " +
                          (content == kNoFile    ? "nothing"
                           : content == oldBytes ? "the old table"
                           : content == newBytes
                               ? "the new table"
                               : std::to_string(content.size()) + " bytes of neither table"));
      };
      holds("then");
      GaugeTable loaded(1, 1);
      Recovery recovery = Recovery::kNone;
      const std::string load = Outcome([&] { recovery = LoadGaugeTable(dir, loaded); });
      holds("after the next load");
      if (recovery != Recovery::kNone) wrong.push_back(where + "the next load restores");
      if (load != (expected == kNoFile ? testing::kOpenError : "ok") ||
          (load == "ok" && loaded != (saved ? NewTable() : OldTable())))
        wrong.push_back(where + outcome + ", then the load gives " + load);
      const std::vector<std::string> hidden = HiddenFiles(dir);
      // Only a failed removal may leave a new file behind, for a later save to remove.
      const bool failedRemoval = where.ends_with("unlink ");
      if (hidden.size() > (failedRemoval ? 1u : 0u) ||
          (hidden.size() == 1 && hidden[0].find("sagitor-new.") == std::string::npos))
        wrong.push_back(where + outcome + ", then " + hidden.front() + " is left");
      if (kind.throughLink && !fs::is_symlink(dir / kGaugeFileName))
        wrong.push_back(where + "the link is gone");
      if (kind.secondLink && ReadBytes(dir / "second-link.csv") != content)
        wrong.push_back(where + "the second link holds another table");
    }
  }
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong outcomes, the first: " << wrong.front();
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailedCallsTest, ::testing::ValuesIn(kSaveKinds),
                         [](const auto& test) { return std::string(test.param.name); });

class FailedLoadTest : public testing::TempDir {};

// A load of a file read in several pieces, each call failing in turn.
TEST_F(FailedLoadTest, ReadsAllOrFailsWithTheOpenError) {
  // Over 1 MiB: the load reads it in two pieces.
  GaugeTable big = TaggedTable("big", 20000);
  SaveGaugeTable(dir_, big);
  const GaugeTable before = NewTable();
  const long calls = CountCalls([&] {
    GaugeTable table;
    LoadGaugeTable(dir_, table);
  });
  std::vector<std::string> wrong;
  for (const int error : {EIO, EACCES}) {
    for (long at = 1; at <= calls; ++at) {
      GaugeTable table = before;
      std::string outcome;
      std::string where;
      {
        CallScript script(at, error);
        outcome = Outcome([&] { LoadGaugeTable(dir_, table); });
        where = "call " + std::to_string(at) + " (" + posix::CallName(script.Hit()) +
                ") failing with " + ErrorName(error) + ": ";
      }
      if (outcome == "ok" ? table != big : outcome != testing::kOpenError || table != before)
        wrong.push_back(where + outcome + " with " + std::to_string(table.RowCount()) + " rows");
    }
  }
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong outcomes, the first: " << wrong.front();
}

}  // namespace
}  // namespace sagitor::faults

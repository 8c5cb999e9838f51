// A power cut at any moment of a save, without root and without a special kernel: one
// save of each kind, and the load that puts the old table back after an interrupted
// rewrite in place, are recorded through the store's system calls, and every state of
// the disk that a power cut could leave is built from the record and loaded.
//
// The model of the disk is a conservative one. After each call that changes anything,
// the record holds the names in the save's directories and the bytes of every file. A
// cut leaves:
// - in each directory, the names as they stood after its last flush (fsync of the
//   directory, or syncfs) or as they stood after any later call up to the cut: the
//   directory's changes since its flush survive up to some point, in order;
// - in each file, the bytes as of its last fsync, each block of 4096 bytes of them
//   replaced or not by that block of any later version up to the cut, and the size of
//   any of those versions (bytes past a version's end read as zeros).
// Every directory choice is taken; for the bytes, each file takes its flushed or its
// latest bytes, every version in full, each single block changed either way, and a
// few mixtures drawn from a seeded generator, one file at a time. Each distinct state is
// built from the very files of the save (same inodes) and loaded. The load must give the
// old table or the new one whole (after finishing a rollback), leave the file holding
// what it gave and no copy of the old table behind; before a first save there is no
// file at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "store/gauge_file.h"
#include "store/posix.h"
#include "tests/faults/save_kinds.h"
#include "tests/support/files.h"
#include "tests/support/store_calls.h"

namespace sagitor::faults {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using testing::ReadBytes;

constexpr std::size_t kBlock = 4096;

// One name in a directory: a file (by inode) or a link.
struct Name {
  ino_t ino = 0;
  std::string linkTarget;  // non-empty for a link
  bool operator<(const Name& o) const {
    return std::tie(ino, linkTarget) < std::tie(o.ino, o.linkTarget);
  }
  bool operator==(const Name&) const = default;
};
using Names = std::map<std::string, Name>;

// The disk as the save left it after one call.
struct Step {
  std::string call;                    // the call that led here
  std::vector<Names> names;            // per watched directory
  std::map<ino_t, std::string> bytes;  // per file
};

// Records the steps of a save in the watched directories, and the step after which each
// directory and each file was last flushed. Every file keeps a name in `stash`, taken
// just before the save would remove its last name, or after the save, so that states
// can be built from the very files (a copy of the old table names its file by inode).
class Recorder : public posix::CallObserver {
 public:
  Recorder(std::vector<fs::path> dirs, fs::path stash, bool listingRefused)
      : dirs_(std::move(dirs)), stash_(std::move(stash)), listingRefused_(listingRefused) {
    for (const fs::path& d : dirs_) {
      struct stat st {};
      ::stat(d.c_str(), &st);
      dirInodes_.push_back(st.st_ino);
    }
    steps_.push_back(Snapshot("start"));
    dirFlushed_.assign(dirs_.size(), 0);
    for (const auto& [ino, bytes] : steps_[0].bytes) fileFlushed_[ino] = 0;
    previous_ = posix::SetCallObserver(this);
  }
  ~Recorder() override { posix::SetCallObserver(previous_); }

  int Before(const posix::CallInfo& call) override {
    // A directory the saver may write but not list opens only as a path.
    if (listingRefused_ && call.call == posix::Call::kOpen && (call.flags & O_DIRECTORY) != 0 &&
        (call.flags & O_PATH) == 0)
      return EACCES;
    if (call.call == posix::Call::kFlush || call.call == posix::Call::kFlushFileSystem)
      ::fstat(call.fd, &flushed_);
    if (call.call == posix::Call::kUnlink) Stash(call.fd, call.name);
    if (call.call == posix::Call::kRename) Stash(call.fd2, call.name2);
    return 0;
  }

  // Gives every file still named in the watched directories its name in the stash.
  void StashTheRest() {
    for (const fs::path& d : dirs_)
      for (const auto& entry : fs::directory_iterator(d)) Stash(AT_FDCWD, entry.path().c_str());
  }

  void After(const posix::CallInfo& call, long result) override {
    using posix::Call;
    const Call c = call.call;
    const bool changes = c == Call::kWrite || c == Call::kTruncate || c == Call::kAllocate ||
                         c == Call::kRename || c == Call::kLink || c == Call::kUnlink ||
                         (c == Call::kOpen && (call.flags & O_CREAT) != 0);
    if (changes) {
      steps_.push_back(Snapshot(std::string(posix::CallName(c)) + " " +
                                (call.name != nullptr ? call.name : "")));
      // A file newly named in a watched directory starts out with nothing on disk.
      for (const auto& [ino, bytes] : steps_.back().bytes) fileFlushed_.try_emplace(ino, -1);
      return;
    }
    if (result != 0 || (c != Call::kFlush && c != Call::kFlushFileSystem)) return;
    // A flush is a step of its own: a cut may come just before it or just after it.
    Step same = steps_.back();
    same.call = posix::CallName(c);
    steps_.push_back(std::move(same));
    const int at = static_cast<int>(steps_.size()) - 1;
    if (c == Call::kFlushFileSystem) {
      std::fill(dirFlushed_.begin(), dirFlushed_.end(), at);
      for (auto& [ino, step] : fileFlushed_) step = at;
    } else if (c == Call::kFlush) {
      if (S_ISDIR(flushed_.st_mode)) {
        for (std::size_t d = 0; d < dirs_.size(); ++d)
          if (dirInodes_[d] == flushed_.st_ino) dirFlushed_[d] = at;
      } else {
        fileFlushed_[flushed_.st_ino] = at;
      }
    }
    flushes_.push_back({at, dirFlushed_, fileFlushed_});
  }

  // The steps, and for the cut after step `cut` the last flush of each directory and of
  // each file (-1: a file never flushed).
  const std::vector<Step>& Steps() const { return steps_; }
  std::vector<int> DirFlushedAt(int cut) const {
    std::vector<int> at(dirs_.size(), 0);
    for (const Flush& f : flushes_)
      if (f.step <= cut) at = f.dirs;
    return at;
  }
  int FileFlushedAt(int cut, ino_t ino) const {
    int at = -1;
    if (const auto start = initialFiles_.find(ino); start != initialFiles_.end()) at = 0;
    for (const Flush& f : flushes_)
      if (f.step <= cut)
        if (const auto it = f.files.find(ino); it != f.files.end()) at = it->second;
    return at;
  }

 private:
  struct Flush {
    int step;
    std::vector<int> dirs;
    std::map<ino_t, int> files;
  };

  void Stash(int dir, const char* name) {
    struct stat st {};
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
    const fs::path to = stash_ / std::to_string(st.st_ino);
    if (!fs::exists(to)) ::linkat(dir, name, AT_FDCWD, to.c_str(), 0);
  }

  Step Snapshot(const std::string& call) {
    Step step;
    step.call = call;
    for (const fs::path& d : dirs_) {
      Names names;
      for (const auto& entry : fs::directory_iterator(d)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        Name name;
        if (S_ISLNK(st.st_mode)) {
          name.linkTarget = fs::read_symlink(entry.path()).string();
        } else {
          name.ino = st.st_ino;
          step.bytes[st.st_ino] = ReadBytes(entry.path());
          if (steps_.empty()) initialFiles_.insert(st.st_ino);
        }
        names[entry.path().filename().string()] = name;
      }
      step.names.push_back(std::move(names));
    }
    return step;
  }

  std::vector<fs::path> dirs_;
  fs::path stash_;
  std::vector<ino_t> dirInodes_;
  bool listingRefused_;
  std::vector<Step> steps_;
  std::set<ino_t> initialFiles_;
  std::vector<int> dirFlushed_;
  std::map<ino_t, int> fileFlushed_;
  std::vector<Flush> flushes_;
  struct stat flushed_ {};
  posix::CallObserver* previous_ = nullptr;
};

// The bytes a file may hold after a cut, from its versions: [0] as flushed, then each
// later one up to the cut.
std::vector<std::string> PossibleBytes(const std::vector<std::string>& versions,
                                       std::mt19937& random) {
  std::vector<std::string> out(versions.begin(), versions.end());
  if (versions.size() < 2) return out;
  const auto mix = [&](const std::function<std::size_t(std::size_t block)>& pick,
                       std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t b = 0; b * kBlock < size; ++b) {
      const std::string& from = versions[pick(b)];
      for (std::size_t i = b * kBlock; i < std::min(size, (b + 1) * kBlock) && i < from.size(); ++i)
        bytes[i] = from[i];
    }
    out.push_back(std::move(bytes));
  };
  const std::size_t last = versions.size() - 1;
  std::size_t blocks = 0;
  for (const std::string& v : versions) blocks = std::max(blocks, (v.size() + kBlock - 1) / kBlock);
  for (std::size_t b = 0; b < blocks; ++b) {
    for (const std::size_t size : {versions[0].size(), versions[last].size()}) {
      mix([&](std::size_t block) { return block == b ? 0 : last; }, size);
      mix([&](std::size_t block) { return block == b ? last : 0; }, size);
    }
  }
  std::uniform_int_distribution<std::size_t> version(0, last);
  for (int i = 0; i < 6; ++i) {
    const std::size_t size = versions[version(random)].size();
    mix([&](std::size_t) { return version(random); }, size);
  }
  return out;
}

// A state of the disk: per directory its names, per file its bytes.
struct State {
  std::vector<Names> names;
  std::map<ino_t, std::string> bytes;
  bool operator<(const State& o) const {
    return std::tie(names, bytes) < std::tie(o.names, o.bytes);
  }
};

// Every state a cut after step `cut` may leave, as the model above says.
void AddStates(const Recorder& record, int cut, std::mt19937& random, std::set<State>& states) {
  const std::vector<Step>& steps = record.Steps();
  const std::vector<int> dirFlushed = record.DirFlushedAt(cut);
  // Every choice of names: for each directory, one step from its flush to the cut.
  std::vector<std::vector<Names>> choices = {{}};
  for (std::size_t d = 0; d < dirFlushed.size(); ++d) {
    std::vector<std::vector<Names>> next;
    for (const auto& chosen : choices)
      for (int s = dirFlushed[d]; s <= cut; ++s) {
        auto more = chosen;
        more.push_back(steps[static_cast<std::size_t>(s)].names[d]);
        next.push_back(std::move(more));
      }
    choices = std::move(next);
  }
  for (const auto& names : choices) {
    // The versions of each named file since its flush.
    std::map<ino_t, std::vector<std::string>> versions;
    for (const Names& dir : names)
      for (const auto& [n, name] : dir) {
        if (!name.linkTarget.empty() || versions.count(name.ino) != 0) continue;
        const int flushed = record.FileFlushedAt(cut, name.ino);
        std::vector<std::string>& v = versions[name.ino];
        v.push_back(flushed < 0 ? std::string()
                                : steps[static_cast<std::size_t>(flushed)].bytes.at(name.ino));
        for (int s = std::max(flushed, 0) + 1; s <= cut; ++s) {
          const auto it = steps[static_cast<std::size_t>(s)].bytes.find(name.ino);
          if (it != steps[static_cast<std::size_t>(s)].bytes.end() && it->second != v.back())
            v.push_back(it->second);
        }
      }
    // All files flushed, or all at their latest; then one file at a time through its
    // other possible bytes while the rest stay as flushed or as latest.
    for (const bool latest : {false, true}) {
      State base{names, {}};
      for (const auto& [ino, v] : versions) base.bytes[ino] = latest ? v.back() : v.front();
      states.insert(base);
      for (const auto& [ino, v] : versions)
        for (const std::string& bytes : PossibleBytes(v, random)) {
          State one = base;
          one.bytes[ino] = bytes;
          states.insert(std::move(one));
        }
    }
  }
}

// Puts the state into the watched directories, from the very files in the stash.
void Build(const State& state, const std::vector<fs::path>& dirs, const fs::path& stash) {
  for (std::size_t d = 0; d < dirs.size(); ++d) {
    for (const auto& entry : fs::directory_iterator(dirs[d]))
      if (entry.is_symlink() || !entry.is_directory()) fs::remove(entry.path());
    for (const auto& [n, name] : state.names[d]) {
      const fs::path path = dirs[d] / n;
      if (!name.linkTarget.empty())
        fs::create_symlink(name.linkTarget, path);
      else
        fs::create_hard_link(stash / std::to_string(name.ino), path);
    }
  }
  for (const auto& [ino, bytes] : state.bytes)
    testing::WriteBytes(stash / std::to_string(ino), bytes);
}

// What is recorded: a save of a kind, or the load that puts the old table back after a
// rewrite in place was killed half way (its restore must be as safe as the save).
struct CrashCase {
  SaveKind kind;
  bool listingRefused;
  bool restore;
  const char* name;
};

const CrashCase kCrashCases[] = {
    {kSaveKinds[0], false, false, "NewFileSave"},
    {kSaveKinds[1], false, false, "FirstSave"},
    {kSaveKinds[2], false, false, "FirstSaveThroughALink"},
    {kSaveKinds[3], false, false, "RewriteInPlace"},
    {kSaveKinds[3], true, false, "RewriteInPlaceInADirectoryThatCannotBeListed"},
    {kSaveKinds[3], false, true, "RestoreAfterAnInterruptedRewrite"},
};

// Leaves the file as a rewrite in place killed half way leaves it: the copy of the old
// table complete beside it, the file a mixture of the new table and the old one's end.
void KillARewriteHalfWay(const fs::path& dir) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const testing::FailFirst kill(
        [](const posix::CallInfo& c) { return c.call == posix::Call::kTruncate; }, 0);
    std::ignore = Outcome([&] { SaveGaugeTable(dir, NewTable()); });
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
}

void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }

class CrashStateTest : public testing::TempDir, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(CrashStateTest, EveryStateLoadsAsTheOldOrTheNewTable) {
  const CrashCase& c = GetParam();
  const fs::path saved = dir_ / "saved";
  const fs::path stash = dir_ / "stash";
  fs::create_directory(saved);
  fs::create_directory(stash);
  PrepareSave(c.kind, saved);
  std::vector<fs::path> dirs = {saved};
  if (c.kind.throughLink) dirs.push_back(saved / "shared");
  std::mt19937 random(20240611);
  std::set<State> states;
  std::vector<std::string> calls;
  {
    if (c.restore) KillARewriteHalfWay(saved);
    if (HasFatalFailure()) return;
    Recorder record(dirs, stash, c.listingRefused);
    GaugeTable table(1, 1);
    ASSERT_EQ(Outcome([&] {
                if (c.restore)
                  LoadGaugeTable(saved, table);
                else
                  SaveGaugeTable(saved, NewTable());
              }),
              "ok");
    record.StashTheRest();
    for (int cut = 0; cut < static_cast<int>(record.Steps().size()); ++cut)
      AddStates(record, cut, random, states);
    for (const Step& step : record.Steps()) calls.push_back(step.call);
  }

  int bad = 0;
  std::string firstBad;
  const fs::path content = ContentPath(c.kind, saved);
  for (const State& state : states) {
    Build(state, dirs, stash);
    GaugeTable loaded(1, 1);
    const std::string load = Outcome([&] { LoadGaugeTable(saved, loaded); });
    std::string wrong;
    if (load == "ok") {
      if (loaded != OldTable() && loaded != NewTable())
        wrong = "the load gives a table of " + std::to_string(loaded.RowCount()) + " rows";
      else if (ReadBytes(content) != FormatGaugeTable(loaded))
        wrong = "the file does not hold the table the load gave";
    } else if (c.kind.hasOldFile || load != testing::kOpenError || fs::exists(content) ||
               GaugeFileExists(saved)) {
      wrong = "the load gives " + load;
    }
    for (const fs::path& d : dirs)
      for (const auto& entry : fs::directory_iterator(d))
        if (entry.path().filename().string().find(".sagitor-old") != std::string::npos)
          wrong += "; a copy of the old table is left";
    if (!wrong.empty() && bad++ == 0) {
      firstBad = wrong + "\nthe state:";
      for (std::size_t d = 0; d < state.names.size(); ++d)
        for (const auto& [n, name] : state.names[d])
          firstBad +=
              "\n  " + std::to_string(d) + "/" + n + " " +
              (name.linkTarget.empty() ? std::to_string(state.bytes.at(name.ino).size()) + " bytes"
                                       : "-> " + name.linkTarget);
    }
  }
  RecordProperty("steps", static_cast<int>(calls.size()));
  RecordProperty("states", static_cast<int>(states.size()));
  std::string record;
  for (const std::string& call : calls) record += "\n  " + call;
  EXPECT_EQ(bad, 0) << "of " << states.size() << " states; the first: " << firstBad
                    << "\nthe save's steps:" << record;
}

INSTANTIATE_TEST_SUITE_P(Kinds, CrashStateTest, ::testing::ValuesIn(kCrashCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace sagitor::faults

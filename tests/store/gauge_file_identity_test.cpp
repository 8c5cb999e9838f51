// Saves in places where workshops keep the file: a directory shared by a group, files
// with an ACL or extended attributes, hard links, a link in a sticky directory, hidden
// files of killed saves, and errors that must not turn into a rewrite in place. Other
// users are played by child processes that take their ids; those cases need root and
// show as skipped, with the reason, without it.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/gauge_file.h"
#include "tests/store/store_test_support.h"

namespace sagitor {
namespace {

namespace fs = std::filesystem;
using test::Entries;
using test::OutcomeInChild;
using test::ReadBytes;
using test::WriteBytes;
using Names = std::vector<std::string>;

const std::string kOldBytes = "Old,table\r\nkept,\"as it was\"\r\n";

// Ids nobody on a test machine uses: the users A, B (both in the shared group, B's own
// group being another one) and C (in neither).
constexpr uid_t kUserA = 64101, kUserB = 64102, kUserC = 64103;
constexpr gid_t kShared = 64100, kGroupA = 64111, kGroupB = 64112, kGroupC = 64113;

struct User {
  uid_t uid;
  gid_t primary;
  std::vector<gid_t> groups;
};
const User kA{kUserA, kGroupA, {kShared}};
const User kB{kUserB, kGroupB, {kShared}};
const User kC{kUserC, kGroupC, {}};

bool IsRoot() { return ::geteuid() == 0; }

// Outcome of `run` in a child process running as `user`.
std::string OutcomeAs(const User& user, const std::function<void()>& run) {
  return OutcomeInChild([&] {
    if (::setgroups(user.groups.size(), user.groups.data()) != 0 ||
        ::setresgid(user.primary, user.primary, user.primary) != 0 ||
        ::setresuid(user.uid, user.uid, user.uid) != 0)
      throw std::runtime_error("cannot take the user's ids");
    run();
  });
}

bool HaveSetfacl() { return std::system("setfacl --version >/dev/null 2>&1") == 0; }

void Setfacl(const std::string& entry, const std::string& name) {
  const std::string command = "setfacl -m '" + entry + "' '" + name + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// What decides who may use a file: owner, group, mode, every extended attribute (the
// ACL among them) and the link count.
struct Identity {
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  nlink_t links = 0;
  std::vector<std::pair<std::string, std::string>> attributes;
  bool operator==(const Identity&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Identity& id) {
  out << "uid " << id.uid << " gid " << id.gid << " mode " << std::oct << id.mode << std::dec
      << " links " << id.links;
  for (const auto& [name, value] : id.attributes) out << " " << name << "(" << value.size() << ")";
  return out;
}

Identity IdentityOf(const std::string& name) {
  Identity id;
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return id;
  id.uid = st.st_uid;
  id.gid = st.st_gid;
  id.mode = st.st_mode & 07777;
  id.links = st.st_nlink;
  std::string list(65536, '\0');
  const ssize_t n = ::listxattr(name.c_str(), list.data(), list.size());
  for (std::size_t pos = 0; n > 0 && pos < static_cast<std::size_t>(n);) {
    const std::string attr = list.c_str() + pos;
    pos += attr.size() + 1;
    std::string value(65536, '\0');
    const ssize_t size = ::getxattr(name.c_str(), attr.c_str(), value.data(), value.size());
    value.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    id.attributes.emplace_back(attr, value);
  }
  std::sort(id.attributes.begin(), id.attributes.end());
  return id;
}

void Own(const std::string& name, uid_t uid, gid_t gid, mode_t mode) {
  ASSERT_EQ(::chown(name.c_str(), uid, gid), 0) << name;
  ASSERT_EQ(::chmod(name.c_str(), mode), 0) << name;
}

Names HiddenFiles(const fs::path& dir) {
  Names hidden;
  for (const std::string& name : Entries(dir))
    if (name.rfind(".GaugeData.csv.", 0) == 0) hidden.push_back(name);
  return hidden;
}

class GaugeFileIdentityTest : public test::InTempDir {
 protected:
  void SetUp() override {
    test::InTempDir::SetUp();
    ::chmod(dir_.c_str(), 0755);  // other users reach the directories made inside
  }
};

// A save keeps the file's identity and every user's access, whoever saves: each case
// prepares a directory "place" holding GaugeData.csv, one user saves in it, and then the
// file has its old identity, the new content, no hidden file beside it, and every user
// named can still load it.
struct IdentityCase {
  const char* name;
  bool needsRoot;
  bool needsAcl;
  std::function<void(const fs::path& place)> prepare;  // GaugeData.csv holds kOldBytes
  const User* saver;                                   // null: this process
  std::vector<const User*> readers;
};

const IdentityCase kIdentityCases[] = {
    {"GroupMemberSavesAnotherMembersFileInSetgidDirectory",
     true,
     false,
     [](const fs::path& place) {
       Own(place, kUserA, kShared, 02775);
       Own(place / "GaugeData.csv", kUserA, kShared, 0660);
     },
     &kB,
     {&kA, &kB}},
    {"GroupMemberSavesAnotherMembersFile",
     true,
     false,
     [](const fs::path& place) {
       Own(place, kUserA, kShared, 0775);
       Own(place / "GaugeData.csv", kUserA, kShared, 0660);
     },
     &kB,
     {&kA, &kB}},
    {"OwnerSavesAFileAnotherUserMayWriteByAcl",
     true,
     true,
     [](const fs::path& place) {
       Own(place, kUserA, kShared, 0775);
       Own(place / "GaugeData.csv", kUserA, kShared, 0640);
       Setfacl("u:" + std::to_string(kUserC) + ":rw", place / "GaugeData.csv");
     },
     &kA,
     {&kA, &kB, &kC}},
    {"UserGivenAccessByAclSaves",
     true,
     true,
     [](const fs::path& place) {
       Own(place, kUserA, kShared, 0777);
       Own(place / "GaugeData.csv", kUserA, kGroupA, 0600);
       Setfacl("u:" + std::to_string(kUserC) + ":rw", place / "GaugeData.csv");
     },
     &kC,
     {&kA, &kC}},
    {"OwnerSavesInADirectoryItMayWriteButNotList",
     true,
     false,
     [](const fs::path& place) {
       Own(place, kUserA, kGroupA, 0333);
       Own(place / "GaugeData.csv", kUserA, kGroupA, 0600);
     },
     &kA,
     {&kA}},
    {"OwnerSavesASetgidFileWithASecondLink",
     true,
     false,
     [](const fs::path& place) {
       Own(place, kUserA, kShared, 0775);
       Own(place / "GaugeData.csv", kUserA, kShared, 02670);
       fs::create_hard_link(place / "GaugeData.csv", place / "other-name.csv");
     },
     &kA,
     {&kA, &kB}},
    {"OwnerSavesAFileWithASecurityAttributeRootSet",
     true,
     false,
     [](const fs::path& place) {
       Own(place, kUserA, kGroupA, 0755);
       Own(place / "GaugeData.csv", kUserA, kGroupA, 0644);
       ASSERT_EQ(::setxattr((place / "GaugeData.csv").c_str(), "security.sagitor", "kept", 4, 0),
                 0);
     },
     &kA,
     {&kA}},
    {"OwnFileWithAnAcl",
     false,
     true,
     [](const fs::path& place) {
       Setfacl("u:" + std::to_string(kUserC) + ":r,m::rw", place / "GaugeData.csv");
     },
     nullptr,
     {}},
    {"OwnFileWithAUserAttribute",
     false,
     false,
     [](const fs::path& place) {
       ASSERT_EQ(::setxattr((place / "GaugeData.csv").c_str(), "user.gauge.note", "kept", 4, 0), 0);
     },
     nullptr,
     {}},
    {"FileWithASecondHardLink",
     false,
     false,
     [](const fs::path& place) {
       fs::create_hard_link(place / "GaugeData.csv", place / "other-name.csv");
     },
     nullptr,
     {}},
};

void PrintTo(const IdentityCase& c, std::ostream* out) { *out << c.name; }

class SaveKeepsIdentity : public GaugeFileIdentityTest,
                          public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(SaveKeepsIdentity, OwnerGroupModeAclAttributesAndLinks) {
  const IdentityCase& c = GetParam();
  if (c.needsRoot && !IsRoot()) GTEST_SKIP() << "needs root to act as other users";
  if (c.needsAcl && !HaveSetfacl()) GTEST_SKIP() << "setfacl is missing (package acl)";
  const fs::path place = dir_ / "place";
  const fs::path file = place / "GaugeData.csv";
  fs::create_directory(place);
  WriteBytes(file, kOldBytes);
  c.prepare(place);
  if (HasFatalFailure()) return;
  const Identity before = IdentityOf(file);
  const auto save = [&] { SaveGaugeTable(place, test::ExampleTable()); };

  EXPECT_EQ(c.saver != nullptr ? OutcomeAs(*c.saver, save) : OutcomeInChild(save), "ok");
  EXPECT_EQ(IdentityOf(file), before);
  EXPECT_EQ(ReadBytes(file), FormatGaugeTable(test::ExampleTable()));
  EXPECT_EQ(HiddenFiles(place), Names{});
  if (fs::exists(place / "other-name.csv")) {
    EXPECT_EQ(ReadBytes(place / "other-name.csv"), FormatGaugeTable(test::ExampleTable()));
  }
  for (const User* reader : c.readers)
    EXPECT_EQ(OutcomeAs(*reader,
                        [&] {
                          GaugeTable table;
                          LoadGaugeTable(place, table);
                          if (!(table == test::ExampleTable()))
                            throw std::runtime_error("another table");
                        }),
              "ok")
        << "user " << reader->uid;
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveKeepsIdentity, ::testing::ValuesIn(kIdentityCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A rewrite in place by a process that could not set a set-group-id bit again, which the
// kernel drops when the writer is not in the file's group, is refused before anything
// is written: it would change the file's identity for good.
TEST_F(GaugeFileIdentityTest, SetgidBitThatCouldNotBeKeptRefusesTheRewrite) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to give the file a group its owner is not in";
  const fs::path file = dir_ / "GaugeData.csv";
  WriteBytes(file, kOldBytes);
  Own(dir_, kUserA, kGroupA, 0755);
  Own(file, kUserA, kGroupC, 02664);
  fs::create_hard_link(file, dir_ / "other-name.csv");
  const Identity before = IdentityOf(file);
  EXPECT_EQ(OutcomeAs(kA, [&] { SaveGaugeTable(dir_, test::ExampleTable()); }), test::kCreateError);
  EXPECT_EQ(IdentityOf(file), before);
  EXPECT_EQ(ReadBytes(file), kOldBytes);
  EXPECT_EQ(HiddenFiles(dir_), Names{});
}

// A rewrite in place that fails half way puts the old table back, and with it the
// set-group-id bit that writing the file drops (the group may execute the file).
TEST_F(GaugeFileIdentityTest, FailedRewriteKeepsTheSetgidBit) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to act as the file's owner";
  const fs::path file = dir_ / "GaugeData.csv";
  WriteBytes(file, kOldBytes);
  Own(dir_, kUserA, kShared, 0775);
  Own(file, kUserA, kShared, 02670);
  fs::create_hard_link(file, dir_ / "other-name.csv");
  const Identity before = IdentityOf(file);
  EXPECT_EQ(
      OutcomeAs(kA,
                [&] {
                  const testing::FailFirst fail(
                      [](const posix::CallInfo& c) { return c.call == posix::Call::kTruncate; },
                      EIO);
                  SaveGaugeTable(dir_, test::ExampleTable());
                }),
      test::kWriteError);
  EXPECT_EQ(IdentityOf(file), before);
  EXPECT_EQ(ReadBytes(file), kOldBytes);
  EXPECT_EQ(HiddenFiles(dir_), Names{});
}

// In an append-only directory, where no name can be removed again, a save makes no
// hidden file at all: it rewrites the file in place, and a first save is refused.
TEST_F(GaugeFileIdentityTest, AppendOnlyDirectoryGetsNoHiddenFile) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to make a directory append-only";
  const fs::path file = dir_ / "GaugeData.csv";
  const fs::path empty = dir_ / "empty";
  fs::create_directory(empty);
  WriteBytes(file, kOldBytes);
  struct stat before {};
  ::stat(file.c_str(), &before);
  if (!test::KeepEveryName(dir_) || !test::KeepEveryName(empty))
    GTEST_SKIP() << "this file system has no append-only directories";

  EXPECT_EQ(OutcomeInChild([&] {
              ::signal(SIGXFSZ, SIG_IGN);
              const rlimit limit{kOldBytes.size() + 10, kOldBytes.size() + 10};
              ::setrlimit(RLIMIT_FSIZE, &limit);
              SaveGaugeTable(dir_, test::ExampleTable());
            }),
            test::kWriteError);
  EXPECT_EQ(ReadBytes(file), kOldBytes);
  EXPECT_EQ(Entries(dir_), (Names{"GaugeData.csv", "empty"}));
  EXPECT_EQ(OutcomeInChild([&] { SaveGaugeTable(dir_, test::ExampleTable()); }), "ok");
  EXPECT_EQ(ReadBytes(file), FormatGaugeTable(test::ExampleTable()));
  EXPECT_EQ(Entries(dir_), (Names{"GaugeData.csv", "empty"}));
  struct stat after {};
  ::stat(file.c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);

  EXPECT_EQ(OutcomeInChild([&] { SaveGaugeTable(empty, test::ExampleTable()); }),
            test::kCreateError);
  EXPECT_EQ(Entries(empty), Names{});
  test::AcceptNewFiles(empty);
}

// In a sticky, world-writable directory with the kernel's protection of links on, a
// link that another user placed there is not followed by a save, just as the shell's
// "echo x > GaugeData.csv" is refused; the file it points to stays as it was. A link
// the saver made itself is followed, and stays a link.
TEST_F(GaugeFileIdentityTest, LinkInStickyDirectoryIsNotFollowedForAnotherUser) {
  if (!IsRoot())
    GTEST_SKIP() << "needs root to act as other users and to set fs.protected_symlinks";
  const std::string setting = "/proc/sys/fs/protected_symlinks";
  const auto read = [&] {
    std::string value;
    std::ifstream(setting) >> value;
    return value;
  };
  const std::string previous = read();
  std::ofstream(setting) << "1";
  struct Restore {
    std::string path, value;
    ~Restore() { std::ofstream(path) << value; }
  } restore{setting, previous};
  if (previous.empty() || read() != "1") GTEST_SKIP() << "fs.protected_symlinks cannot be set here";

  const fs::path victim = dir_ / "victim";
  const fs::path sticky = dir_ / "sticky";
  const fs::path link = sticky / "GaugeData.csv";
  fs::create_directory(victim);
  Own(victim, kUserB, kGroupB, 0755);
  WriteBytes(victim / "gauges.csv", kOldBytes);
  Own(victim / "gauges.csv", kUserB, kGroupB, 0644);
  fs::create_directory(sticky);
  Own(sticky, 0, 0, 01777);

  struct Case {
    const char* name;
    uid_t linkOwner;
    std::string outcome;
    std::string bytes;
  };
  const Case cases[] = {
      {"another user's link", kUserA, test::kCreateError, kOldBytes},
      {"the saver's own link", kUserB, "ok", FormatGaugeTable(test::ExampleTable())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(link);
    fs::create_symlink("../victim/gauges.csv", link);
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, kShared), 0);
    // What the shell meets when it writes through the link.
    EXPECT_EQ(OutcomeAs(kB,
                        [&] {
                          const int fd = ::open(link.c_str(), O_WRONLY | O_APPEND);
                          if (fd < 0) throw std::runtime_error("refused");
                          ::close(fd);
                        }),
              c.outcome == "ok" ? "ok" : "std::exception: refused");
    EXPECT_EQ(OutcomeAs(kB, [&] { SaveGaugeTable(sticky, test::ExampleTable()); }), c.outcome);
    EXPECT_EQ(ReadBytes(victim / "gauges.csv"), c.bytes);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(IdentityOf(victim / "gauges.csv").uid, kUserB);
  }
  EXPECT_EQ(Entries(dir_), (Names{"sticky", "victim"}));
  EXPECT_EQ(Entries(victim), Names{"gauges.csv"});
}

// A save that cannot make its new file for any reason but a refusing directory fails
// with the create error and leaves the old file as it was: it does not fall back to
// writing into the file. Here the process runs out of file descriptors.
TEST_F(GaugeFileIdentityTest, OnlyARefusingDirectoryLeadsToARewriteInPlace) {
  const fs::path file = dir_ / "GaugeData.csv";
  WriteBytes(file, kOldBytes);
  EXPECT_EQ(OutcomeInChild([&] {
              // The save may open its directory, the file and the file's directory, not a
              // new file. The limit goes back up before the error is looked at (the
              // sanitizers' checks of it need a descriptor of their own).
              const int lowest = ::dup(0);
              ::close(lowest);
              rlimit limit{};
              ::getrlimit(RLIMIT_NOFILE, &limit);
              struct Restore {
                rlimit limit;
                ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
              } restore{limit};
              limit.rlim_cur = static_cast<rlim_t>(lowest) + 3;
              ::setrlimit(RLIMIT_NOFILE, &limit);
              SaveGaugeTable(dir_, test::ExampleTable());
            }),
            test::kCreateError);
  EXPECT_EQ(ReadBytes(file), kOldBytes);
  EXPECT_EQ(Entries(dir_), Names{"GaugeData.csv"});
}

// Hidden files that killed saves left are removed by the next save, and only those: a
// regular file of this user, named as a save names them, unchanged for a while by its
// change time and locked by no living save or other program. Each case makes one entry
// named kHidden, moves the store's clock ahead as far as it says, and runs the usual
// save and a rewrite in place (a file with a second hard link).
const std::string kHidden = ".GaugeData.csv.sagitor-new.Ab12Cd";
constexpr std::time_t kHourAhead = 3600;

// A hidden file as a killed save leaves it, with a modification time an hour back (its
// change time cannot be set back).
void Leftover(const fs::path& path) {
  WriteBytes(path, "partial,ta");
  const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

struct LeftoverCase {
  const char* name;
  bool needsRoot;
  std::function<void(const fs::path& dir)> make;
  std::time_t clockAhead;
  bool recordLocked;  // by another process, over the save
  bool removed;
};

const LeftoverCase kLeftoverCases[] = {
    {"LeftByAKilledSave", false, [](const fs::path& dir) { Leftover(dir / kHidden); }, kHourAhead,
     false, true},
    {"ChangedJustNow", false, [](const fs::path& dir) { WriteBytes(dir / kHidden, "partial"); }, 0,
     false, false},
    // A copying tool that keeps modification times cannot set the change time back.
    {"CopiedWithAnOldModificationTime", false, [](const fs::path& dir) { Leftover(dir / kHidden); },
     0, false, false},
    {"UnderARecordLock", false, [](const fs::path& dir) { Leftover(dir / kHidden); }, kHourAhead,
     true, false},
    {"AnotherUsers", true,
     [](const fs::path& dir) {
       Leftover(dir / kHidden);
       ASSERT_EQ(::chown((dir / kHidden).c_str(), kUserA, kGroupA), 0);
     },
     kHourAhead, false, false},
    {"WithASecondLink", false,
     [](const fs::path& dir) {
       Leftover(dir / kHidden);
       fs::create_hard_link(dir / kHidden, dir / "keep.csv");
     },
     kHourAhead, false, false},
    {"ALinkOfThatName", false,
     [](const fs::path& dir) {
       Leftover(dir / "target.csv");
       fs::create_symlink("target.csv", dir / kHidden);
     },
     kHourAhead, false, false},
    {"ADirectoryOfThatName", false,
     [](const fs::path& dir) { fs::create_directory(dir / kHidden); }, kHourAhead, false, false},
};

void PrintTo(const LeftoverCase& c, std::ostream* out) { *out << c.name; }

class NextSaveRemovesLeftovers
    : public GaugeFileIdentityTest,
      public ::testing::WithParamInterface<std::tuple<LeftoverCase, bool>> {};

TEST_P(NextSaveRemovesLeftovers, OnlyItsOwnAbandonedFiles) {
  const auto& [c, sameFile] = GetParam();
  if (c.needsRoot && !IsRoot()) GTEST_SKIP() << "needs root to give the file to another user";
  const fs::path file = dir_ / "GaugeData.csv";
  WriteBytes(file, kOldBytes);
  if (sameFile) fs::create_hard_link(file, dir_ / "second-link.csv");
  c.make(dir_);
  if (HasFatalFailure()) return;
  // Other programs' files (an editor's backup, a copying tool's temporary file) and the
  // copies of the old table that killed rewrites in place of earlier versions left are
  // never removed.
  for (const std::string name :
       {".GaugeData.csv.sagitor-new.Ab12C", ".GaugeData.csv.sagitor-new.Ab12Cde",
        ".GaugeData.csv.sagitor-new.Ab-2Cd", ".Other.csv.sagitor-new.Ab12Cd",
        "GaugeData.csv.sagitor-new.Ab12Cd", ".GaugeData.csv.Ab12Cd", ".GaugeData.csv.backup",
        ".GaugeData.csv.sagitor-old.Ab12Cd"})
    Leftover(dir_ / name);
  Names expected = Entries(dir_);
  if (c.removed) expected.erase(std::find(expected.begin(), expected.end(), kHidden));
  std::unique_ptr<test::LockHolder> holder;
  if (c.recordLocked)
    holder =
        std::make_unique<test::LockHolder>(dir_ / kHidden, LOCK_EX, testing::LockKind::kRecord);
  EXPECT_EQ(OutcomeInChild([&] {
              const testing::ClockAhead clock(c.clockAhead);
              SaveGaugeTable(dir_, test::ExampleTable());
            }),
            "ok");
  EXPECT_EQ(Entries(dir_), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, NextSaveRemovesLeftovers,
                         ::testing::Combine(::testing::ValuesIn(kLeftoverCases), ::testing::Bool()),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param).name) +
                                  (std::get<1>(test.param) ? "_SameFileSave" : "_NewFileSave");
                         });

// A hidden file a living save holds locked stays.
TEST_F(GaugeFileIdentityTest, NextSaveKeepsAHiddenFileALivingSaveHolds) {
  const fs::path file = dir_ / "GaugeData.csv";
  WriteBytes(file, kOldBytes);
  Leftover(dir_ / kHidden);
  const testing::ClockAhead clock(kHourAhead);
  {
    const test::LockHolder holder(dir_ / kHidden, LOCK_EX);
    SaveGaugeTable(dir_, test::ExampleTable());
    EXPECT_EQ(Entries(dir_), (Names{kHidden, "GaugeData.csv"}));
  }
  SaveGaugeTable(dir_, test::ExampleTable());
  EXPECT_EQ(Entries(dir_), Names{"GaugeData.csv"});
}

}  // namespace
}  // namespace sagitor

// Saves in places where workshops keep the file: a directory shared by a group, files
// with an ACL or extended attributes, hard links, a link in a sticky directory, hidden
// files of killed saves, and errors that must not turn into a rewrite in place. Other
// users are played by child processes that take their ids; those cases need root and are
// skipped, with a message, without it.
#include <fcntl.h>
#include <grp.h>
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

class GaugeFileIdentityTest : public test::InTempDir {
 protected:
  void SetUp() override {
    test::InTempDir::SetUp();
    ::chmod(".", 0755);  // other users reach the directories made inside
  }
};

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

Names HiddenFiles() {
  Names hidden;
  for (const std::string& name : Entries())
    if (name.rfind(".GaugeData.csv.", 0) == 0) hidden.push_back(name);
  return hidden;
}

// A save keeps the file's identity and every user's access, whoever saves: each case
// prepares a directory "place" holding GaugeData.csv, one user saves in it, and then the
// file has its old identity, the new content, no hidden file beside it, and every user
// named can still load it.
TEST_F(GaugeFileIdentityTest, SaveKeepsOwnerGroupModeAclAttributesAndLinks) {
  struct Case {
    const char* name;
    bool needsRoot;
    bool needsAcl;
    std::function<void()> prepare;  // in "place", GaugeData.csv holding kOldBytes
    const User* saver;              // null: this process
    std::vector<const User*> readers;
  };
  const Case cases[] = {
      {"group member saves another member's file, setgid directory",
       true,
       false,
       [] {
         Own(".", kUserA, kShared, 02775);
         Own("GaugeData.csv", kUserA, kShared, 0660);
       },
       &kB,
       {&kA, &kB}},
      {"group member saves another member's file, no setgid bit",
       true,
       false,
       [] {
         Own(".", kUserA, kShared, 0775);
         Own("GaugeData.csv", kUserA, kShared, 0660);
       },
       &kB,
       {&kA, &kB}},
      {"owner saves a file another user may write by ACL",
       true,
       true,
       [] {
         Own(".", kUserA, kShared, 0775);
         Own("GaugeData.csv", kUserA, kShared, 0640);
         Setfacl("u:" + std::to_string(kUserC) + ":rw", "GaugeData.csv");
       },
       &kA,
       {&kA, &kB, &kC}},
      {"user given access by ACL saves",
       true,
       true,
       [] {
         Own(".", kUserA, kShared, 0777);
         Own("GaugeData.csv", kUserA, kGroupA, 0600);
         Setfacl("u:" + std::to_string(kUserC) + ":rw", "GaugeData.csv");
       },
       &kC,
       {&kA, &kC}},
      {"owner saves in a directory it may write but not list",
       true,
       false,
       [] {
         Own(".", kUserA, kGroupA, 0333);
         Own("GaugeData.csv", kUserA, kGroupA, 0600);
       },
       &kA,
       {&kA}},
      {"own file with an ACL",
       false,
       true,
       [] { Setfacl("u:" + std::to_string(kUserC) + ":r,m::rw", "GaugeData.csv"); },
       nullptr,
       {}},
      {"own file with a user attribute",
       false,
       false,
       [] { ASSERT_EQ(::setxattr("GaugeData.csv", "user.gauge.note", "kept", 4, 0), 0); },
       nullptr,
       {}},
      {"file with a second hard link",
       false,
       false,
       [] { fs::create_hard_link("GaugeData.csv", "other-name.csv"); },
       nullptr,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && !IsRoot()) {
      std::cout << "[ SKIPPED  ] " << c.name << ": needs root to act as other users\n";
      continue;
    }
    if (c.needsAcl && !HaveSetfacl()) {
      std::cout << "[ SKIPPED  ] " << c.name << ": setfacl is missing (package acl)\n";
      continue;
    }
    test::ClearWorkDir();
    fs::create_directory("place");
    fs::current_path("place");
    WriteBytes("GaugeData.csv", kOldBytes);
    c.prepare();
    if (HasFatalFailure()) return;
    const Identity before = IdentityOf("GaugeData.csv");
    const auto save = [] { SaveGaugeTable(test::ExampleTable()); };

    EXPECT_EQ(c.saver != nullptr ? OutcomeAs(*c.saver, save) : OutcomeInChild(save), "ok");
    EXPECT_EQ(IdentityOf("GaugeData.csv"), before);
    EXPECT_EQ(ReadBytes("GaugeData.csv"), FormatGaugeTable(test::ExampleTable()));
    EXPECT_EQ(HiddenFiles(), Names{});
    if (fs::exists("other-name.csv")) {
      EXPECT_EQ(ReadBytes("other-name.csv"), FormatGaugeTable(test::ExampleTable()));
    }
    for (const User* reader : c.readers)
      EXPECT_EQ(OutcomeAs(*reader,
                          [] {
                            GaugeTable table;
                            LoadGaugeTable(table);
                            if (!(table == test::ExampleTable()))
                              throw std::runtime_error("another table");
                          }),
                "ok")
          << "user " << reader->uid;
    fs::current_path("..");
  }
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

  fs::create_directory("victim");
  Own("victim", kUserB, kGroupB, 0755);
  WriteBytes("victim/gauges.csv", kOldBytes);
  Own("victim/gauges.csv", kUserB, kGroupB, 0644);
  fs::create_directory("sticky");
  Own("sticky", 0, 0, 01777);
  fs::current_path("sticky");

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
    fs::remove("GaugeData.csv");
    fs::create_symlink("../victim/gauges.csv", "GaugeData.csv");
    ASSERT_EQ(::lchown("GaugeData.csv", c.linkOwner, kShared), 0);
    // What the shell meets when it writes through the link.
    EXPECT_EQ(OutcomeAs(kB,
                        [] {
                          const int fd = ::open("GaugeData.csv", O_WRONLY | O_APPEND);
                          if (fd < 0) throw std::runtime_error("refused");
                          ::close(fd);
                        }),
              c.outcome == "ok" ? "ok" : "std::exception: refused");
    EXPECT_EQ(OutcomeAs(kB, [] { SaveGaugeTable(test::ExampleTable()); }), c.outcome);
    EXPECT_EQ(ReadBytes("../victim/gauges.csv"), c.bytes);
    EXPECT_TRUE(fs::is_symlink("GaugeData.csv"));
    EXPECT_EQ(IdentityOf("../victim/gauges.csv").uid, kUserB);
  }
  fs::current_path("..");
  EXPECT_EQ(Entries(), (Names{"sticky", "victim"}));
  fs::current_path("victim");
  EXPECT_EQ(Entries(), Names{"gauges.csv"});
}

// A save that cannot make its new file for any reason but a refusing directory fails
// with the create error and leaves the old file as it was: it does not fall back to
// writing into the file. Here the process runs out of file descriptors.
TEST_F(GaugeFileIdentityTest, OnlyARefusingDirectoryLeadsToARewriteInPlace) {
  WriteBytes("GaugeData.csv", kOldBytes);
  struct stat before {};
  ::stat("GaugeData.csv", &before);
  EXPECT_EQ(OutcomeInChild([] {
              // The save may open the file and its directory, not a new file. The limit
              // goes back up before the error is looked at (the sanitizers' checks of
              // it need a descriptor of their own).
              const int lowest = ::dup(0);
              ::close(lowest);
              rlimit limit{};
              ::getrlimit(RLIMIT_NOFILE, &limit);
              struct Restore {
                rlimit limit;
                ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
              } restore{limit};
              limit.rlim_cur = static_cast<rlim_t>(lowest) + 2;
              ::setrlimit(RLIMIT_NOFILE, &limit);
              SaveGaugeTable(test::ExampleTable());
            }),
            test::kCreateError);
  EXPECT_EQ(ReadBytes("GaugeData.csv"), kOldBytes);
  EXPECT_EQ(Entries(), Names{"GaugeData.csv"});
}

// Hidden files that killed saves left are removed by the next save, and only those: a
// regular file of this user, named as a save names them, unchanged for a while and
// locked by no living save.
TEST_F(GaugeFileIdentityTest, NextSaveRemovesAbandonedHiddenFilesOnly) {
  const auto age = [](const std::string& name) {
    const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
  };
  const auto leftover = [&](const std::string& name) {
    WriteBytes(name, "partial,ta");
    age(name);
  };
  struct Case {
    const char* name;
    bool needsRoot;
    std::function<void()> make;  // makes one entry, named hidden[0]
    bool removed;
  };
  const std::string hidden = ".GaugeData.csv.sagitor-new.Ab12Cd";
  const Case cases[] = {
      {"left by a killed save", false, [&] { leftover(hidden); }, true},
      {"changed just now", false, [&] { WriteBytes(hidden, "partial"); }, false},
      {"another user's", true,
       [&] {
         leftover(hidden);
         ::chown(hidden.c_str(), kUserA, kGroupA);
       },
       false},
      {"a second link to it", false,
       [&] {
         leftover(hidden);
         fs::create_hard_link(hidden, "keep.csv");
       },
       false},
      {"a link of that name", false,
       [&] {
         leftover("target.csv");
         fs::create_symlink("target.csv", hidden);
       },
       false},
      {"a directory of that name", false, [&] { fs::create_directory(hidden); }, false},
  };
  // Other programs' files (an editor's backup, a copying tool's temporary file) and the
  // copy of the old table that a killed rewrite in place leaves are never removed.
  const std::vector<std::string> otherNames = {".GaugeData.csv.sagitor-new.Ab12C",
                                               ".GaugeData.csv.sagitor-new.Ab12Cde",
                                               ".GaugeData.csv.sagitor-new.Ab-2Cd",
                                               ".Other.csv.sagitor-new.Ab12Cd",
                                               "GaugeData.csv.sagitor-new.Ab12Cd",
                                               ".GaugeData.csv.Ab12Cd",
                                               ".GaugeData.csv.backup",
                                               ".GaugeData.csv.sagitor-old.Ab12Cd"};
  for (const bool sameFile : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (sameFile ? ", same-file save" : ", new-file save"));
      if (c.needsRoot && !IsRoot()) continue;
      test::ClearWorkDir();
      WriteBytes("GaugeData.csv", kOldBytes);
      if (sameFile) fs::create_hard_link("GaugeData.csv", "second-link.csv");
      c.make();
      for (const std::string& name : otherNames) leftover(name);
      Names expected = Entries();
      if (c.removed) expected.erase(std::find(expected.begin(), expected.end(), hidden));
      EXPECT_EQ(OutcomeInChild([] { SaveGaugeTable(test::ExampleTable()); }), "ok");
      EXPECT_EQ(Entries(), expected);
    }
  }
  // A hidden file a living save holds locked stays.
  test::ClearWorkDir();
  WriteBytes("GaugeData.csv", kOldBytes);
  leftover(hidden);
  {
    const test::LockHolder holder(hidden, LOCK_EX);
    SaveGaugeTable(test::ExampleTable());
    EXPECT_EQ(Entries(), (Names{hidden, "GaugeData.csv"}));
  }
  SaveGaugeTable(test::ExampleTable());
  EXPECT_EQ(Entries(), Names{"GaugeData.csv"});
}

}  // namespace
}  // namespace sagitor

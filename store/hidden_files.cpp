#include "store/hidden_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <random>
#include <tuple>
#include <vector>

namespace sagitor {

namespace {

// What the hidden file holds, in its name after ".<file name>.": a new file that a save
// renames over the name. Named for this program, so that no other program's file is
// ever taken for one.
constexpr const char* kNewFileKind = "sagitor-new.";
// Letters of the random part of a hidden file's name, and its length.
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLetters = 6;
// A hidden file left unchanged this long by an owner that no longer locks it was left by
// a save that ended without removing it. The wait covers the moment between a save
// creating its file and locking it.
constexpr std::time_t kAbandonedAfterSeconds = 10;

// Whether `name` has the form of a new file of a save of `base`.
bool IsNewFileName(const std::string& name, const std::string& base) {
  const std::string prefix = "." + base + "." + kNewFileKind;
  if (name.size() != prefix.size() + kRandomLetters || name.compare(0, prefix.size(), prefix) != 0)
    return false;
  return std::all_of(
      name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      });
}

}  // namespace

HiddenFile::~HiddenFile() {
  if (fd_ && !kept_) posix::Unlink(place_.dir.Get(), name_.c_str(), 0);
}

bool HiddenFile::Create(mode_t mode) {
  // Seeded without std::random_device, which may need a file of its own and throw.
  std::mt19937_64 random(
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                                 (static_cast<long long>(::getpid()) << 32)));
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix(kRandomLetters, ' ');
    for (char& c : suffix) c = kLetters[pick(random)];
    name_ = "." + place_.name + "." + kNewFileKind + suffix;
    fd_ = posix::FileDescriptor(posix::Open(
        place_.dir.Get(), name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
    if (fd_) {
      std::ignore = posix::Lock(fd_.Get(), LOCK_EX);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

void RemoveAbandonedFiles(const Place& place, const std::string& own) {
  const int listFd = posix::Open(place.dir.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* dir = ::fdopendir(listFd);
  if (dir == nullptr) {
    posix::Close(listFd);
    return;
  }
  std::vector<std::string> candidates;
  while (const dirent* entry = ::readdir(dir))
    if (entry->d_name != own && IsNewFileName(entry->d_name, place.name))
      candidates.emplace_back(entry->d_name);
  ::closedir(dir);

  const std::time_t now = posix::Now();
  for (const std::string& name : candidates) {
    const posix::FileDescriptor fd(posix::Open(
        place.dir.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st;
    if (!fd || posix::Status(fd.Get(), st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        st.st_uid != ::geteuid() || now - st.st_ctime < kAbandonedAfterSeconds ||
        posix::Lock(fd.Get(), LOCK_EX) != 0 || posix::TestRecordLock(fd.Get()) != 0)
      continue;
    struct stat named;
    if (posix::StatusAt(place.dir.Get(), name.c_str(), named, AT_SYMLINK_NOFOLLOW) == 0 &&
        posix::SameFile(named, st))
      posix::Unlink(place.dir.Get(), name.c_str(), 0);
  }
}

}  // namespace sagitor

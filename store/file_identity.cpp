/*
 * Copies a replaced file's owner, group, mode and extended attributes onto its replacement, then
 * reads the status back to see what actually took. Attribute names and values are read with a size
 * query followed by a read, and both are retried when the size grows in between. CarryIdentity
 * works in a fixed order: owner first, then mode, then attributes. RewriteKeepsSetIdBits predicts
 * from the process's credentials whether a write keeps the set-id bits, and RestoreSetIdBits sets
 * them again after a write. CannotCarry separates permission and support errors from disk
 * failures.
 */
#include "store/file_identity.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "store/posix.h"

namespace sagitor {

namespace {

// The names of a file's extended attributes; none where the file system has none.
bool AttributeNames(int fd, std::vector<std::string>& names) {
  names.clear();
  for (;;) {
    const ssize_t size = posix::ListAttributes(fd, nullptr, 0);
    // ENOTSUP counts as success with no names, so a file system without attributes has nothing to
    // copy.
    if (size < 0) return errno == ENOTSUP;
    std::string list(static_cast<std::size_t>(size), '\0');
    const ssize_t n = posix::ListAttributes(fd, list.data(), list.size());
    // ERANGE means the list outgrew the size just queried, so the loop starts over with a new
    // size.
    if (n < 0 && errno == ERANGE) continue;  // grew meanwhile
    if (n < 0) return false;
    list.resize(static_cast<std::size_t>(n));
    for (std::size_t pos = 0; pos < list.size();) {
      // The last name may lack a terminating NUL; find then returns npos, which is clamped to the
      // list's end. Empty entries are skipped.
      const std::size_t end = std::min(list.find('\0', pos), list.size());
      if (end > pos) names.push_back(list.substr(pos, end - pos));
      pos = end + 1;
    }
    return true;
  }
}

bool AttributeValue(int fd, const std::string& name, std::string& value) {
  for (;;) {
    const ssize_t size = posix::GetAttribute(fd, name.c_str(), nullptr, 0);
    // Any failure of the size query, a missing attribute included, ends the copy with false.
    if (size < 0) return false;
    value.assign(static_cast<std::size_t>(size), '\0');
    const ssize_t n = posix::GetAttribute(fd, name.c_str(), value.data(), value.size());
    if (n < 0 && errno == ERANGE) continue;
    if (n < 0) return false;
    value.resize(static_cast<std::size_t>(n));
    return true;
  }
}

// Gives the file `to` the extended attributes of `from`, and only those (a new file may
// have taken an ACL from its directory).
bool CopyAttributes(int from, int to) {
  std::vector<std::string> wanted;
  std::vector<std::string> present;
  // Both lists are read before anything on `to` is changed.
  if (!AttributeNames(from, wanted) || !AttributeNames(to, present)) return false;
  // Removes attributes that `from` lacks, such as an ACL inherited from the directory.
  for (const std::string& name : present)
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
        posix::RemoveAttribute(to, name.c_str()) != 0)
      return false;
  std::string value;
  for (const std::string& name : wanted)
    if (!AttributeValue(from, name, value) ||
        posix::SetAttribute(to, name.c_str(), value.data(), value.size()) != 0)
      return false;
  return true;
}

}  // namespace

bool CarryIdentity(int from, const struct stat& want, int to) {
  struct stat now;
  if (posix::Status(to, now) != 0) return false;
  if (now.st_uid != want.st_uid || now.st_gid != want.st_gid) {
    // -1 leaves that id as it is, so only the id that differs is changed.
    const uid_t owner = now.st_uid != want.st_uid ? want.st_uid : static_cast<uid_t>(-1);
    const gid_t group = now.st_gid != want.st_gid ? want.st_gid : static_cast<gid_t>(-1);
    if (posix::ChangeOwner(to, owner, group) != 0) return false;
  }
  // The mode after the owner (a change of owner clears set-id bits), the ACL after the
  // mode (it sets the group bits).
  if (posix::ChangeMode(to, want.st_mode & 07777) != 0) return false;
  if (!CopyAttributes(from, to)) return false;
  // A set-group-id bit the process may not set is dropped without an error.
  if (posix::Status(to, now) != 0) return false;
  // Owner, group and mode are compared again after everything is set; a set-group-id bit the
  // kernel dropped shows up here as a mismatch.
  if (now.st_uid == want.st_uid && now.st_gid == want.st_gid &&
      (now.st_mode & 07777) == (want.st_mode & 07777))
    return true;
  // EPERM makes CannotCarry report this as a permission matter, not a disk failure.
  errno = EPERM;
  return false;
}

bool RewriteKeepsSetIdBits(const struct stat& status) {
  const mode_t mode = status.st_mode;
  if ((mode & (S_ISUID | S_ISGID)) == 0 || ::geteuid() == 0) return true;
  // getgroups(0, nullptr) returns the count; a -1 failure is clamped to 0, and the second call's
  // result trims the vector.
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
  groups.resize(static_cast<std::size_t>(std::max(count, 0)));
  const bool inGroup = ::getegid() == status.st_gid ||
                       std::find(groups.begin(), groups.end(), status.st_gid) != groups.end();
  const bool owner = ::geteuid() == status.st_uid;
  const bool dropsUid = (mode & S_ISUID) != 0;
  const bool dropsGid = (mode & S_ISGID) != 0 && ((mode & S_IXGRP) != 0 || !inGroup);
  // True when each bit a write drops could be set again by this process. Example: a non-root owner
  // with file mode 02755 loses set-group-id, since group execute is set, and keeps the answer true
  // only as a member of the file's group.
  return (!dropsUid || owner) && (!dropsGid || (owner && inGroup));
}

bool RestoreSetIdBits(int fd, const struct stat& status) {
  struct stat now;
  if (posix::Status(fd, now) != 0) return false;
  const mode_t want = status.st_mode & 07777;
  // Nothing to do when the bits are already right, so no chmod call is made.
  if ((now.st_mode & 07777) == want) return true;
  // The status is read again because chmod may drop set-group-id without reporting an error.
  if (posix::ChangeMode(fd, want) != 0 || posix::Status(fd, now) != 0) return false;
  if ((now.st_mode & 07777) == want) return true;
  errno = EPERM;
  return false;
}

bool CannotCarry(int error) {
  // Only these errno values count as permission or support problems; any other value, such as EIO,
  // is treated as a disk failure.
  return error == EPERM || error == EACCES || error == ENOTSUP || error == EOPNOTSUPP ||
         error == EINVAL;
}

}  // namespace sagitor

// Who may use a file: its owner, group, permission bits and extended attributes (the
// ACL among them), carried from the file a save replaces to the new file that replaces
// it.
#pragma once

#include <sys/stat.h>

namespace sagitor {

// Gives the file `to` the owner, group, mode and extended attributes of `from`, whose
// status is `want`, and only those attributes. False, errno set, when any of it fails:
// CannotCarry(errno) when the process may not give the owner or group away or may not
// set an attribute, or when a set-id bit did not take.
bool CarryIdentity(int from, const struct stat& want, int to);

// The new file may not carry the old one's identity: a matter of permission or of what
// the file system supports, not a failure of the disk.
bool CannotCarry(int error);

// Whether a rewrite of the file (status `status`) by this process keeps its set-user-id
// and set-group-id bits. A write by anyone but root drops set-user-id, and set-group-id
// when the group may execute the file or the writer is not in its group; only the owner
// may set them again, set-group-id only as a member of the file's group.
bool RewriteKeepsSetIdBits(const struct stat& status);

// Sets the set-id bits of `status` on the file again where a write dropped them. False,
// errno set, when they could not be set.
bool RestoreSetIdBits(int fd, const struct stat& status);

}  // namespace sagitor

// Where the gauge file lives: a directory held open and the file's name in it, found by
// following the links the name may stand for.
#pragma once

#include <sys/stat.h>

#include <string>

#include "store/posix.h"

namespace sagitor {

struct Place {
  posix::FileDescriptor dir;
  std::string name;
};

// A directory to work in by descriptor, `path` taken from `at`. One that may be written
// and searched but not listed is held as a path only (O_PATH).
posix::FileDescriptor OpenDirectory(int at, const char* path);

// The directory and name of what `name` in `dir` stands for: the name itself, or the
// final target of the links it leads through, whether that target exists or not. An
// empty place (no directory) when it cannot be found.
Place PlaceOf(int dir, const std::string& name);

// Whether the place's name stands, now, for the very file `status` describes (and not a
// file renamed over the name since, or a link changed after it was followed).
bool NamesTheFile(const Place& place, const struct stat& status);

// Makes the directory's entries last through a power cut. A directory held as a path
// only cannot be flushed itself: then the whole file system is, through `file`, a file
// open in it. False, errno set, when the disk reports an error.
bool FlushDirectory(const Place& place, int file);

// Whether the directory keeps every name once made (the append-only attribute), so that
// a file made in it could never be removed again.
bool KeepsEveryName(const Place& place);

}  // namespace sagitor

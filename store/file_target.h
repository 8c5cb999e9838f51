// The file a save replaces or a load reads, opened through its name as given: found
// behind the links the name may stand for, locked, and checked to be the very file its
// place names.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "store/file_place.h"
#include "store/posix.h"

namespace sagitor {

enum class Purpose { kSave, kLoad };

// The error of a file that cannot be had for the purpose: EFOpenError for a load,
// EFCreateError for a save.
[[noreturn]] void CannotHave(Purpose purpose, const std::string& name);

// What a save replaces: the place it works in and, when the name stands for a file, that
// file open for reading and writing and exclusively locked.
struct SaveTarget {
  std::string name;  // the file's name in the directory it was given in
  Place place;
  posix::FileDescriptor fd;
  struct stat status {};
};

// Opens and locks the file a save replaces, through the name as given in `base`. A file
// that cannot be opened for writing, is no regular file, has no write permission bit at
// all (read-only on purpose, also for root), is locked elsewhere or is not the file its
// place names cannot be replaced. Where there is no file, the place where a save makes
// it: the name itself, or where a link of that name points.
SaveTarget OpenTarget(int base, const std::string& name, Purpose purpose);

// A file's path parted into the directory it is in and its name there.
struct Located {
  std::filesystem::path dir;
  std::string name;
};

Located Locate(const std::filesystem::path& file);

}  // namespace sagitor

// The gauge table file GaugeData.csv.
//
// FormatGaugeTable and ParseGaugeTable turn a table into the file's bytes and back; they
// touch no file. SaveGaugeTable and LoadGaugeTable move those bytes to and from the disk
// under advisory locks: a save holds an exclusive lock on the existing file, a load a
// shared one, and neither waits for a lock held elsewhere. A save never writes into the
// file it replaces: it writes a complete new copy beside it, flushes it and renames it over
// the name, so a failed save leaves the old file as it was and a reader sees either the old
// file or the whole new one. Only where the directory takes no new file is the file
// rewritten where it stands, with its old bytes kept to put back.
#include "store/gauge_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "core/errors.h"

namespace sagitor {

namespace {

constexpr char kComma = ',';
constexpr char kQuote = '"';

// Bytes 0x00 to 0x20: control characters and the space.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Ends an unquoted field: a control character other than tab and NUL.
bool EndsUnquotedField(char c) {
  return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\0';
}

void AppendField(std::string& out, std::string_view text) {
  bool quote = false;
  for (char c : text)
    if (IsBlank(c) || c == kQuote || c == kComma) {
      quote = true;
      break;
    }
  // 1. A text without blanks, quotes or commas is the field itself.
  if (!quote) {
    out += text;
    return;
  }
  // 2. Otherwise it is quoted, each quote inside doubled.
  out += kQuote;
  for (char c : text) {
    if (c == kQuote) out += kQuote;
    out += c;
  }
  out += kQuote;
}

// The lines of the content, without their line ends: a line ends at the first CR or LF,
// after which one CR and then one LF are consumed where present. Blank lines are dropped.
std::vector<std::string_view> NonBlankLines(std::string_view content) {
  std::vector<std::string_view> lines;
  const char* const data = content.data();
  const std::size_t size = content.size();
  std::size_t pos = 0;
  while (pos < size) {
    // A line ends at the first CR or LF; whether it holds anything but blanks is
    // noted on the way.
    std::size_t end = pos;
    bool blank = true;
    for (; end < size; ++end) {
      const char c = data[end];
      if (c == '\r' || c == '\n') break;
      blank = blank && IsBlank(c);
    }
    const std::string_view line(data + pos, end - pos);
    pos = end;
    if (pos < size && data[pos] == '\r') ++pos;
    if (pos < size && data[pos] == '\n') ++pos;
    if (!blank) lines.push_back(line);
  }
  return lines;
}

// Reads the fields of one line (which holds no CR or LF) in order, handing each to
// addField as a string_view (valid during the call only).
template <typename AddField>
void ReadFields(std::string_view line, AddField&& addField) {
  const std::size_t n = line.size();
  std::size_t pos = 0;
  bool fieldRead = false;
  std::string unquoted;  // a quoted field with doubled quotes inside
  while (pos < n) {
    // 1. Step over the comma after a field.
    if (fieldRead && line[pos] == kComma) ++pos;
    if (pos >= n) {
      // 2. The line ended with a comma: its last field is empty.
      if (fieldRead) addField(std::string_view());
    } else if (line[pos] == kQuote) {
      // 3. A quoted field runs to the first quote not followed by another one, or to the
      //    end of the line; each pair of quotes inside stands for one.
      std::size_t i = pos + 1;
      const std::size_t start = i;
      bool pairs = false;
      unquoted.clear();
      std::size_t runStart = i;
      while (i < n) {
        if (line[i] == kQuote) {
          if (i + 1 >= n || line[i + 1] != kQuote) break;
          unquoted.append(line.substr(runStart, i + 1 - runStart));  // up to and with one quote
          pairs = true;
          i += 2;
          runStart = i;
        } else {
          ++i;
        }
      }
      if (pairs) {
        unquoted.append(line.substr(runStart, i - runStart));
        addField(std::string_view(unquoted));
      } else {
        addField(line.substr(start, i - start));
      }
      pos = i < n ? i + 1 : n;
    } else {
      // 4. An unquoted field runs to a comma, the end of the line or a control character
      //    other than tab and NUL; spaces and quotes inside belong to it.
      std::size_t end = pos;
      while (end < n && line[end] != kComma && !EndsUnquotedField(line[end])) ++end;
      addField(line.substr(pos, end - pos));
      pos = end;
    }
    // 5. Pass over blanks up to the next comma (the comma itself is not blank).
    while (pos < n && IsBlank(line[pos])) ++pos;
    fieldRead = true;
  }
}

// ---- The file on disk ----

const std::string kFileName = kGaugeFileName;

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~FileDescriptor() { Close(); }

  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);  // also releases a lock taken through this descriptor
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool LockNoWait(int fd, int operation) {
  int result;
  do result = ::flock(fd, operation | LOCK_NB);
  while (result != 0 && errno == EINTR);
  return result == 0;
}

// Whether `path` still names the file whose status `opened` holds. A save renames a new
// file over the name; a descriptor opened just before that refers to the replaced file.
bool StillNamedBy(const struct stat& opened, const std::string& path) {
  struct stat now;
  return ::stat(path.c_str(), &now) == 0 && SameFile(opened, now);
}

bool WriteAllAt(int fd, std::string_view data, off_t offset) {
  while (!data.empty()) {
    const ssize_t n = ::pwrite(fd, data.data(), data.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return true;
}

// Everything up to the end of the file or the first read error.
std::string ReadUpToError(int fd) {
  struct stat st;
  std::size_t capacity = 4096;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) capacity = static_cast<std::size_t>(st.st_size) + 1;
  std::string data(capacity, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == data.size()) data.resize(data.size() * 2);
    const ssize_t n = ::pread(fd, data.data() + used, data.size() - used, static_cast<off_t>(used));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    used += static_cast<std::size_t>(n);
  }
  data.resize(used);
  return data;
}

// The path a save replaces: the name itself, or the file a symbolic link of that name
// points to, so that the link survives the rename.
std::string SaveTarget() {
  struct stat st;
  if (::lstat(kGaugeFileName, &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* resolved = ::realpath(kGaugeFileName, nullptr)) {
      std::string path = resolved;
      std::free(resolved);
      return path;
    }
  }
  return kFileName;
}

struct ExistingFile {
  FileDescriptor fd;  // open for reading and writing, exclusively locked
  struct stat status {};
};

// Opens and locks the file a save replaces. Returns no descriptor when there is none.
// A file that cannot be opened for writing, is no regular file, has no write permission
// bit at all (read-only on purpose, also for root) or is locked elsewhere cannot be
// replaced: EFCreateError.
ExistingFile OpenForReplacing(const std::string& path) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    ExistingFile file;
    file.fd = FileDescriptor(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.fd) {
      if (errno == ENOENT) return {};
      throw EFCreateError(kFileName);
    }
    if (::fstat(file.fd.Get(), &file.status) != 0 || !S_ISREG(file.status.st_mode) ||
        (file.status.st_mode & 0222) == 0 || !LockNoWait(file.fd.Get(), LOCK_EX))
      throw EFCreateError(kFileName);
    if (StillNamedBy(file.status, path)) return file;
  }
  throw EFCreateError(kFileName);
}

// A new file beside the one it replaces, removed again unless Keep() is called.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (fd_) {
      fd_.Close();
      if (!kept_) ::unlink(path_.c_str());
    }
  }

  // Creates ".<name>.XXXXXX" in the directory of `target`, with `mode` before the umask.
  // False when the directory takes no new file.
  bool Create(const std::string& target, mode_t mode) {
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string suffix(6, ' ');
      for (char& c : suffix) c = kLetters[pick(random)];
      path_ = dir + "." + base + "." + suffix;
      fd_ = FileDescriptor(
          ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
      if (fd_) return true;
      if (errno != EEXIST) return false;
    }
    return false;
  }

  int Fd() const { return fd_.Get(); }
  const std::string& Path() const { return path_; }
  void Keep() { kept_ = true; }

 private:
  FileDescriptor fd_;
  std::string path_;
  bool kept_ = false;
};

void FlushDirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The new file is in place already; a failed flush of its name cannot undo that, and
  // some file systems do not flush directories at all, so the result is not reported.
  if (fd) std::ignore = ::fsync(fd.Get());
}

// Writes the content to a new file and renames it over `target`. False, with nothing
// changed, when the directory takes no new file or refuses the rename; EWriteError, with
// the new file removed, when the content cannot be written and flushed.
bool ReplaceByRename(const std::string& target, std::string_view content, const ExistingFile& old) {
  const mode_t mode = old.fd ? (old.status.st_mode & 07777) : 0666;
  TempFile temp;
  if (!temp.Create(target, mode & 0777)) return false;
  if (old.fd) {
    // Keep the owner and the exact permission bits of the file being replaced. Where that
    // is not allowed, the new file keeps ours and the umask-narrowed bits, never wider ones.
    if (old.status.st_uid != ::geteuid() || old.status.st_gid != ::getegid())
      std::ignore = ::fchown(temp.Fd(), old.status.st_uid, old.status.st_gid);
    std::ignore = ::fchmod(temp.Fd(), mode);
  }
  if (!WriteAllAt(temp.Fd(), content, 0) || ::fsync(temp.Fd()) != 0) throw EWriteError();
  if (::rename(temp.Path().c_str(), target.c_str()) != 0) return false;
  temp.Keep();
  FlushDirectoryOf(target);
  return true;
}

// Rewrites the locked file where it stands. Room for the new content is claimed before
// the first byte is overwritten, so a full disk or a file-size limit fails with the file
// unchanged; should a write fail after all, the old bytes are written back.
void RewriteInPlace(const ExistingFile& old, std::string_view content) {
  const int fd = old.fd.Get();
  const std::string previous = ReadUpToError(fd);
  if (previous.size() != static_cast<std::size_t>(old.status.st_size))
    throw EFCreateError(kFileName);  // unreadable: nothing to fall back on, nothing touched
  const auto size = static_cast<off_t>(content.size());
  if (size > 0 && ::fallocate(fd, 0, 0, size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
    // Claiming room changes no byte; it may have grown the file, so cut it back.
    std::ignore = ::ftruncate(fd, old.status.st_size);
    throw EWriteError();
  }
  if (!WriteAllAt(fd, content, 0) || ::ftruncate(fd, size) != 0 || ::fsync(fd) != 0) {
    if (WriteAllAt(fd, previous, 0) && ::ftruncate(fd, old.status.st_size) == 0)
      std::ignore = ::fsync(fd);
    throw EWriteError();
  }
}

// Opens GaugeData.csv for a load with a shared lock, so that no save runs meanwhile.
FileDescriptor OpenForLoading() {
  for (int attempt = 0; attempt < 2; ++attempt) {
    FileDescriptor fd(::open(kGaugeFileName, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st;
    if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !LockNoWait(fd.Get(), LOCK_SH))
      throw EFOpenError(kFileName);
    if (StillNamedBy(st, kFileName)) return fd;
    // A save renamed its new file over the name after this one was opened: read that one.
  }
  throw EFOpenError(kFileName);
}

}  // namespace

void AppendGaugeFileField(std::string& out, std::string_view text) { AppendField(out, text); }

std::string FormatGaugeTable(const GaugeTable& table) {
  const int cols = table.ColCount();
  const int rows = table.RowCount();
  std::size_t size = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) size += table.Cell(c, r).size() + 3;
  std::string content;
  content.reserve(size + 2 * static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    const std::size_t lineStart = content.size();
    for (int c = 0; c < cols; ++c) {
      if (c > 0) content += kComma;
      AppendField(content, table.Cell(c, r));
    }
    // No written line is empty: a one-column row with an empty cell is two quotes.
    if (content.size() == lineStart && cols == 1) content += "\"\"";
    content += "\r\n";
  }
  return content;
}

void ParseGaugeTable(std::string_view content, GaugeTable& table) {
  // 1. Split the content into lines and drop the blank ones.
  const std::vector<std::string_view> lines = NonBlankLines(content);
  // 2. Without any line the table keeps its size and texts.
  if (lines.empty()) return;
  // 3. The header line's fields set the column count (a non-blank line has at least one).
  std::vector<std::string> header;
  ReadFields(lines[0], [&](std::string_view field) { header.emplace_back(field); });
  const std::size_t cols = header.size();
  const std::size_t rows = lines.size();
  // 4. Every line fills its row from cell 0 on; surplus fields are dropped, missing ones
  //    leave cells empty. The cells are built apart and put in at once.
  std::vector<std::string> cells(cols * rows);
  for (std::size_t c = 0; c < cols; ++c) cells[c] = std::move(header[c]);
  for (std::size_t r = 1; r < rows; ++r) {
    std::string* rowCells = cells.data() + r * cols;
    std::size_t c = 0;
    ReadFields(lines[r], [&](std::string_view field) {
      if (c < cols) rowCells[c].assign(field);
      ++c;
    });
  }
  table.Assign(static_cast<int>(cols), static_cast<int>(rows), std::move(cells));
}

bool GaugeFileExists() {
  struct stat st;
  return ::stat(kGaugeFileName, &st) == 0 && !S_ISDIR(st.st_mode);
}

void SaveGaugeTable(const GaugeTable& table) {
  const std::string content = FormatGaugeTable(table);
  const std::string target = SaveTarget();
  // 1. Lock the file being replaced for the whole save.
  const ExistingFile old = OpenForReplacing(target);
  // 2. Write a complete new file and rename it over the name.
  if (ReplaceByRename(target, content, old)) return;
  // 3. The directory takes no new file: rewrite the existing one where it stands.
  if (!old.fd) throw EFCreateError(kFileName);
  RewriteInPlace(old, content);
}

void LoadGaugeTable(GaugeTable& table) {
  std::string content;
  {
    // 1. Open with a shared lock; the table stays as it is when that fails.
    const FileDescriptor fd = OpenForLoading();
    // 2. Read everything up to the end or the first read error. The file is closed, and
    //    its lock released, as soon as its bytes are in memory.
    content = ReadUpToError(fd.Get());
  }
  // 3. Replace the table with what the content reads as.
  ParseGaugeTable(content, table);
}

}  // namespace sagitor

/*
 * Runs the program named by SAGITOR_CALC in a forked child and captures how it ends. Standard
 * input comes from a temporary file, and standard output and error go to temporary files, each in
 * its own TempFile directory. The parent waits for the child and then reads those files back.
 * ExpectTool compares the status and both outputs byte for byte.
 */
#include "run_tool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace sagitor::testing {

namespace {

// A file in a fresh temporary directory, removed with it.
class TempFile {
 public:
  explicit TempFile(const char* name) {
    std::string dir = (std::filesystem::temp_directory_path() / "sagitor-cli-test-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so the buffer must be writable.
    if (::mkdtemp(dir.data()) != nullptr) dir_ = dir;
    path_ = dir_ + "/" + name;
  }
  ~TempFile() {
    ::unlink(path_.c_str());
    ::rmdir(dir_.c_str());
  }
  const std::string& Path() const { return path_; }
  std::string Read() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::string dir_, path_;
};

}  // namespace

ToolRun RunTool(const std::vector<std::string>& args, const std::string& input,
                const std::string& locale, const std::string& stdoutPath, const std::string& dir) {
  TempFile in("in"), out("out"), err("err");
  std::ofstream(in.Path(), std::ios::binary) << input;
  std::vector<char*> argv;
  std::string program = SAGITOR_CALC;
  argv.push_back(program.data());
  // execv takes non-const char*, so argv points into these copies, which must live until execv.
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  // Flushing before fork keeps buffered output from being written twice, once by each process.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fdIn = ::open(in.Path().c_str(), O_RDONLY);
    const std::string& outPath = stdoutPath.empty() ? out.Path() : stdoutPath;
    const int fdOut = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int fdErr = ::open(err.Path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // _exit skips destructors, so the child never deletes the parent's temporary files.
    if (fdIn < 0 || fdOut < 0 || fdErr < 0) ::_exit(127);
    ::dup2(fdIn, 0);
    ::dup2(fdOut, 1);
    ::dup2(fdErr, 2);
    ::setenv("LC_ALL", locale.c_str(), 1);
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ToolRun run;
  int wstatus = 0;
  // status stays -1 if fork or waitpid fails, or if the child is killed by a signal.
  if (pid > 0 && ::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
    run.status = WEXITSTATUS(wstatus);
  // With stdoutPath set, this file is never written, so out reads as empty.
  run.out = out.Read();
  run.err = err.Read();
  return run;
}

void ExpectTool(const ToolCase& c) {
  SCOPED_TRACE(c.name);
  const ToolRun run = RunTool(c.args, c.input, c.locale);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
}

}  // namespace sagitor::testing

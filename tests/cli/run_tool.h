// Runs the real sagitor-calc in a child process with given arguments, standard input
// and locale, and collects what it writes and how it ends.
#pragma once

#include <string>
#include <vector>

namespace sagitor::testing {

struct ToolRun {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

// LC_ALL is set to `locale` in the child ("C": decimal point). With `stdoutPath` standard
// output goes to that file (such as /dev/full) instead, and `out` stays empty.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& input = "",
                const std::string& locale = "C", const std::string& stdoutPath = "");

}  // namespace sagitor::testing

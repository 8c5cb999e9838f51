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
// output goes to that file (such as /dev/full) instead, and `out` stays empty. With `dir`
// the child runs in that working directory.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& input = "",
                const std::string& locale = "C", const std::string& stdoutPath = "",
                const std::string& dir = "");

// One run of the tool and all it must give: exit status, standard output and standard
// error, byte for byte.
struct ToolCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  int status;
  std::string out;
  std::string err;
  std::string locale = "C";
};

// Runs the case and expects what it names (failures carry the case's name).
void ExpectTool(const ToolCase& c);

}  // namespace sagitor::testing

// What sagitor-calc writes: result lines on standard output and messages on standard
// error.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace sagitor::calc {

// The options that shape the result lines, the same for every command.
struct OutputOptions {
  bool csv = false;
};

// Adds the output options to a command.
void AddOutputOptions(CLI::App& command, OutputOptions& options);

// Result lines on standard output: tab-separated fields, or (with --csv) a header line
// and comma-separated fields quoted as the gauge file quotes them. Buffered; a failed
// write is remembered, and Finish reports it.
class Output {
 public:
  explicit Output(const OutputOptions& options);

  // One result line.
  void Row(std::initializer_list<std::string_view> fields);
  void Row(std::span<const std::string> fields);

  // A line of `fields` empty fields: the place of a result that failed.
  void EmptyRow(std::size_t fields);

  // The header line, written in CSV only.
  void Header(std::initializer_list<std::string_view> names);
  void Header(std::span<const std::string> names);

  // Ends a command: writes what is buffered and returns `status`, or reports a failed
  // write and returns kFailed.
  int Finish(int status);

  // Writes what is buffered now (a live reading's line); false when a write failed
  // (errno of the first failure kept, for Finish to report).
  bool Flush();

 private:
  void Field(bool first, std::string_view field);
  void EndLine();

  static constexpr std::size_t kFlushAt = 1 << 16;
  bool csv_;
  std::string buffer_;
  int error_ = 0;
};

// A message on standard error: "sagitor-calc: WHERE: MESSAGE." (the error box's text;
// without WHERE when it is empty), written byte for byte: a NUL in the text is part of it.
void Report(std::string_view where, std::string_view message);

}  // namespace sagitor::calc

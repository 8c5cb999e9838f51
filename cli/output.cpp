/*
 * Collects result lines in one string and writes them to standard output with write(2) once it
 * reaches kFlushAt bytes, or on Flush or Finish. Fields are parted by tabs, or by commas with each
 * field quoted by AppendGaugeFileField under --csv, and Header writes only in CSV. The first write
 * error stays in error_, so later flushes write nothing and Finish reports it.
 */
#include "cli/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/command.h"
#include "core/calculations.h"
#include "store/gauge_csv.h"

namespace sagitor::calc {

void AddOutputOptions(CLI::App& command, OutputOptions& options) {
  command.add_flag("--csv", options.csv, "a header line, then comma-separated quoted fields");
}

Output::Output(const OutputOptions& options) : csv_(options.csv) {
  buffer_.reserve(kFlushAt + 256);
}

void Output::Row(std::initializer_list<std::string_view> fields) {
  bool first = true;
  for (std::string_view f : fields) {
    Field(first, f);
    first = false;
  }
  EndLine();
}

void Output::Row(std::span<const std::string> fields) {
  bool first = true;
  for (const std::string& f : fields) {
    Field(first, f);
    first = false;
  }
  EndLine();
}

void Output::Field(bool first, std::string_view field) {
  if (!first) buffer_ += csv_ ? ',' : '\t';
  if (csv_)
    AppendGaugeFileField(buffer_, field);
  else
    buffer_ += field;
}

void Output::EmptyRow(std::size_t fields) {
  // A row of n empty fields needs n - 1 separators: EmptyRow(4) adds three tabs and the line feed,
  // while 0 or 1 gives a bare line feed.
  if (fields > 1) buffer_.append(fields - 1, csv_ ? ',' : '\t');
  EndLine();
}

void Output::Header(std::initializer_list<std::string_view> names) {
  if (csv_) Row(names);
}

void Output::Header(std::span<const std::string> names) {
  if (csv_) Row(names);
}

void Output::EndLine() {
  buffer_ += '\n';
  if (buffer_.size() >= kFlushAt) Flush();
}

bool Output::Flush() {
  std::size_t done = 0;
  // A short write goes on from `done`, and EINTR retries; once error_ is set the loop stops and
  // clear drops the rest.
  while (done < buffer_.size() && error_ == 0) {
    const ssize_t n = ::write(STDOUT_FILENO, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno != EINTR) error_ = errno;
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  buffer_.clear();
  return error_ == 0;
}

int Output::Finish(int status) {
  if (!Flush()) {
    Report("standard output", std::strerror(error_));
    return kFailed;
  }
  return status;
}

void Report(std::string_view where, std::string_view message) {
  std::string text = "sagitor-calc: ";
  if (!where.empty()) {
    text += where;
    text += ": ";
  }
  text += ErrorSentence(message);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace sagitor::calc

// What the fault tests share: a temporary working directory per test and whole-file
// reads.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace sagitor::faults {

// Gives each test its own new temporary directory as the working directory, so relative file names
// land there and are deleted after the test.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::string name = (std::filesystem::temp_directory_path() / "sagitor-faults-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place and creates the directory, so name then holds its real
    // path.
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    dir_ = name;
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Leaves the directory before deleting it.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

 private:
  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

// Reads in binary mode; a file that cannot be opened yields an empty string.
inline std::string ReadBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace sagitor::faults

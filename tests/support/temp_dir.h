// A fresh directory per test under the host's temp directory, removed
// afterwards; for the tools' tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kelvo::toolkit::testing {

class TempDir {
 public:
  // Must run inside a test, since current_test_info() is read. The name joins suite and test, and
  // '/' from parameterized names is replaced so the name stays one path component.
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("kelvo-tools-") + info->test_suite_name() + "-" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  // Everything written into the directory goes with it.
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // Subdirectories in name are created first, so "sub/real.exe" works; an existing file is
  // overwritten.
  void write(const std::string& name, const std::string& content) const {
    std::filesystem::create_directories((path_ / name).parent_path());
    std::ofstream(path_ / name, std::ios::binary) << content;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace kelvo::toolkit::testing

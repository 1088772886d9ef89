// A fresh emulated PC and reader on a directory that holds one
// "kelvo17.exe", for the content tests, the benchmark and the fuzzer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "program/program.h"

namespace kelvo::fixture {

struct ReaderOptions {
  std::uint16_t key = 0x4B17;
  bool fades_off = false;  // fade_mode "NO", as with Scroll Lock on at start
};

class Reader {
 public:
  // Writes `file` as kelvo17.exe (unless it is empty: then no such file) into
  // a new directory named after `tag` and boots a PC whose DOS works there.
  Reader(const std::vector<std::uint8_t>& file, const std::string& tag, ReaderOptions options = {});
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  platform::PC& pc() { return *pc_; }
  Program& program() { return *program_; }
  Content& content() { return program_->content; }

  // open_archive, then start_reading when it succeeds.
  bool start();

  // The TextScreen as the program left it.
  std::uint8_t character(int row, int column);
  std::uint8_t attribute(int row, int column);
  // Characters of columns first..last of a row.
  std::string text(int row, int first, int last);

 private:
  std::filesystem::path dir_;
  std::unique_ptr<platform::PC> pc_;
  std::unique_ptr<Program> program_;
};

// The directory fixtures go to: one per process and tag.
std::filesystem::path fixture_directory(const std::string& tag);

}  // namespace kelvo::fixture

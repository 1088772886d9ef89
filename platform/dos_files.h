// DOS's file handles over the files of one host directory.
//
// A DOS name carries no drive and no directory: it is looked up in the host
// directory, case-insensitively as DOS compares names, or in the alias table
// (a DOS name standing for a host file elsewhere, such as the magazine the
// front end was told to open). Anything with a path separator, a drive
// letter or "..", which could reach outside that directory, is refused as
// "path not found". Files are read-only to the program.
//
// Handles 0 to 4 are DOS's standard devices, which this machine does not
// serve through handles; files get handles 5 to 19, so 15 may be open at
// once (FILES=20).
//
// Host door: DOS's files are the files of one host directory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::platform {

namespace dos_error {
inline constexpr std::uint16_t kInvalidFunction = 1;
inline constexpr std::uint16_t kFileNotFound = 2;
inline constexpr std::uint16_t kPathNotFound = 3;
inline constexpr std::uint16_t kTooManyOpenFiles = 4;
inline constexpr std::uint16_t kAccessDenied = 5;
inline constexpr std::uint16_t kInvalidHandle = 6;
inline constexpr std::uint16_t kInvalidAccessCode = 12;
}  // namespace dos_error

// A DOS service's outcome: a value (handle, count, position) or an error code.
struct DosResult {
  bool ok = false;
  std::uint32_t value = 0;  // the result, or the DOS error code
  static DosResult success(std::uint32_t v) { return {true, v}; }
  static DosResult error(std::uint16_t code) { return {false, code}; }
};

class DosFiles {
 public:
  static constexpr int kFirstFileHandle = 5;
  static constexpr int kHandles = 20;

  explicit DosFiles(std::string host_dir);

  void add_alias(std::string_view dos_name, std::string host_path);

  // access: DOS's open mode byte; only read access (low 3 bits 0) is granted.
  DosResult open(std::string_view dos_name, std::uint8_t access);
  DosResult close(std::uint16_t handle);
  // Reads up to out.size() bytes at the handle's position; the value is the
  // count read (short at the end of the file).
  DosResult read(std::uint16_t handle, std::span<std::uint8_t> out);
  // whence 0 from the start, 1 from the position, 2 from the end; the
  // position is 32 bits and wraps, as DOS keeps it.
  DosResult seek(std::uint16_t handle, std::uint8_t whence, std::uint32_t offset);
  void close_all();
  int open_count() const;

  // The host file a DOS name stands for, or the DOS error that refuses it.
  struct Resolved {
    std::uint16_t error = 0;
    std::string host_path;
  };
  Resolved resolve(std::string_view dos_name) const;

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  struct OpenFile {
    std::unique_ptr<std::FILE, FileCloser> file;
    std::uint32_t position = 0;
    std::uint64_t size = 0;
  };
  OpenFile* file_of(std::uint16_t handle);

  std::string host_dir_;
  std::map<std::string, std::string> aliases_;  // upper-case DOS name -> host path
  std::vector<OpenFile> handles_;
};

// The command tail DOS builds from the words typed behind the program's
// name: each word behind one blank (" /c"), at most 126 characters.
std::string build_command_tail(std::span<const std::string> words);

}  // namespace kelvo::platform

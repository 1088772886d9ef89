// The tools' host files: whole files read back exactly, errors that name the
// file and the system's reason, and writes that replace a file all at once
// or leave it as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/support/temp_dir.h"
#include "tools/toolkit/files.h"

namespace kelvo::toolkit {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Collects only the top-level entry names and sorts them, so the checks do not depend on directory
// iteration order; callers list "sub" with a second call.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Keeps the process's file size limit low while it lives; a write past it
// fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  // Saves both limits before copying them, lowers only the soft limit so the destructor can
  // restore it, and ignores SIGXFSZ so that a write past the limit returns EFBIG instead of
  // killing the test process.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit low = old_;
    low.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &low);
  }
  // Restores the saved limit and the previous SIGXFSZ handler, so writes made after this object
  // goes away are not capped.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  // Holds SIG_DFL until the constructor stores whatever handler was installed before.
  void (*old_handler_)(int) = SIG_DFL;
};

// The content mixes bytes that a text-mode read or a C-string would change or stop at: CR LF, NUL,
// 1Ah and FFh.
TEST(Files, ReadsEveryByteAsItIs) {
  TempDir dir;
  // The explicit length 8 keeps the NUL and the four bytes after it; without it the string would
  // end after "a\r\nb".
  const std::string content("a\r\nb\0\x1A\xFF\n", 8);
  dir.write("f.bin", content);
  dir.write("empty", "");
  EXPECT_EQ(read_file(dir / "f.bin"), Bytes(content.begin(), content.end()));
  EXPECT_EQ(read_text_file(dir / "f.bin"), content);
  EXPECT_TRUE(read_file(dir / "empty").empty());
  const std::string big(200'000, 'x');  // more than one read's worth
  dir.write("big", big);
  EXPECT_EQ(read_text_file(dir / "big"), big);
}

// The expected text is the path, as given, followed by a suffix; the ENOENT case builds its suffix
// from strerror so it matches the host's own wording.
TEST(Files, ReadErrorsNameTheFileAndTheReason) {
  TempDir dir;
  fs::create_directories(dir / "sub");
  const struct {
    fs::path path;
    std::string message;
  } cases[] = {
      {dir / "missing.toml", ": cannot open: " + std::string(std::strerror(ENOENT))},
      {dir / "sub", ": is a directory, not a regular file"},
  };
  for (const auto& c : cases) {
    try {
      read_file(c.path);
      // Reached only if read_file returned instead of throwing.
      ADD_FAILURE() << c.path << ": read";
    } catch (const ToolError& e) {
      EXPECT_EQ(e.what(), c.path.string() + c.message);
    }
  }
}

TEST(Files, WriteReplacesTheFileAndLeavesNothingElse) {
  TempDir dir;
  dir.write("out.exe", "old");
  // The old three-byte "old" content must be replaced, not overwritten in place or appended to.
  write_file(dir / "out.exe", Bytes{1, 2, 3});
  EXPECT_EQ(read_file(dir / "out.exe"), (Bytes{1, 2, 3}));
  write_text_file(dir / "new.txt", "text\n");
  EXPECT_EQ(read_text_file(dir / "new.txt"), "text\n");
  // write_file_with passes a temporary path to the callback, which writes it by name; when the
  // callback returns, that file becomes the target.
  write_file_with(dir / "out.exe", [&](const fs::path& temporary) {
    EXPECT_EQ(temporary.parent_path(), dir.path());  // beside the target: rename stays on one disk
    std::ofstream(temporary, std::ios::binary) << "by name";
  });
  EXPECT_EQ(read_text_file(dir / "out.exe"), "by name");
  // Only the two targets are left, so no temporary survives a successful write.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"new.txt", "out.exe"}));
}

TEST(Files, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  TempDir dir;
  const std::string old = "the old issue";
  // At 1 MiB (1048576 bytes) this is far past the 64 KiB (65536 byte) limit set in the "disk fills
  // up" case.
  const std::string big(1 << 20, 'x');
  const Bytes big_bytes(big.begin(), big.end());
  const struct {
    const char* name;
    fs::path target;       // what is written
    const char* message;   // part of the error
    std::function<void()> write;
  } cases[] = {
      {"the target is a directory", dir / "sub", ": is a directory, not a regular file",
       [&] { write_text_file(dir / "sub", "x"); }},
      {"its directory does not exist", dir / "no/such/dir/x.exe", ": cannot write: the folder '",
       [&] { write_file(dir / "no/such/dir/x.exe", Bytes{1}); }},
      {"the disk fills up", dir / "out.exe", ": cannot write: ",
       [&] {
         // The limit lives only inside this lambda, so it is lifted before the loop reads the
         // files back.
         FileSizeLimit limit(64 * 1024);
         write_file(dir / "out.exe", big_bytes);
       }},
      {"the writer by name fails", dir / "out.exe", "half written",
       [&] {
         // The callback leaves a partly written temporary and then throws; the write must pass the
         // error on and remove the temporary.
         write_file_with(dir / "out.exe", [](const fs::path& temporary) {
           std::ofstream(temporary) << "half";
           throw ToolError(SourcePos{"song.kmi"}, "half written");
         });
       }},
  };
  for (const auto& c : cases) {
    // Each case starts from the same tree: out.exe and sub/keep both hold the old text.
    fs::remove_all(dir.path());
    fs::create_directories(dir / "sub");
    dir.write("sub/keep", old);
    dir.write("out.exe", old);
    try {
      c.write();
      ADD_FAILURE() << c.name << ": written";
    } catch (const ToolError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
      // Only messages that start with ": " come from the file code and so must begin with the
      // target path; "half written" is the callback's own error and is only checked to appear
      // somewhere.
      if (std::string(c.message).starts_with(": ")) {
        EXPECT_EQ(std::string(e.what()).rfind(c.target.string() + c.message, 0), 0u) << c.name << ": " << e.what();
      }
    }
    EXPECT_EQ(read_text_file(dir / "out.exe"), old) << c.name;
    EXPECT_EQ(read_text_file(dir / "sub/keep"), old) << c.name;
    // After a failure, no temporary is left beside the target or inside sub.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"out.exe", "sub"})) << c.name;
    EXPECT_EQ(names_in(dir / "sub"), (std::vector<std::string>{"keep"})) << c.name;
  }
}

}  // namespace
}  // namespace kelvo::toolkit

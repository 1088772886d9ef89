// What the tools do to the files around them: an output goes only to a
// regular file (or a symlink to one, which stays a symlink), never over a
// device, FIFO, directory or the input being read; an input is a regular
// file of a size that fits, refused before a FIFO or device is read from.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/temp_dir.h"
#include "tools/toolkit/files.h"

namespace kelvo::toolkit {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// What is at a path, without following a symlink: its kind and, for a
// regular file or a symlink, its content or where it leads.
std::string describe(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return "nothing";
  if (S_ISLNK(st.st_mode)) return "link to " + fs::read_symlink(p).string();
  if (S_ISREG(st.st_mode)) return "file: " + read_text_file(p);
  if (S_ISDIR(st.st_mode)) return "directory";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISCHR(st.st_mode)) return "character device";
  return "other";
}

struct OutputCase {
  const char* name;
  // Makes what sits at dir/"out" (and anything it needs); returns the path
  // the tool is told to write, or an empty path to skip (no privilege).
  std::function<fs::path(const TempDir&)> make;
  const char* message;  // "" when the write succeeds
  // What is at the written path afterwards and, for a link, at its file.
  const char* after;
};

class OutputTargets : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputTargets, WritesOnlyARegularFileAndLeavesEverythingElseAsItWas) {
  const OutputCase& c = GetParam();
  TempDir dir;
  dir.write("input.toml", "the manifest");
  const fs::path out = c.make(dir);
  if (out.empty()) GTEST_SKIP() << "cannot make the target here";
  const std::string before = describe(out);
  std::string error;
  try {
    refuse_same_file(out, dir / "input.toml");
    write_text_file(out, "new");
  } catch (const ToolError& e) {
    error = e.what();
  }
  if (std::string(c.message).empty()) {
    EXPECT_EQ(error, "");
  } else {
    EXPECT_EQ(error.rfind(out.string() + ": ", 0), 0u) << error;  // names the path as given
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(describe(out), before) << "the target changed";
  }
  EXPECT_EQ(describe(out), c.after);
  EXPECT_EQ(read_text_file(dir / "input.toml"), "the manifest");
  // No temporary file left behind, whatever happened.
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

const OutputCase kOutputCases[] = {
    {"NewFile", [](const TempDir& d) { return d / "out"; }, "", "file: new"},
    {"RegularFile",
     [](const TempDir& d) {
       d.write("out", "old");
       return d / "out";
     },
     "", "file: new"},
    {"MissingFolder", [](const TempDir& d) { return d / "no" / "out"; }, "the folder", "nothing"},
    {"Directory",
     [](const TempDir& d) {
       fs::create_directory(d / "out");
       return d / "out";
     },
     "is a directory, not a regular file", "directory"},
    {"SymlinkToFile",
     [](const TempDir& d) {
       d.write("real", "old");
       fs::create_symlink("real", d / "out");
       return d / "out";
     },
     "", "link to real"},
    {"SymlinkToDevice",
     [](const TempDir& d) {
       fs::create_symlink("/dev/null", d / "out");
       return d / "out";
     },
     "which is a character device, not a regular file", "link to /dev/null"},
    {"DanglingSymlink",
     [](const TempDir& d) {
       fs::create_symlink("gone", d / "out");
       return d / "out";
     },
     "a symlink that leads nowhere", "link to gone"},
    {"Fifo",
     [](const TempDir& d) {
       ::mkfifo((d / "out").c_str(), 0600);
       return d / "out";
     },
     "is a FIFO, not a regular file", "fifo"},
    {"DeviceNode",
     [](const TempDir& d) {
       // The same device as /dev/null, made where the test may (as root).
       if (::mknod((d / "out").c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) return fs::path();
       return d / "out";
     },
     "is a character device, not a regular file", "character device"},
    {"TheInputItself", [](const TempDir& d) { return d / "input.toml"; }, "is the input", "file: the manifest"},
    {"ALinkToTheInput",
     [](const TempDir& d) {
       fs::create_symlink("input.toml", d / "out");
       return d / "out";
     },
     "is the input", "link to input.toml"},
};

INSTANTIATE_TEST_SUITE_P(Files, OutputTargets, ::testing::ValuesIn(kOutputCases),
                         [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

TEST(OutputTargetsLinks, ASymlinkToAFileStaysALinkAndItsFileIsReplaced) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  dir.write("sub/real.exe", "old");
  fs::create_symlink("sub/real.exe", dir / "out.exe");
  write_text_file(dir / "out.exe", "new");
  EXPECT_EQ(describe(dir / "out.exe"), "link to sub/real.exe");
  EXPECT_EQ(describe(dir / "sub/real.exe"), "file: new");
}

struct InputCase {
  const char* name;
  std::function<fs::path(const TempDir&)> make;
  std::uint64_t max_bytes;
  const char* message;
};

class InputKinds : public ::testing::TestWithParam<InputCase> {};

// Each refused before a byte is read: none of these may block, or fill
// memory, and the message names the file at the manifest's line and column.
TEST_P(InputKinds, AreRefusedBeforeTheyAreReadWithThePlaceTheNameCameFrom) {
  const InputCase& c = GetParam();
  TempDir dir;
  const fs::path path = c.make(dir);
  const SourcePos where{"issue.toml", 7, 3};
  try {
    read_file(path, c.max_bytes, where);
    ADD_FAILURE() << "read";
  } catch (const ToolError& e) {
    EXPECT_EQ(std::string(e.what()), "issue.toml:7:3: '" + path.string() + "': " + c.message);
  }
  // InputFile, which list and unpack read parts through, refuses them alike.
  EXPECT_THROW(InputFile(path, c.max_bytes), ToolError);
}

const InputCase kInputCases[] = {
    {"Fifo",
     [](const TempDir& d) {
       ::mkfifo((d / "page.txt").c_str(), 0600);  // no writer: a plain open would wait forever
       return d / "page.txt";
     },
     kMaxInputBytes, "is a FIFO, not a regular file"},
    {"DevZero", [](const TempDir&) { return fs::path("/dev/zero"); }, kMaxInputBytes,
     "is a character device, not a regular file"},
    {"LinkToDevZero",
     [](const TempDir& d) {
       fs::create_symlink("/dev/zero", d / "page.txt");
       return d / "page.txt";
     },
     kMaxInputBytes, "is a character device, not a regular file"},
    {"Directory", [](const TempDir& d) { return d.path() / "."; }, kMaxInputBytes,
     "is a directory, not a regular file"},
    {"SparseGiant",
     [](const TempDir& d) {
       const fs::path p = d / "giant.exe";
       std::FILE* f = std::fopen(p.c_str(), "wb");
       EXPECT_EQ(::ftruncate(fileno(f), off_t(3) << 30), 0);  // 3 GB, no blocks on disk
       std::fclose(f);
       return p;
     },
     kMaxInputBytes, "is 3221225472 bytes, more than the 268435456 it may have"},
    {"OversizePicture",
     [](const TempDir& d) {
       d.write("big.pcx", std::string(2000, 'x'));
       return d / "big.pcx";
     },
     1000, "is 2000 bytes, more than the 1000 it may have"},
};

INSTANTIATE_TEST_SUITE_P(Files, InputKinds, ::testing::ValuesIn(kInputCases),
                         [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

TEST(InputFileParts, ReadsOnlyWhatIsAskedAndRefusesWhatIsNotThere) {
  TempDir dir;
  dir.write("issue.exe", "0123456789");
  const InputFile file(dir / "issue.exe");
  EXPECT_EQ(file.size(), 10u);
  EXPECT_EQ(file.read(3, 4), (Bytes{'3', '4', '5', '6'}));
  EXPECT_EQ(file.read(10, 0), Bytes{});
  EXPECT_THROW(file.read(8, 3), ToolError);
  EXPECT_THROW(file.read(UINT64_MAX, 1), ToolError);
}

// Standard output pointed at a full disk for the duration of one test.
class StdoutTo {
 public:
  explicit StdoutTo(const char* path) {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    const int fd = ::open(path, O_WRONLY);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  ~StdoutTo() {
    std::fflush(stdout);
    std::clearerr(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_ = -1;
};

TEST(StandardOutput, LostOutputIsAFailureAndDeliveredOutputIsNot) {
  {
    StdoutTo null("/dev/null");
    std::printf("listing\n");
    EXPECT_NO_THROW(finish_standard_output());
  }
  std::string error;
  {
    StdoutTo full("/dev/full");
    std::printf("listing\n");
    try {
      finish_standard_output();
    } catch (const ToolError& e) {
      error = e.what();
    }
  }
  EXPECT_EQ(error, "standard output: cannot write: " + std::string(std::strerror(ENOSPC)));
}

}  // namespace
}  // namespace kelvo::toolkit

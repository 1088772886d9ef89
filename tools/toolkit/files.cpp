#include "tools/toolkit/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

namespace kelvo::toolkit {
namespace {

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& what, int error) {
  throw ToolError(SourcePos{path.string()}, what + ": " + std::strerror(error));
}

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, CloseFile>;

template <class Container>
Container read_whole(const std::filesystem::path& path) {
  FilePtr f(std::fopen(path.c_str(), "rb"));
  if (!f) fail(path, "cannot open", errno);
  Container data;
  char buffer[1 << 16];
  std::size_t got;
  do {
    got = std::fread(buffer, 1, sizeof buffer, f.get());
    data.insert(data.end(), buffer, buffer + got);
  } while (got == sizeof buffer);
  if (std::ferror(f.get())) fail(path, "cannot read", errno);  // a directory: EISDIR
  return data;
}

// A temporary file beside the target that becomes the target on commit()
// and is removed otherwise.
class PendingFile {
 public:
  explicit PendingFile(const std::filesystem::path& target) : target_(target) {
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
    std::random_device seed;
    int error = 0;
    for (int attempt = 0; attempt < 16 && !file_; ++attempt) {
      std::string name = ".";
      name += target.filename().string();
      name += ".tmp";
      name += std::to_string(seed() % 1000000);
      temporary_ = dir / name;
      file_.reset(std::fopen(temporary_.c_str(), "wbx"));  // exclusive: never another's file
      error = errno;
    }
    if (!file_) fail(target_, "cannot create a file beside it", error);
  }
  ~PendingFile() {
    file_.reset();
    if (!committed_) {
      std::error_code ignored;
      std::filesystem::remove(temporary_, ignored);
    }
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::filesystem::path& temporary() const { return temporary_; }

  void write(std::span<const std::uint8_t> data) {
    if (std::fwrite(data.data(), 1, data.size(), file_.get()) != data.size()) fail(target_, "cannot write", errno);
  }
  // Ends this side's writing: buffered bytes reach the file.
  void close() {
    if (!file_) return;
    const int status = std::fclose(file_.release());
    if (status != 0) fail(target_, "cannot write", errno);
  }
  void commit() {
    close();
    std::error_code ec;
    std::filesystem::rename(temporary_, target_, ec);
    if (ec) fail(target_, "cannot replace", ec.value());
    committed_ = true;
  }

 private:
  std::filesystem::path target_, temporary_;
  FilePtr file_;
  bool committed_ = false;
};

}  // namespace

Bytes read_file(const std::filesystem::path& path) { return read_whole<Bytes>(path); }

std::string read_text_file(const std::filesystem::path& path) { return read_whole<std::string>(path); }

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> data) {
  PendingFile file(path);
  file.write(data);
  file.commit();
}

void write_text_file(const std::filesystem::path& path, std::string_view text) {
  write_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void write_file_with(const std::filesystem::path& path,
                     const std::function<void(const std::filesystem::path& temporary)>& fill) {
  PendingFile file(path);
  file.close();
  fill(file.temporary());
  file.commit();
}

}  // namespace kelvo::toolkit

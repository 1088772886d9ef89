/*
 * Reads a host file whole into memory, and writes one by way of a uniquely named temporary file
 * beside the target that is renamed over it only after it has been fully written and closed. Every
 * failure is thrown as a MakeError naming the target path.
 */
#include "tools/kelvo-make/host_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "tools/kelvo-make/diagnostics.h"

namespace kelvo::make {

Bytes read_host_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    throw MakeError(SourcePos{path.string()}, "is a directory, not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw MakeError(SourcePos{path.string()}, std::string("cannot open: ") + std::strerror(errno));
  // The extra parentheses keep this from parsing as a function declaration.
  Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw MakeError(SourcePos{path.string()}, "read error");
  return data;
}

void write_host_file(const std::filesystem::path& path, std::span<const std::uint8_t> data) {
  // The temporary file lives in the target's own directory, so the final rename stays on one
  // filesystem.
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  std::filesystem::path temp;
  std::FILE* f = nullptr;
  std::random_device seed;
  // Tries up to 16 random names; "x" makes fopen fail when the name already exists.
  for (int attempt = 0; attempt < 16 && !f; ++attempt) {
    temp = dir / ("." + path.filename().string() + ".tmp" + std::to_string(seed() % 1000000));
    f = std::fopen(temp.string().c_str(), "wbx");  // exclusive: never clobber another's file
  }
  if (!f) throw MakeError(SourcePos{path.string()}, std::string("cannot create a file beside it: ") + std::strerror(errno));
  const bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose is checked too, since buffered data is flushed there and can fail.
  const bool closed = std::fclose(f) == 0;
  std::error_code ec;
  if (!written || !closed) {
    std::filesystem::remove(temp, ec);
    throw MakeError(SourcePos{path.string()}, "write error (disk full?)");
  }
  // On a failed rename the temporary file is removed and the old target is left as it was.
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    throw MakeError(SourcePos{path.string()}, "cannot replace: " + ec.message());
  }
}

}  // namespace kelvo::make

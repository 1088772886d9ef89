// Host door: DOS's files are the files of one host directory.
#include "platform/dos_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace kelvo::platform {

namespace {
// Uppercases only ASCII a to z and leaves every other byte as it is, so alias keys and host
// directory entries are compared under the same rule.
std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return u;
}

// Characters DOS does not allow in a file name it opens (wildcards included).
bool invalid_name_char(char c) {
  // The cast to unsigned keeps bytes 80h and above from being read as negative and refused as
  // control characters.
  const auto u = static_cast<unsigned char>(c);
  if (u < 0x20) return true;
  return std::string_view("*?\"<>|+=;,[]").find(c) != std::string_view::npos;
}
}  // namespace

DosFiles::DosFiles(std::string host_dir) : host_dir_(std::move(host_dir)), handles_(kHandles) {}

void DosFiles::add_alias(std::string_view dos_name, std::string host_path) {
  aliases_[upper(dos_name)] = std::move(host_path);
}

// The order of checks fixes the error code: separators, "..", and "." give path not found before
// characters are checked, so "A:*.*" gives 3, not 2. An alias is found before the directory is
// scanned, so it overrides a host file of the same name.
DosFiles::Resolved DosFiles::resolve(std::string_view dos_name) const {
  if (dos_name.find_first_of("/\\:") != std::string_view::npos || dos_name.find("..") != std::string_view::npos ||
      dos_name == ".")
    return {dos_error::kPathNotFound, {}};
  if (dos_name.empty() || std::any_of(dos_name.begin(), dos_name.end(), invalid_name_char))
    return {dos_error::kFileNotFound, {}};
  const std::string wanted = upper(dos_name);
  if (auto it = aliases_.find(wanted); it != aliases_.end()) return {0, it->second};

  // Several host names may differ only in case; the first in byte order wins,
  // so the choice does not depend on the order the host lists them in.
  std::error_code ec;
  // The error_code form turns a missing or unreadable host directory into path not found instead
  // of an exception.
  std::filesystem::directory_iterator dir(host_dir_, ec);
  if (ec) return {dos_error::kPathNotFound, {}};
  std::string best;
  bool best_is_dir = false;
  for (const auto& entry : dir) {
    const std::string name = entry.path().filename().string();
    if (upper(name) != wanted) continue;
    // Example: "Data.txt" and "DATA.TXT" both match "DATA.TXT"; 'A' (41h) sorts before 'a' (61h),
    // so "DATA.TXT" wins, and only the winner's directory flag counts.
    if (best.empty() || name < best) {
      best = name;
      best_is_dir = entry.is_directory(ec);
    }
  }
  if (best.empty()) return {dos_error::kFileNotFound, {}};
  if (best_is_dir) return {dos_error::kAccessDenied, {}};
  return {0, (std::filesystem::path(host_dir_) / best).string()};
}

DosResult DosFiles::open(std::string_view dos_name, std::uint8_t access) {
  // The access code is checked first, then the name, then write modes, so a write open of a
  // missing name reports file not found rather than access denied.
  const std::uint8_t mode = access & 7;
  if (mode > 2) return DosResult::error(dos_error::kInvalidAccessCode);
  const Resolved r = resolve(dos_name);
  if (r.error) return DosResult::error(r.error);
  if (mode != 0) return DosResult::error(dos_error::kAccessDenied);
  // Takes the lowest free slot from 5 up, so a handle freed by close is handed out again.
  int handle = kFirstFileHandle;
  while (handle < kHandles && handles_[std::size_t(handle)].file) ++handle;
  if (handle == kHandles) return DosResult::error(dos_error::kTooManyOpenFiles);
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(r.host_path.c_str(), "rb"));
  if (!f) return DosResult::error(dos_error::kAccessDenied);
  std::error_code ec;
  const auto size = std::filesystem::file_size(r.host_path, ec);
  OpenFile& slot = handles_[std::size_t(handle)];
  slot.file = std::move(f);
  slot.position = 0;
  // If the size cannot be read, it counts as 0, and every read of that handle then returns 0
  // bytes.
  slot.size = ec ? 0 : size;
  return DosResult::success(std::uint32_t(handle));
}

DosFiles::OpenFile* DosFiles::file_of(std::uint16_t handle) {
  // The handle is unsigned, so only the upper bound needs checking; slots 0 to 4 never hold a file
  // and report an invalid handle.
  if (handle >= kHandles || !handles_[handle].file) return nullptr;
  return &handles_[handle];
}

DosResult DosFiles::close(std::uint16_t handle) {
  OpenFile* f = file_of(handle);
  if (!f) return DosResult::error(dos_error::kInvalidHandle);
  f->file.reset();
  return DosResult::success(0);
}

DosResult DosFiles::read(std::uint16_t handle, std::span<std::uint8_t> out) {
  OpenFile* f = file_of(handle);
  if (!f) return DosResult::error(dos_error::kInvalidHandle);
  // An open handle with an empty span succeeds with 0, which lets Dos::read_file test the handle
  // alone. A position at or past the end also gives 0 without touching the host file.
  if (out.empty() || f->position >= f->size) return DosResult::success(0);
  // Seeks to the kept position before every read, because seek only changes position and does no
  // host I/O.
  if (fseeko(f->file.get(), off_t(f->position), SEEK_SET) != 0) return DosResult::error(dos_error::kAccessDenied);
  const std::size_t got = std::fread(out.data(), 1, out.size(), f->file.get());
  if (got == 0 && std::ferror(f->file.get())) {
    std::clearerr(f->file.get());
    return DosResult::error(dos_error::kAccessDenied);
  }
  f->position += std::uint32_t(got);
  return DosResult::success(std::uint32_t(got));
}

DosResult DosFiles::seek(std::uint16_t handle, std::uint8_t whence, std::uint32_t offset) {
  OpenFile* f = file_of(handle);
  if (!f) return DosResult::error(dos_error::kInvalidHandle);
  switch (whence) {
    case 0: f->position = offset; break;
    case 1: f->position += offset; break;
    // Example: size 100 and offset FFFFFFF6h wrap in 32 bits to position 90.
    case 2: f->position = std::uint32_t(f->size) + offset; break;
    default: return DosResult::error(dos_error::kInvalidFunction);
  }
  return DosResult::success(f->position);
}

void DosFiles::close_all() {
  for (auto& h : handles_) h.file.reset();
}

int DosFiles::open_count() const {
  return int(std::count_if(handles_.begin(), handles_.end(), [](const OpenFile& f) { return bool(f.file); }));
}

// Example: {"/c", "x"} gives " /c x". The cut at 126 leaves room in the PSP for the count byte at
// 80h and the closing CR.
std::string build_command_tail(std::span<const std::string> words) {
  std::string tail;
  for (const auto& w : words) tail += " " + w;
  if (tail.size() > 126) tail.resize(126);
  return tail;
}

}  // namespace kelvo::platform

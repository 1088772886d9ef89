// The archive behind the program image: opening the program's own file,
// finding where its MZ image ends, reading the directory.
#include <algorithm>
#include <cstring>

#include "content/content.h"
#include "program/dos_file.h"
#include "program/memory_map.h"

namespace kelvo {

namespace {
using platform::FarPtr;

constexpr FarPtr kReadBuffer{0, memory_map::kReadBufferSegment};
constexpr FarPtr kDirectory{0, memory_map::kDirectorySegment};

std::span<std::uint8_t> ram(platform::Machine& m, FarPtr at, std::uint32_t bytes) {
  return m.memory().ram(at.linear(), bytes);
}
}  // namespace

bool Content::open_archive() {
  auto& m = m_;
  // The timer keeps the music going while the main flow is busy with the file.
  clock_.set_background_tick(1);

  // The name is passed to DOS from the ReadBuffer, which holds nothing
  // between operations.
  auto name = ram(m, kReadBuffer, sizeof archive::kArchiveFileName);
  std::memcpy(name.data(), archive::kArchiveFileName, sizeof archive::kArchiveFileName);
  const auto handle = dos_file::open_for_reading(m, kReadBuffer);
  if (!handle) {
    fail_open(ArchiveFailure::FileNotFound, std::nullopt);
    return false;
  }
  const auto base = find_appended_archive(*handle);
  if (!base) {
    fail_open(ArchiveFailure::NoArchive, handle);
    return false;
  }
  archive_file = *handle;
  archive_base = *base;

  // The directory length word; bytes the read does not deliver count as zero.
  auto length_word = ram(m, kReadBuffer, 2);
  std::fill(length_word.begin(), length_word.end(), 0);
  dos_file::read(m, archive_file, kReadBuffer, 2);
  const std::uint16_t directory_bytes = archive::le16(length_word, 0);  // D: 64..6399 accepted
  if (directory_bytes == 0) {
    fail_open(ArchiveFailure::NoArchive, handle);
    return false;
  }
  // A length of 1 to 63 holds no whole entry: there would be no entry 0 to
  // show, so it fails like an empty directory.
  if (directory_bytes < archive::kEntryBytes || directory_bytes >= archive::kDirectoryLimit) {
    fail_open(ArchiveFailure::DirectoryLengthOutOfRange, handle);
    return false;
  }
  reader.last_entry_index = std::uint16_t(directory_bytes / archive::kEntryBytes - 1);

  // Bytes of a directory cut short by the end of the file stay zero.
  auto directory = ram(m, kDirectory, memory_map::kDirectoryBytes);
  std::fill(directory.begin(), directory.end(), 0);
  dos_file::read(m, archive_file, kDirectory, directory_bytes);

  archive_failure_ = ArchiveFailure::None;
  return true;
}

std::optional<std::uint32_t> Content::find_appended_archive(std::uint16_t handle) {
  auto& m = m_;
  const auto header_start = dos_file::seek(m, handle, dos_file::SeekFrom::Current, 0);
  if (!header_start) return std::nullopt;
  // A short header read is not detected: the missing bytes read as zero.
  auto header = ram(m, kReadBuffer, archive::kMzHeaderBytes);
  std::fill(header.begin(), header.end(), 0);
  if (!dos_file::read(m, handle, kReadBuffer, archive::kMzHeaderBytes)) return std::nullopt;
  const std::uint32_t archive_start =
      *header_start + archive::mz_image_bytes(header.first<archive::kMzHeaderBytes>());
  if (!dos_file::seek(m, handle, dos_file::SeekFrom::Start, archive_start)) return std::nullopt;
  return archive_start;
}

void Content::fail_open(ArchiveFailure why, std::optional<std::uint16_t> handle) {
  if (handle) dos_file::close(m_, *handle);
  archive_failure_ = why;
}

archive::ArticleEntry Content::entry(std::uint16_t index) const {
  // The index is bounded by the last entry index, which keeps it inside the
  // 6400-byte directory; an index past it reads as an empty entry.
  if (index > reader.last_entry_index || (index + 1u) * archive::kEntryBytes > memory_map::kDirectoryBytes)
    return {};
  const FarPtr at{std::uint16_t(index * archive::kEntryBytes), memory_map::kDirectorySegment};
  const auto raw = m_.memory().ram(at.linear(), archive::kEntryBytes);
  return archive::read_article_entry(raw.first<archive::kEntryBytes>());
}

std::uint16_t Content::page_count(std::uint16_t index) const {
  return std::min(entry(index).page_count, kMaxPages);
}

}  // namespace kelvo

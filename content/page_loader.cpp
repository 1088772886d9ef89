// load_entry: all pages of the loaded entry, read from the archive, unpacked,
// descrambled and laid out in the PageStore as ready screen cells.
//
// The ReadBuffer's layout while loading: its first half takes a page record's
// 6-byte header and then, over it, the packed bytes; its second half takes
// the unpacked planes.
#include <algorithm>

#include "content/content.h"
#include "program/dos_file.h"
#include "program/memory_map.h"

namespace kelvo {

namespace {
using platform::FarPtr;

constexpr FarPtr kPackedArea{0, memory_map::kReadBufferSegment};
constexpr FarPtr kPlaneArea{std::uint16_t(kPackedMaxBytes), memory_map::kReadBufferSegment};
static_assert(kPackedMaxBytes + kUnpackedMaxBytes == memory_map::kReadBufferBytes);
}  // namespace

void Content::load_entry() {
  auto& m = m_;
  const auto key = archive_key;
  const archive::ArticleEntry e = entry(reader.loaded_entry);
  const std::uint16_t pages = loaded_page_count();
  auto packed_area = m.memory().ram(kPackedArea.linear(), kPackedMaxBytes);
  auto planes = m.memory().ram(kPlaneArea.linear(), kUnpackedMaxBytes).first<kPlaneBytes>();

  // One seek; the entry's page records then follow each other. If the seek
  // fails, nothing is read from wherever the file pointer happens to be: the
  // entry's pages come out blank and without pictures.
  const bool positioned =
      dos_file::seek(m, archive_file, dos_file::SeekFrom::Start, archive_base + e.data_offset).has_value();

  for (std::uint16_t i = 0; i < pages; ++i) {
    // Whatever the reads below fail to deliver stays zero (header) or blank
    // (page): never the previous page's bytes.
    std::fill_n(packed_area.begin(), archive::kPageRecordHeaderBytes, std::uint8_t{0});
    fill_blank_planes(planes, key);
    std::size_t delivered = 0;
    if (positioned) {
      dos_file::read(m, archive_file, kPackedArea, archive::kPageRecordHeaderBytes);
      const auto header = archive::read_page_record_header(packed_area.first<archive::kPageRecordHeaderBytes>());
      picture_offsets[i] = header.picture_offset;
      // A packed page has room for 8192 bytes. Of a longer record only those
      // are read, and the rest is stepped over, so the next record is still
      // found where it starts.
      const auto wanted = std::uint16_t(std::min<std::size_t>(header.packed_bytes, kPackedMaxBytes));
      delivered = dos_file::read(m, archive_file, kPackedArea, wanted).value_or(0);
      if (header.packed_bytes > wanted)
        dos_file::seek(m, archive_file, dos_file::SeekFrom::Current, header.packed_bytes - wanted);
    } else {
      picture_offsets[i] = 0;
    }
    // Output past the 4000 bytes of the two planes is dropped by the bound.
    unpack_rle(std::span<const std::uint8_t>(packed_area.first(delivered)), planes);
    decode_page(planes, key, page_store_[i]);
  }
}

const PageImage& Content::page_image(std::uint16_t page) const {
  const std::size_t slot = std::clamp<std::size_t>(page, 1, kMaxPages) - 1;
  return page_store_[slot];
}

std::uint32_t Content::current_picture_offset() const {
  const std::uint16_t page = reader.current_page;
  if (page == 0 || page > loaded_page_count()) return 0;
  return picture_offsets[page - 1u];
}

}  // namespace kelvo

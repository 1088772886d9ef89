/*
 * Lays an issue out as bytes: a DOS stub carrying the song, then the directory's length, the
 * directory entries, the page records and the scrambled picture records. Every offset stored in an
 * entry or record counts from the archive start, just after the stub. Because the directory's size
 * follows from the article count alone, page records are built first, so each article's data
 * offset is known before its entry is written. Picture offsets are patched into the page records
 * once the pictures have been placed after them.
 */
#include <stdexcept>

#include "tools/kelvo-make/dos_stub.h"
#include "tools/kelvo-make/issue.h"
#include "tools/kelvo-make/page_coding.h"

namespace kelvo::make {

Bytes write_issue(const Issue& issue, std::uint16_t key) {
  const std::size_t entries = issue.articles.size();
  if (entries == 0 || entries > kMaxArticles)
    throw std::invalid_argument("an issue holds 1 to 99 articles");

  // Page records first, so that every offset is known before it is written.
  Bytes records;
  // The records follow the directory length field and the fixed-size entries. With 3 articles, the
  // first record lies at kDirectoryLengthBytes + 3 * kEntryBytes from the archive start.
  const std::size_t records_start = archive::kDirectoryLengthBytes + entries * kEntryBytes;
  std::vector<std::uint32_t> data_offsets;
  // Each fixup is the position of a page record's 32-bit picture field. The placeholder 0 written
  // below stays 0 for a page without a picture, which is how a reader sees "none".
  std::vector<std::size_t> picture_fixups;  // where in `records` a picture offset goes
  std::vector<int> picture_of_fixup;
  for (const IssueArticle& article : issue.articles) {
    data_offsets.push_back(static_cast<std::uint32_t>(records_start + records.size()));
    for (const IssuePage& page : article.pages) {
      const Bytes packed = pack_rle(page_planes(page.screen, key));
      put16(records, static_cast<unsigned>(packed.size()));  // at most 4032 of 8192
      if (page.picture >= 0) {
        picture_fixups.push_back(records.size());
        picture_of_fixup.push_back(page.picture);
      }
      put32(records, 0);
      records.insert(records.end(), packed.begin(), packed.end());
    }
  }

  Bytes pictures;
  std::vector<std::uint32_t> picture_offsets;
  for (const Picture& picture : issue.pictures) {
    // Pictures follow the last page record, so their offsets are known only once all records are
    // built.
    picture_offsets.push_back(static_cast<std::uint32_t>(records_start + records.size() + pictures.size()));
    Bytes record = write_pcx(picture);
    scramble_record(record, key);
    pictures.insert(pictures.end(), record.begin(), record.end());
  }
  // A page's picture index past issue.pictures makes at() throw std::out_of_range rather than
  // write a wrong offset.
  for (std::size_t k = 0; k < picture_fixups.size(); ++k)
    set32(records, picture_fixups[k], picture_offsets.at(static_cast<std::size_t>(picture_of_fixup[k])));

  Bytes out = dos_stub(issue.song);
  put16(out, static_cast<unsigned>(entries * kEntryBytes));
  for (std::size_t e = 0; e < entries; ++e) {
    const IssueArticle& article = issue.articles[e];
    // A file name must leave room for its NUL within kFileNameField. The entry is zero-filled, so
    // a short title or name is padded with zeros.
    if (article.title.size() > kTitleMax || article.file_name.size() >= kFileNameField)
      throw std::invalid_argument("title or file name too long");
    Bytes entry(kEntryBytes, 0);
    std::copy(article.title.begin(), article.title.end(), entry.begin());
    std::copy(article.file_name.begin(), article.file_name.end(), entry.begin() + archive::entry::kFileName);
    set32(entry, archive::entry::kDataOffset, data_offsets[e]);
    set32(entry, archive::entry::kReserved, 0);
    set16(entry, archive::entry::kPageCount, static_cast<unsigned>(article.pages.size()));
    out.insert(out.end(), entry.begin(), entry.end());
  }
  out.insert(out.end(), records.begin(), records.end());
  out.insert(out.end(), pictures.begin(), pictures.end());
  return out;
}

}  // namespace kelvo::make

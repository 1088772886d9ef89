/*
 * Parses an issue file back into a ReadIssue, collecting problems and notes rather than stopping
 * at the first one. The MZ header's page counts give the archive's start, and its locator may give
 * a carried song. The directory's entries each lead to up to 15 consecutive page records, each
 * unpacked with unpack_rle and page_from_planes. Each distinct picture offset is decoded once and
 * shared by index. When a picture fails to decode, picture_key checks whether its scrambled header
 * fits another key. whole() tells whether to_issue() may be called.
 */
#include "tools/kelvo-make/issue_reader.h"

#include <cstdio>
#include <algorithm>
#include <map>

#include "formats/carried_song_format.h"
#include "formats/pcx_format.h"
#include "tools/kelvo-make/dos_stub.h"
#include "tools/kelvo-make/page_coding.h"

namespace kelvo::make {
namespace {

// Uppercase hex with an 'h' suffix, e.g. 4096 gives "1000h".
std::string hex(std::uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%llXh", static_cast<unsigned long long>(v));
  return buf;
}

// Stops at the first NUL. A field with no NUL yields all its bytes, which is how callers detect a
// missing terminator.
std::string field_string(std::span<const std::uint8_t> bytes) {
  std::string s;
  for (std::uint8_t b : bytes) {
    if (b == 0) break;
    s += static_cast<char>(b);
  }
  return s;
}

// The archive: the part of the file behind the program image, read in pieces.
struct Archive {
  // Held by reference: the IssueSource must outlive the Archive.
  const IssueSource& source;
  std::uint64_t start = 0;
  std::uint64_t size = 0;

  // `length` bytes at `at`, cut short at the end of the file.
  Bytes bytes(std::uint64_t at, std::size_t length) const {
    // Offsets are relative to the archive's start; reading at or past its end gives no bytes.
    if (at >= size) return {};
    return source.read(start + at, static_cast<std::size_t>(std::min<std::uint64_t>(length, size - at)));
  }
};

// A page record is a 6-byte head (16-bit packed length, 32-bit picture offset) followed by the
// packed planes. Any problem returns early and leaves page.screen empty.
void read_page(const Archive& archive, std::uint32_t at, std::uint16_t key, ReadPage& page) {
  page.record_offset = at;
  if (!span_fits(at, 6, archive.size)) {
    page.problems.push_back("page record at " + hex(at) + " lies beyond the end of the archive");
    return;
  }
  const Bytes head = archive.bytes(at, 6);
  page.packed_length = get16(head, 0);
  page.picture_offset = get32(head, 2);
  // An over-long length is reported, but unpacking is still attempted.
  if (page.packed_length > kMaxPackedLength)
    page.problems.push_back("packed length " + std::to_string(page.packed_length) +
                            " exceeds the reader's 8192 bytes");
  // Widened to 64 bits so at + 6 cannot wrap.
  if (!span_fits(std::uint64_t{at} + 6, page.packed_length, archive.size)) {
    page.problems.push_back("packed page at " + hex(at + 6) + " (" + std::to_string(page.packed_length) +
                            " bytes) runs past the end of the archive");
    return;
  }
  std::string error;
  const auto planes = unpack_rle(archive.bytes(std::uint64_t{at} + 6, page.packed_length), kMaxPackedLength, error);
  if (!planes) {
    page.problems.push_back(error);
    return;
  }
  if (planes->size() < kPlaneBytes) {
    page.problems.push_back("the packed page unpacks to " + std::to_string(planes->size()) +
                            " bytes, not 4000");
    return;
  }
  // Extra bytes only earn a note, since the reader ignores them.
  if (planes->size() > kPlaneBytes)
    page.notes.push_back("the packed page unpacks to more than 4000 bytes; the reader ignores the rest");
  page.screen = page_from_planes(*planes, key);
}

// The key a scrambled picture record was scrambled with, where its header
// says so: byte 0 is always 0Ah and byte 2 is 1 (both XOR the key's low
// byte); bits per pixel (byte 3) and planes (byte 65) are 1 and 4 or 8 and 1
// (both XOR the high byte). Nothing when the bytes fit no key.
std::optional<std::uint16_t> picture_key(std::span<const std::uint8_t> record) {
  // Byte kPlanes must exist to test either candidate format.
  if (record.size() <= pcx_format::header::kPlanes) return std::nullopt;
  // The low key byte follows from the known manufacturer byte and is confirmed by the encoding
  // byte.
  const std::uint8_t lo = record[0] ^ pcx_format::kManufacturerZsoft;
  if ((record[pcx_format::header::kEncoding] ^ lo) != pcx_format::kEncodingRle) return std::nullopt;
  // Example with key 1234h and a 4-plane record: byte 3 is 01h^12h = 13h, so hi = 13h^1 = 12h; the
  // planes byte 04h^12h = 16h gives 16h^12h = 4, so the key is 1234h.
  for (const auto& [bits, planes] : {std::pair{1, 4}, std::pair{8, 1}}) {
    const std::uint8_t hi = record[pcx_format::header::kBitsPerPixel] ^ std::uint8_t(bits);
    if ((record[pcx_format::header::kPlanes] ^ hi) == planes) return std::uint16_t(lo | (hi << 8));
  }
  return std::nullopt;
}

}  // namespace

// Notes do not count. to_issue() dereferences every screen and picture, so it may only be called
// when this returns true.
bool ReadIssue::whole() const {
  if (!problems.empty()) return false;
  for (const ReadArticle& a : articles) {
    if (!a.problems.empty()) return false;
    for (const ReadPage& p : a.pages)
      if (!p.problems.empty() || !p.screen) return false;
  }
  for (const ReadPicture& p : pictures)
    if (!p.picture) return false;
  return true;
}

// Pictures are copied in order, so each page's picture index still points to the same picture.
Issue ReadIssue::to_issue() const {
  Issue issue;
  issue.song = song;
  for (const ReadPicture& p : pictures) issue.pictures.push_back(*p.picture);
  for (const ReadArticle& a : articles) {
    IssueArticle article{a.title, a.file_name, {}};
    for (const ReadPage& p : a.pages) article.pages.push_back({*p.screen, p.picture});
    issue.articles.push_back(std::move(article));
  }
  return issue;
}

ReadIssue read_issue(const IssueSource& file, std::uint16_t key) {
  ReadIssue issue;
  // Reads only the first kHeaderBytes (or the whole file if shorter), which is enough for the MZ
  // header and the song locator.
  const Bytes head = file.read(0, static_cast<std::size_t>(std::min<std::uint64_t>(file.size, carried_song::kHeaderBytes)));
  std::uint32_t image_length = 0;
  if (!mz_image_length(head, image_length)) {
    issue.problems.push_back("not a DOS program: the MZ header is missing or gives no pages");
    return issue;
  }
  issue.archive_start = image_length;
  if (const auto place = carried_song::find_song(head)) {
    // The song's bounds are checked before reading, so the read never runs past the file.
    if (!span_fits(place->offset, place->length, file.size)) {
      issue.problems.push_back("the song (" + std::to_string(place->length) + " bytes at " + hex(place->offset) +
                               ") runs past the end of the file");
      return issue;
    }
    issue.song_offset = place->offset;
    issue.song = file.read(place->offset, place->length);
  }
  if (image_length >= file.size) {
    issue.problems.push_back("nothing is appended behind the " + std::to_string(image_length) +
                             "-byte DOS program: no archive");
    return issue;
  }
  const Archive archive{file, image_length, file.size - image_length};
  if (archive.size < 2) {
    issue.problems.push_back("the archive is cut short before its directory length");
    return issue;
  }
  issue.directory_bytes = get16(archive.bytes(0, 2), 0);
  // The lower bound requires at least one whole entry.
  if (issue.directory_bytes < kEntryBytes || issue.directory_bytes > kMaxDirectoryBytes) {
    issue.problems.push_back("directory length " + std::to_string(issue.directory_bytes) +
                             ": the reader accepts 64 to 6399 bytes");
    return issue;
  }
  if (!span_fits(2, issue.directory_bytes, archive.size)) {
    issue.problems.push_back("the directory (" + std::to_string(issue.directory_bytes) +
                             " bytes) is cut short by the end of the file");
    return issue;
  }
  if (issue.directory_bytes % kEntryBytes != 0)
    issue.notes.push_back("directory length " + std::to_string(issue.directory_bytes) +
                          " is no whole number of entries; the reader ignores the bytes behind the last entry");

  // Maps a picture record's offset to its index in issue.pictures, so pages that share an offset
  // share one decoded picture, kept in order of first use.
  std::map<std::uint32_t, int> picture_index;
  const Bytes directory = archive.bytes(archive::kDirectoryLengthBytes, issue.directory_bytes);
  // Integer division drops a trailing partial entry, as the note above says.
  const std::size_t entries = issue.directory_bytes / kEntryBytes;
  for (std::size_t e = 0; e < entries; ++e) {
    const auto entry = std::span(directory).subspan(e * kEntryBytes, kEntryBytes);
    ReadArticle article;
    article.title = field_string(entry.first(archive::kTitleFieldBytes));
    article.file_name = field_string(entry.subspan(archive::entry::kFileName, archive::entry::kFileNameBytes));
    article.data_offset = get32(entry, archive::entry::kDataOffset);
    article.page_count = get16(entry, archive::entry::kPageCount);
    if (article.title.size() > kTitleMax)
      article.problems.push_back("the title field has no NUL behind 40 characters");
    if (article.file_name.size() >= kFileNameField)
      article.problems.push_back("the file name field has no NUL");
    // Rejects controls, the space, DEL and every byte above 7Eh.
    for (char c : article.file_name)
      if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
        article.problems.push_back("the file name field holds a character that is no printable ASCII");
        break;
      }
    if (article.page_count > static_cast<unsigned>(15))
      article.problems.push_back(std::to_string(article.page_count) +
                                 " pages; the reader shows an article's first 15");
    std::uint64_t at = article.data_offset;
    const unsigned shown = std::min(article.page_count, 15u);
    // Page records lie back to back: each next one starts at at + 6 + packed length.
    for (unsigned p = 0; p < shown; ++p) {
      ReadPage page;
      // The running sum is 64-bit and can pass 32 bits after many pages.
      if (at > 0xFFFFFFFFu) {
        page.problems.push_back("page record lies beyond 4 GB");
        article.pages.push_back(std::move(page));
        break;
      }
      read_page(archive, static_cast<std::uint32_t>(at), key, page);
      // The picture offset is trusted only when the 6-byte head lay inside the archive.
      const bool framed = span_fits(at, 6, archive.size);
      if (page.picture_offset != 0 && framed) {
        auto found = picture_index.find(page.picture_offset);
        if (found == picture_index.end()) {
          ReadPicture picture;
          picture.offset = page.picture_offset;
          if (picture.offset >= archive.size) {
            picture.problem = "picture record at " + hex(picture.offset) + " lies beyond the end of the archive";
          } else {
            // Unscramble a copy of everything from the record on; the record's
            // length is known only once its image has been decoded.
            constexpr std::size_t kLongestRecord = 128 + 2 * 153600 + 769;
            // Reads up to the longest possible record, cut at the archive's end; the copy is
            // unscrambled in place.
            Bytes record = archive.bytes(picture.offset, kLongestRecord);
            // The scrambled head is kept because scramble_record changes `record`, and picture_key
            // needs the original bytes.
            const Bytes scrambled_head(record.begin(), record.begin() + std::min<std::size_t>(record.size(), 128));
            scramble_record(record, key);
            bool ok = false;
            std::string error;
            Picture decoded = read_picture_record(record, picture.record_bytes, error, ok);
            if (ok) picture.picture = std::move(decoded);
            else picture.problem = error + " (record at " + hex(picture.offset) + ")";
            // Only the first other key found is kept.
            if (!ok && !issue.likely_key) {
              const auto found_key = picture_key(scrambled_head);
              if (found_key && *found_key != key) issue.likely_key = found_key;
            }
          }
          // Failed pictures are recorded too, so later pages at the same offset do not decode
          // again and report the same problem.
          found = picture_index.emplace(page.picture_offset, static_cast<int>(issue.pictures.size())).first;
          issue.pictures.push_back(std::move(picture));
        }
        page.picture = found->second;
        if (!issue.pictures[found->second].picture)
          page.problems.push_back(issue.pictures[found->second].problem);
      }
      // Without a framed head the packed length is unknown, so the article's walk ends after this
      // page.
      const bool stop = !framed;
      at += 6 + std::uint64_t{page.packed_length};
      article.pages.push_back(std::move(page));
      if (stop) break;
    }
    issue.articles.push_back(std::move(article));
  }
  // All key mismatches are summed up as a single issue-level problem.
  if (issue.likely_key) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(*issue.likely_key));
    issue.problems.push_back(std::string("the issue was scrambled with another key: its pictures' headers say ") + text +
                             " (try --key " + text + ")");
  }
  return issue;
}

// The lambda captures `file` by reference, so the returned source must not outlive it.
IssueSource issue_source(const toolkit::InputFile& file) {
  return {file.size(), [&file](std::uint64_t offset, std::size_t length) { return file.read(offset, length); }};
}

// The span is copied, but the bytes it views must outlive the call; the reads in this file are
// clipped to the file size before subspan is called.
ReadIssue read_issue(std::span<const std::uint8_t> file, std::uint16_t key) {
  const IssueSource source{file.size(), [file](std::uint64_t offset, std::size_t length) {
                             const auto part = file.subspan(static_cast<std::size_t>(offset), length);
                             return Bytes(part.begin(), part.end());
                           }};
  return read_issue(source, key);
}

}  // namespace kelvo::make

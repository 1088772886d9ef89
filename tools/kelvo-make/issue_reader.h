// Reading an issue file back (list, unpack). Every field is bounds-checked:
// a damaged or hostile file gives messages, never a crash or a read outside
// the file's bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/kelvo-make/issue.h"
#include "tools/toolkit/files.h"

namespace kelvo::make {

struct ReadPage {
  std::uint32_t record_offset = 0;  // relative to the archive start
  std::uint32_t packed_length = 0;
  std::uint32_t picture_offset = 0;  // 0: none
  std::optional<ScreenPage> screen;  // absent when the page is damaged
  int picture = -1;                  // index into ReadIssue::pictures
  std::vector<std::string> problems;  // damage: the page cannot be read back
  std::vector<std::string> notes;     // oddities the reader tolerates
};

struct ReadPicture {
  std::uint32_t offset = 0;
  std::size_t record_bytes = 0;
  std::optional<Picture> picture;  // absent when the record is damaged
  std::string problem;
};

struct ReadArticle {
  std::string title;      // code page 437
  std::string file_name;  // as stored, up to its NUL
  std::uint32_t data_offset = 0;
  unsigned page_count = 0;  // as stored
  std::vector<ReadPage> pages;
  std::vector<std::string> problems;
};

struct ReadIssue {
  std::uint32_t archive_start = 0;
  std::uint32_t song_offset = 0;  // where the carried song lies in the file; 0: none
  Bytes song;                     // the module image the issue carries; empty: none
  unsigned directory_bytes = 0;
  std::vector<ReadArticle> articles;
  std::vector<ReadPicture> pictures;  // in order of first use
  std::vector<std::string> problems;  // the file as a whole
  std::vector<std::string> notes;     // oddities the reader tolerates
  std::optional<std::uint16_t> likely_key;  // another key the pictures' headers point to

  // True when nothing anywhere is damaged.
  bool whole() const;
  // The issue for building again; only for a whole issue.
  Issue to_issue() const;
};

// Where an issue's bytes come from: the file's size and a reader of the bytes
// at an offset (asked only within the size). read_issue asks for what it
// needs, the header, the song, the directory, each page record and picture,
// so a huge or sparse file costs what its issue holds, not its size.
struct IssueSource {
  std::uint64_t size = 0;
  std::function<Bytes(std::uint64_t offset, std::size_t length)> read;
};

// Reads an issue. Problems are collected, not thrown (the source may throw
// when the file cannot be read).
ReadIssue read_issue(const IssueSource& source, std::uint16_t key);
// A file opened for reading in parts, as the source of an issue.
IssueSource issue_source(const toolkit::InputFile& file);
// The same over a whole file in memory.
ReadIssue read_issue(std::span<const std::uint8_t> file, std::uint16_t key);

}  // namespace kelvo::make

// An issue in memory, as kelvo-make builds it and reads it back: articles in
// menu order, their pages, and the pictures the pages show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/archive_format.h"
#include "tools/kelvo-make/pcx.h"
#include "tools/kelvo-make/screen_page.h"

namespace kelvo::make {

constexpr std::size_t kTitleMax = 40;       // characters, NUL behind them
constexpr std::size_t kFileNameField = 13;  // 8.3 name and its NUL
constexpr std::size_t kEntryBytes = archive::kEntryBytes;
constexpr std::size_t kMaxDirectoryBytes = 6399;  // the reader refuses 6400 and more
constexpr std::size_t kMaxArticles = kMaxDirectoryBytes / kEntryBytes;  // 99

struct IssuePage {
  ScreenPage screen;
  int picture = -1;  // index into Issue::pictures; -1: none
};

struct IssueArticle {
  std::string title;      // code page 437, at most 40 characters
  std::string file_name;  // the entry's 8.3 name field (data only), at most 12 characters
  std::vector<IssuePage> pages;
};

struct Issue {
  std::vector<IssueArticle> articles;
  std::vector<Picture> pictures;  // each stored once, however many pages show it
  Bytes song;                     // the module image the issue carries; empty: the reader's own song
};

// The issue file: the DOS stub (with the song inside its load image when the
// issue carries one), then the archive scrambled with `key`.
// Layout: directory length, directory, every article's page records in
// menu order, then the picture records in order of first use.
Bytes write_issue(const Issue& issue, std::uint16_t key);

}  // namespace kelvo::make

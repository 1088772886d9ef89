// The issue manifest (TOML). Example:
//
//   [[article]]
//   title = "A reader's guide to the keys"   # UTF-8, at most 40 characters
//   name = "KEYS.TXT"                         # the entry's 8.3 name field (data only)
//   pages = [
//     "keys.txt",                             # one source; a .txt may make several pages
//     { source = "menu.ans", picture = "menu.pcx" },
//     { source = "photo.txt", picture = "photo.png", picture_form = "320x200x256" },
//     { source = "logo.ans", own_font = true }, # bit-7 cells are meant: no warning
//   ]
//
// A song for the issue goes before the articles: music = "song.mod" (a
// ProTracker module, converted) or "song.kmi" (a module image as it is).
//
// Page sources are .ans (ANSI art), .bin (4000 bytes: 80 x 25 cells of
// character and stored attribute) or .txt (prose with markup). Paths are
// relative to the manifest's directory, then to each --search directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/kelvo-make/diagnostics.h"
#include "tools/kelvo-make/issue.h"

namespace kelvo::make {

struct ManifestPage {
  std::string source;
  std::string picture;  // empty: none; .pcx as it is, or .png converted
  std::string picture_form;  // a PNG's form: "640x480x16" or "320x200x256"; empty: by its width
  bool own_font = false;
  SourcePos where;
};

struct ManifestArticle {
  std::string title;      // code page 437, checked
  std::string file_name;  // checked as an 8.3 name
  std::vector<ManifestPage> pages;
  SourcePos where;
};

struct Manifest {
  std::string music;  // the song the issue carries (.mod or .kmi); empty: the reader's own
  SourcePos music_at;
  std::vector<ManifestArticle> articles;
  Diagnostics diagnostics;  // warnings about the manifest itself (titles)
};

// Parses and checks the manifest text; errors name `file`, line and column.
Manifest parse_manifest(std::string_view text, const std::string& file);

// Loads every page and picture the manifest names and lays the issue out.
// Relative paths are looked up in `base`, then in each of `search`.
Issue assemble_issue(const Manifest& manifest, const std::filesystem::path& base,
                     const std::vector<std::filesystem::path>& search, Diagnostics& diagnostics);

// Writes a manifest for an issue whose pages and pictures are files named
// by `page_file(article, page)` and `picture_file(index)`, and whose song,
// when it carries one, is `song_file`.
std::string manifest_text(const Issue& issue, const std::string& comment, const std::string& song_file,
                          std::string (*page_file)(std::size_t, std::size_t),
                          std::string (*picture_file)(std::size_t));

}  // namespace kelvo::make

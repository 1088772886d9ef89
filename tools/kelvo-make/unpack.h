// Writing an issue out as a manifest with its pages and pictures.
#pragma once

#include <filesystem>
#include <string>

#include "tools/kelvo-make/issue.h"

namespace kelvo::make {

// Output names come from numbers only, never from the issue's contents.
std::string unpacked_page_name(std::size_t article, std::size_t page);
std::string unpacked_picture_name(std::size_t index);
inline constexpr const char* kUnpackedSongName = "song.kmi";

// Writes DIR/issue.toml, the pages (.bin and .ans), the pictures (.pcx) and
// the song (song.kmi).
void unpack_issue(const Issue& issue, const std::filesystem::path& dir, const std::string& origin);

}  // namespace kelvo::make

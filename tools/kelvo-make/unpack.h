// Writing an issue out as a manifest with its pages and pictures.
#pragma once

#include <filesystem>
#include <string>

#include "tools/kelvo-make/issue.h"

namespace kelvo::make {

// Output names come from numbers only, never from the issue's contents.
std::string unpacked_page_name(std::size_t article, std::size_t page);
std::string unpacked_picture_name(std::size_t index);

// Writes DIR/issue.toml, the pages (.bin and .ans) and the pictures (.pcx).
void unpack_issue(const Issue& issue, const std::filesystem::path& dir, const std::string& origin);

}  // namespace kelvo::make

// The tools' host files: read whole, written all or nothing. Failures throw
// a ToolError that names the file and the system's reason.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/toolkit/diagnostics.h"

namespace kelvo::toolkit {

using Bytes = std::vector<std::uint8_t>;

// The whole file, as bytes or as text (the same bytes, unchanged).
// "issue.toml: cannot open: No such file or directory".
Bytes read_file(const std::filesystem::path& path);
std::string read_text_file(const std::filesystem::path& path);

// Writes `path` all or nothing: the data goes into a new temporary file in
// the same directory, which is renamed over `path` only once everything is
// written. When anything fails the old file is left as it was and the
// temporary file is removed.
void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> data);
void write_text_file(const std::filesystem::path& path, std::string_view text);

// The same for writers that open a file by name (WAV, PNG): `fill` writes
// the temporary file it is given. When `fill` returns, that file replaces
// `path`; when it throws, `path` stays as it was and the exception goes on.
void write_file_with(const std::filesystem::path& path,
                     const std::function<void(const std::filesystem::path& temporary)>& fill);

}  // namespace kelvo::toolkit

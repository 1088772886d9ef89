// kelvo-make build: manifest and sources to an issue file.
#include <filesystem>
#include <iostream>

#include "formats/archive_key.h"
#include "tools/kelvo-make/commands.h"
#include "tools/kelvo-make/host_files.h"
#include "tools/kelvo-make/issue.h"
#include "tools/kelvo-make/manifest.h"

namespace kelvo::make {
namespace {

constexpr const char* kBuildHelp = R"(usage: kelvo-make build MANIFEST [-o kelvo17.exe] [--key HEX] [--search DIR]...

Builds an issue: a small DOS program (it tells DOS users to open the file
with the Kelvo reader) with the articles appended, pages run-length packed
and, like the pictures, scrambled with the key.

  -o FILE       the issue to write (default kelvo17.exe, the name the
                reader opens)
  --key HEX     the scrambling key, four hex digits, 0x optional; the
                default is the reader's own default
  --search DIR  another directory to look for page and picture files in,
                after the manifest's own directory (may be repeated)

The manifest (TOML) lists the articles in menu order:

  [[article]]
  title = "A reader's guide"        # UTF-8, at most 40 characters
  name = "GUIDE.TXT"                # the entry's 8.3 name (kept as data)
  pages = [ "guide.txt",
            { source = "map.ans", picture = "map.pcx", own_font = true } ]

Pages: .ans (ANSI art), .bin (4000 bytes of character and attribute cells)
or .txt (prose with markup: # heading, ## subheading, - item, | verbatim,
@center, ---, @page, {yellow}, {white on blue}, {own lightred}, {/}), laid
out and split into pages by itself. At most 15 pages per article.
Pictures: .pcx, 640x480 in 16 colours or 320x200 in 256 colours.

Attributes of .ans and .bin pages are kept as they stand, in the PC's form:
low nibble ink (0-15), bits 4-6 paper (0-7). Bit 7, which DOS shows as
blink or a bright background, selects the magazine's own font in the
reader: the cell's ink is then the high nibble (8-15) and its paper the low
nibble. ANSI art that blinks or uses bright backgrounds is therefore
reported with a warning (file, line and column) unless the page says
own_font = true; it is never changed.
)";

}  // namespace

int cmd_build(const Args& args) {
  std::string manifest_path, output = "kelvo17.exe";
  std::uint16_t key = formats::kDefaultArchiveKey;
  std::vector<std::filesystem::path> search;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    if (a == "--help" || a == "-h") {
      std::cout << kBuildHelp;
      return 0;
    } else if (a == "-o" && has_value) {
      output = args[++i];
    } else if (a == "--key" && has_value) {
      const auto parsed = formats::parse_archive_key(args[++i]);
      if (!parsed) {
        std::cerr << "kelvo-make build: --key takes four hex digits (for example 4B17 or 0x4B17), not '"
                  << args[i] << "'\n";
        return 2;
      }
      key = *parsed;
    } else if (a == "--search" && has_value) {
      search.emplace_back(args[++i]);
    } else if (!a.empty() && a[0] != '-' && manifest_path.empty()) {
      manifest_path = a;
    } else {
      std::cerr << "kelvo-make build: unexpected argument '" << a << "'\n" << kBuildHelp;
      return 2;
    }
  }
  if (manifest_path.empty()) {
    std::cerr << kBuildHelp;
    return 2;
  }
  try {
    const Bytes text = read_host_file(manifest_path);
    const Manifest manifest =
        parse_manifest(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), manifest_path);
    Diagnostics diagnostics;
    const Issue issue = assemble_issue(manifest, std::filesystem::path(manifest_path).parent_path(), search, diagnostics);
    for (const std::string& w : diagnostics.warnings()) std::cerr << w << '\n';
    const Bytes file = write_issue(issue, key);
    write_host_file(output, file);
    std::size_t pages = 0;
    for (const IssueArticle& article : issue.articles) pages += article.pages.size();
    std::cout << output << ": " << issue.articles.size() << " articles, " << pages << " pages, "
              << issue.pictures.size() << " pictures, " << file.size() << " bytes, key " << formats::archive_key_text(key) << '\n';
    return 0;
  } catch (const MakeError& e) {
    std::cerr << e.what() << '\n';
    return 1;
  } catch (const std::exception& e) {
    std::cerr << manifest_path << ": " << e.what() << '\n';
    return 1;
  }
}

}  // namespace kelvo::make

// kelvo-make build: manifest and sources to an issue file.
#include <filesystem>
#include <iostream>

#include "tools/kelvo-make/commands.h"
#include "tools/kelvo-make/counted.h"
#include "tools/kelvo-make/issue.h"
#include "tools/kelvo-make/key_option.h"
#include "tools/kelvo-make/manifest.h"
#include "tools/toolkit/files.h"

namespace kelvo::make {
namespace {

// Options for build; --search may be given more than once, and values("--search") below returns
// every occurrence in command-line order.
constexpr toolkit::OptionSpec kBuildOptions[] = {
    {.name = "--output",
     .takes = toolkit::Takes::Value,
     .help = "the issue to write (default kelvo17.exe, the name the\nreader opens)",
     .value_name = "FILE",
     .alias = 'o'},
    kKeyOption,
    {.name = "--search",
     .takes = toolkit::Takes::Value,
     .help = "another directory to look for page and picture files in,\nafter the manifest's own directory (may be repeated)",
     .value_name = "DIR",
     .repeats = true},
};

constexpr const char* kAbout = R"(Builds an issue: a small DOS program (it tells DOS users to open the file
with the Kelvo reader) with the articles appended, pages run-length packed
and, like the pictures, scrambled with the key.
)";

constexpr const char* kDetails = R"(The manifest (TOML) lists the articles in menu order:

  [[article]]
  title = "A reader's guide"        # UTF-8, at most 40 characters
  name = "GUIDE.TXT"                # the entry's 8.3 name (kept as data)
  pages = [ "guide.txt",
            { source = "map.ans", picture = "map.pcx", own_font = true } ]

Pages: .ans (ANSI art), .bin (4000 bytes of character and attribute cells)
or .txt (prose with markup: # heading, ## subheading, - item, | verbatim,
@center, ---, @page, {yellow}, {white on blue}, {own lightred}, {/}), laid
out and split into pages by itself. At most 15 pages per article.
Pictures: .pcx, 640x480 in 16 colours or 320x200 in 256 colours, or .png
of any size, fitted (aspect kept, on black) and quantised to the form the
page's picture_form names: "640x480x16" or "320x200x256" (default: the
first for PNGs wider than 320 pixels). The build reports each PNG's mean
error. A song: music = "song.mod" (or a .kmi module image) before the
first [[article]]; the reader plays it instead of its own.

Attributes of .ans and .bin pages are kept as they stand, in the PC's form:
low nibble ink (0-15), bits 4-6 paper (0-7). Bit 7, which DOS shows as
blink or a bright background, selects the magazine's own font in the
reader: the cell's ink is then the high nibble (8-15) and its paper the low
nibble. ANSI art that blinks or uses bright backgrounds is therefore
reported with a warning (file, line and column) unless the page says
own_font = true; it is never changed.
)";

// A manifest lists at most a few hundred pages; more than this is no manifest.
constexpr std::uint64_t kMaxManifestBytes = 1u << 20;

}  // namespace

const toolkit::CommandSpec& build_command() {
  // The spec is a function-local static, so every call returns the same object; cmd_build calls
  // build_command() twice, once to read the command line and once for the key option, and both see
  // one table.
  static const toolkit::CommandSpec spec{.program = "kelvo-make build",
                                         .operands = "MANIFEST",
                                         .min_operands = 1,
                                         .max_operands = 1,
                                         .options = kBuildOptions,
                                         .about = kAbout,
                                         .details = kDetails};
  return spec;
}

// Exit status: whatever read_command_line settles on itself, 2 when the key cannot be used, 1 when
// reading, assembling or writing throws, and 0 after the issue is written and summarised.
int cmd_build(const Args& args) {
  const toolkit::CommandLine line = toolkit::read_command_line(build_command(), args, std::cout, std::cerr);
  if (line.exit_status) return *line.exit_status;
  const std::optional<std::uint16_t> key = archive_key_option(build_command(), line.args);
  // An empty key means the key option could not be used; 2 keeps this command-line failure apart
  // from the 1 of a failed build.
  if (!key) return 2;
  const std::string manifest_path = line.args.operands[0];
  // Without --output the issue is written to kelvo17.exe, relative to the current directory.
  const std::string output = line.args.value("--output").value_or("kelvo17.exe");
  std::vector<std::filesystem::path> search;
  for (const std::string& dir : line.args.values("--search")) search.emplace_back(dir);
  try {
    toolkit::output_target(output);  // before the work, not after it
    toolkit::refuse_same_file(output, manifest_path);
    // The manifest is read with a cap of 1u << 20 = 1,048,576 bytes.
    const std::string text = toolkit::read_text_file(manifest_path, kMaxManifestBytes);
    const Manifest manifest = parse_manifest(text, manifest_path);
    Diagnostics diagnostics;
    // Sources resolve against the manifest's directory and then the --search directories; for a
    // bare name such as issue.toml, parent_path() is an empty path.
    const Issue issue = assemble_issue(manifest, std::filesystem::path(manifest_path).parent_path(), search, diagnostics);
    // Warnings print only once assemble_issue has returned: the manifest's warnings first, then
    // the assembly's warnings, then its notes, all on stderr. When assembly throws, none of them
    // are printed.
    for (const std::string& w : manifest.diagnostics.warnings()) std::cerr << w << '\n';
    for (const std::string& w : diagnostics.warnings()) std::cerr << w << '\n';
    for (const std::string& n : diagnostics.notes()) std::cerr << n << '\n';
    const Bytes file = write_issue(issue, *key);
    toolkit::write_file(output, file);
    // The page total adds up every article's pages: articles of 3 and 15 pages give 18.
    std::size_t pages = 0;
    for (const IssueArticle& article : issue.articles) pages += article.pages.size();
    // The one-line summary goes to stdout, and the song is mentioned only when the issue carries
    // one.
    std::cout << output << ": " << counted(issue.articles.size(), "article") << ", " << counted(pages, "page") << ", "
              << counted(issue.pictures.size(), "picture") << (issue.song.empty() ? "" : ", a song") << ", "
              << counted(file.size(), "byte") << ", key "
              << formats::archive_key_text(*key) << '\n';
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

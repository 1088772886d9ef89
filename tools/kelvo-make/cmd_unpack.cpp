// kelvo-make unpack: an issue back to a manifest, pages and pictures.
#include <filesystem>
#include <iostream>

#include "tools/kelvo-make/ansi_art.h"
#include "tools/kelvo-make/commands.h"
#include "tools/kelvo-make/counted.h"
#include "tools/kelvo-make/diagnostics.h"
#include "tools/kelvo-make/issue_reader.h"
#include "tools/kelvo-make/key_option.h"
#include "tools/kelvo-make/manifest.h"
#include "tools/kelvo-make/unpack.h"
#include "tools/toolkit/files.h"

namespace kelvo::make {
namespace {

// --force has no .takes, so it is a plain flag that cmd_unpack tests with has("--force").
constexpr toolkit::OptionSpec kUnpackOptions[] = {
    {.name = "--output",
     .takes = toolkit::Takes::Value,
     .help = "the directory to write into (made when missing)",
     .value_name = "DIR",
     .alias = 'o',
     .required = true},
    kKeyOption,
    {.name = "--force",
     .help = "write into a directory that is not empty; only the files\nunpack makes are replaced"},
};

constexpr const char* kAbout = R"(Writes an issue out as DIR/issue.toml, each page as DIR/aNN-pMM.bin (the
exact cells) and DIR/aNN-pMM.ans (for ANSI editors and viewers), and each
picture as DIR/picture-K.pcx, and the song the issue carries, if any, as
DIR/song.kmi (a module image, as the issue holds it). Building DIR/issue.toml again with the same
key gives the same file, byte for byte. File names come from article and
page numbers only; the entries' 8.3 names stay data in the manifest.
A damaged issue is reported (as 'list' does) and nothing is written.
DIR must be new or empty unless --force is given.
)";

}  // namespace

// The article number counts from 0 and the page number from 1, each padded to two digits: article
// 3, page index 0 gives a03-p01.bin. Numbers above 99 simply take more digits.
std::string unpacked_page_name(std::size_t article, std::size_t page) {
  char buf[48];  // room for any two numbers of 20 digits
  std::snprintf(buf, sizeof buf, "a%02zu-p%02zu.bin", article, page + 1);
  return buf;
}

// Unpadded: index 0 gives picture-0.pcx.
std::string unpacked_picture_name(std::size_t index) { return "picture-" + std::to_string(index) + ".pcx"; }

// Writes each page as .bin and .ans, each picture, the song if there is one, and issue.toml last.
// The same naming functions and song name go to manifest_text, so the manifest names exactly the
// files written here.
void unpack_issue(const Issue& issue, const std::filesystem::path& dir, const std::string& origin) {
  // create_directories also makes missing parents, and it does nothing when dir already exists.
  std::filesystem::create_directories(dir);
  for (std::size_t a = 0; a < issue.articles.size(); ++a) {
    for (std::size_t p = 0; p < issue.articles[a].pages.size(); ++p) {
      const ScreenPage& screen = issue.articles[a].pages[p].screen;
      std::filesystem::path bin = dir / unpacked_page_name(a, p);
      // The .bin holds the page's cells unchanged; the .ans made from them turns control
      // characters into spaces, so only the .bin is exact.
      toolkit::write_file(bin, screen.cells);
      // replace_extension changes bin in place, so the .ans file sits beside its .bin with the
      // same stem.
      toolkit::write_file(bin.replace_extension(".ans"), write_ansi(screen, issue.articles[a].title));
    }
  }
  for (std::size_t k = 0; k < issue.pictures.size(); ++k)
    toolkit::write_file(dir / unpacked_picture_name(k), write_pcx(issue.pictures[k]));
  if (!issue.song.empty()) toolkit::write_file(dir / kUnpackedSongName, issue.song);
  // KELVO_VERSION is joined to the string literal before it at compile time.
  const std::string text = manifest_text(issue, "Unpacked from " + origin + " by kelvo-make " KELVO_VERSION,
                                         kUnpackedSongName, unpacked_page_name, unpacked_picture_name);
  toolkit::write_text_file(dir / "issue.toml", text);
}

const toolkit::CommandSpec& unpack_command() {
  static const toolkit::CommandSpec spec{.program = "kelvo-make unpack",
                                         .operands = "FILE",
                                         .min_operands = 1,
                                         .max_operands = 1,
                                         .options = kUnpackOptions,
                                         .about = kAbout};
  return spec;
}

// Order: parse, key, the output-directory check, reading the issue, and only then any writing. A
// damaged issue or any exception gives exit 1 with nothing unpacked.
int cmd_unpack(const Args& args) {
  const toolkit::CommandLine line = toolkit::read_command_line(unpack_command(), args, std::cout, std::cerr);
  if (line.exit_status) return *line.exit_status;
  const std::optional<std::uint16_t> key = archive_key_option(unpack_command(), line.args);
  if (!key) return 2;
  const std::string path = line.args.operands[0];
  const std::string out_dir = *line.args.value("--output");
  try {
    // A DIR holding anything is refused unless the user said --force: an
    // earlier unpack's issue.toml may carry edits nobody meant to lose.
    toolkit::check_output_folder(out_dir, line.args.has("--force"), "to unpack into",
                                 "--force unpacks into it anyway, replacing only the files unpack writes");
    const toolkit::InputFile file(path);
    const ReadIssue read = read_issue(issue_source(file), *key);
    // Damage is printed to stderr with the issue's path, article numbers from 0 and page numbers
    // from 1, the same numbering list uses.
    if (!read.whole()) {
      std::cerr << path << ": the issue is damaged; nothing written ('kelvo-make list " << path
                << "' shows where)\n";
      for (const std::string& p : read.problems) std::cerr << path << ": " << p << '\n';
      for (std::size_t e = 0; e < read.articles.size(); ++e) {
        for (const std::string& p : read.articles[e].problems)
          std::cerr << path << ": article " << e << ": " << p << '\n';
        for (std::size_t k = 0; k < read.articles[e].pages.size(); ++k)
          for (const std::string& p : read.articles[e].pages[k].problems)
            std::cerr << path << ": article " << e << " page " << k + 1 << ": " << p << '\n';
      }
      return 1;
    }
    // Only the issue's file name, without its directory, goes into the manifest's heading.
    unpack_issue(read.to_issue(), out_dir, std::filesystem::path(path).filename().string());
    // The printed build command carries the key used here; the help text says a rebuild with the
    // same key gives the same file, byte for byte.
    std::cout << out_dir << ": " << counted(read.articles.size(), "article") << ", "
              << counted(read.pictures.size(), "picture") << (read.song.empty() ? "" : " and the song") << " unpacked; build with: kelvo-make build "
              << (std::filesystem::path(out_dir) / "issue.toml").string() << " --key " << formats::archive_key_text(*key) << '\n';
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
}

}  // namespace kelvo::make

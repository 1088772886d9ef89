// kelvo-make preview: pages as the reader shows them, made by the reader
// itself. The issue runs once in the headless front end (preview_walk.h),
// which turns to each page asked for, and the frames its emulated VGA
// presents are written as PNG: one page, every page into a folder, or every
// page on one contact sheet (preview_sheet.h).
#include <filesystem>
#include <iostream>
#include <unistd.h>

#include "frontend/png.h"
#include "tools/kelvo-make/ansi_art.h"
#include "tools/kelvo-make/commands.h"
#include "tools/kelvo-make/counted.h"
#include "tools/kelvo-make/issue.h"
#include "tools/kelvo-make/issue_reader.h"
#include "tools/kelvo-make/key_option.h"
#include "tools/kelvo-make/manifest.h"
#include "tools/kelvo-make/preview_pages.h"
#include "tools/kelvo-make/preview_sheet.h"
#include "tools/kelvo-make/preview_walk.h"
#include "tools/toolkit/files.h"

namespace kelvo::make {
namespace {

// The options preview accepts; --output is required in every mode.
constexpr toolkit::OptionSpec kPreviewOptions[] = {
    {.name = "--output",
     .takes = toolkit::Takes::Value,
     .help = "the PNG to write; with --all, the folder to write into",
     .value_name = "OUT",
     .alias = 'o',
     .required = true},
    {.name = "--article",
     .takes = toolkit::Takes::Value,
     .help = "the article, numbered as 'list' numbers them (default 0);\nwith --all or --sheet, only its pages",
     .value_name = "N"},
    {.name = "--page", .takes = toolkit::Takes::Value, .help = "the page, from 1 (default 1)", .value_name = "M"},
    {.name = "--all", .help = "every page, each as OUT/aNN-pMM.png"},
    {.name = "--sheet", .help = "every page as a half-size thumbnail on one contact\nsheet, OUT"},
    {.name = "--force",
     .help = "with --all: write into a folder that is not empty; only\nthe pages' PNGs are replaced"},
    kKeyOption,
};

constexpr const char* kAbout = R"(Writes pages of an issue (a built issue, or a manifest, which is built
first) as the reader shows them: the reader runs headless on the issue with
Scroll Lock on and its clock standing at 12:00:00, turns to each page, and
the frame its emulated VGA presents is saved, the same pixels
'kelvo --headless --scroll-lock --still-clock' shoots there.

One page (--article, --page) goes to OUT. --all writes every page into the
folder OUT as aNN-pMM.png (article and page numbers, as unpack names
pages); OUT must be new or empty unless --force is given. --sheet writes
every page as a thumbnail at half size, four to a row, each under its
aNN-pMM name, onto the one PNG OUT. With --article N, --all and --sheet
take only that article's pages. The reader starts once for all of them.
)";

enum class Mode { OnePage, Folder, Sheet };

std::optional<int> number_option(const toolkit::CommandLine& line, const char* name, int low, int high) {
  const auto text = line.args.value(name);
  // An absent option gives its lowest value: article 0 or page 1.
  if (!text) return low;
  try {
    std::size_t used = 0;
    // The whole text must be used, so "3x" is refused; stoi's exceptions for non-numbers and
    // overflow fall through to the same message.
    const int n = std::stoi(*text, &used);
    if (used == text->size() && n >= low && n <= high) return n;
  } catch (const std::exception&) {
  }
  toolkit::usage_mistake(preview_command(),
                         std::string(name) + " takes a number from " + std::to_string(low) + " to " +
                             std::to_string(high) + ", not '" + *text + "' (see kelvo-make preview --help)",
                         std::cerr);
  // The message has already been printed; cmd_preview turns nullopt into exit status 2.
  return std::nullopt;
}

// The mode the flags ask for; nullopt after telling what does not go together.
std::optional<Mode> mode_option(const toolkit::ParsedArgs& args) {
  // All flag clashes are checked here, before any number is parsed or the issue is read.
  const bool all = args.has("--all"), sheet = args.has("--sheet");
  const char* mistake = nullptr;
  if (all && sheet) mistake = "--all writes a folder of pages and --sheet one contact sheet; choose one";
  else if ((all || sheet) && args.has("--page"))
    mistake = "--page chooses one page; --all and --sheet show every page (of --article N, when given)";
  else if (!all && args.has("--force")) mistake = "--force is for --all, which writes into a folder";
  if (mistake) {
    toolkit::usage_mistake(preview_command(), mistake, std::cerr);
    return std::nullopt;
  }
  // Without --all or --sheet, one page is written.
  return all ? Mode::Folder : sheet ? Mode::Sheet : Mode::OnePage;
}

// The issue the reader opens: the file given, or the manifest built into a
// temporary file that goes when the preview is done.
class Magazine {
 public:
  Magazine(const std::string& input, std::uint16_t key) {
    // Only a .toml name goes through the manifest; any other file is opened as a built issue.
    if (std::filesystem::path(input).extension() != ".toml") {
      bytes_ = toolkit::read_file(input);
      path_ = input;
      return;
    }
    const Manifest manifest = parse_manifest(toolkit::read_text_file(input), input);
    Diagnostics diagnostics;
    // Paths in the manifest are resolved from its own folder.
    const Issue issue = assemble_issue(manifest, std::filesystem::path(input).parent_path(), {}, diagnostics);
    for (const std::string& w : manifest.diagnostics.warnings()) std::cerr << w << '\n';
    for (const std::string& w : diagnostics.warnings()) std::cerr << w << '\n';
    bytes_ = write_issue(issue, key);
    // The process id in the name keeps simultaneous previews from sharing a file.
    built_ = std::filesystem::temp_directory_path() / ("kelvo-preview-" + std::to_string(getpid()) + ".exe");
    toolkit::write_file(built_, bytes_);
    path_ = built_.string();
  }
  ~Magazine() {
    // Errors are ignored so the destructor never throws; it runs on both success and failure.
    std::error_code ignored;
    if (!built_.empty()) std::filesystem::remove(built_, ignored);
  }
  Magazine(const Magazine&) = delete;
  Magazine& operator=(const Magazine&) = delete;

  const std::string& path() const { return path_; }  // what the reader opens
  // The issue's bytes, used to count pages without reading the file again.
  const Bytes& bytes() const { return bytes_; }

 private:
  std::string path_;
  std::filesystem::path built_;
  Bytes bytes_;
};

void write_page_png(const std::filesystem::path& path, const platform::Frame& frame) {
  // write_file_with hands over the path to write; the PNG goes there, not straight to `path`.
  toolkit::write_file_with(path, [&](const std::filesystem::path& temporary) {
    platform::write_png(temporary.string(), frame);
  });
}

int preview(const toolkit::ParsedArgs& args, Mode mode, std::uint16_t key, int article, int page) {
  const std::string input = args.operands[0];
  const std::string output = *args.value("--output");
  const Magazine magazine(input, key);
  // Page counts per article are taken from the issue itself, so the places asked for can be
  // checked before the reader runs.
  const std::vector<int> counts = shown_page_counts(read_issue(magazine.bytes(), key));
  // --article defaults to 0, so only an explicit flag limits --all and --sheet to one article.
  const std::optional<int> only_article = args.has("--article") ? std::optional<int>(article) : std::nullopt;

  if (mode == Mode::OnePage) {
    const PagePlace place = one_page(counts, article, page, input);
    // Checked before the reader starts, so no time is spent on a page that cannot be written.
    toolkit::refuse_same_file(output, input);
    walk_pages(magazine.path(), input, key, std::span(&place, 1),
               [&](std::size_t, const PagePlace&, const platform::Frame& frame) { write_page_png(output, frame); });
    std::cerr << output << ": article " << article << ", page " << page << "\n";
    return 0;
  }

  const std::vector<PagePlace> places = every_page(counts, only_article, input);
  if (mode == Mode::Folder) {
    toolkit::check_output_folder(output, args.has("--force"), "to write the pages into",
                                 "--force writes into it anyway, replacing only the pages' PNGs");
    // Created only after check_output_folder has accepted the folder.
    std::filesystem::create_directories(output);
    walk_pages(magazine.path(), input, key, places, [&](std::size_t, const PagePlace& place, const platform::Frame& frame) {
      const std::filesystem::path path = std::filesystem::path(output) / (page_label(place) + ".png");
      // Each page's path is checked as its name becomes known.
      toolkit::refuse_same_file(path, input);
      write_page_png(path, frame);
    });
    std::cerr << output << ": " << counted(places.size(), "page") << " written\n";
    return 0;
  }

  toolkit::refuse_same_file(output, input);
  // The sheet is built inside the callback and finished there, so its whole PNG is written before
  // write_file_with returns.
  toolkit::write_file_with(output, [&](const std::filesystem::path& temporary) {
    ContactSheet sheet(temporary, output, places.size());
    walk_pages(magazine.path(), input, key, places, [&](std::size_t, const PagePlace& place, const platform::Frame& frame) {
      sheet.add(page_label(place), frame);
    });
    sheet.finish();
  });
  std::cerr << output << ": " << counted(places.size(), "page") << " on a sheet of "
            << SheetLayout::width(places.size()) << "x" << SheetLayout::height(places.size()) << "\n";
  return 0;
}

}  // namespace

const toolkit::CommandSpec& preview_command() {
  // Built once and shared by every caller, including the usage messages above.
  static const toolkit::CommandSpec spec{.program = "kelvo-make preview",
                                         .operands = "ISSUE.exe|ISSUE.toml",
                                         .min_operands = 1,
                                         .max_operands = 1,
                                         .options = kPreviewOptions,
                                         .about = kAbout};
  return spec;
}

// Exit status 2 is for command-line mistakes, 1 for any error thrown while previewing, and 0 for
// success.
int cmd_preview(const Args& args) {
  const toolkit::CommandLine line = toolkit::read_command_line(preview_command(), args, std::cout, std::cerr);
  // Set when read_command_line has already settled the outcome, so nothing more is done.
  if (line.exit_status) return *line.exit_status;
  const std::optional<std::uint16_t> key = archive_key_option(preview_command(), line.args);
  if (!key) return 2;
  const std::optional<Mode> mode = mode_option(line.args);
  if (!mode) return 2;
  // Articles run from 0 to kMaxArticles - 1, and pages from 1 to kMaxPagesPerArticle.
  const auto article = number_option(line, "--article", 0, static_cast<int>(kMaxArticles) - 1);
  const auto page = number_option(line, "--page", 1, kMaxPagesPerArticle);
  if (!article || !page) return 2;
  try {
    return preview(line.args, *mode, *key, *article, *page);
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
}

}  // namespace kelvo::make

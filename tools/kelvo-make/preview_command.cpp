// kelvo-make preview: a page as the reader shows it, made by the reader
// itself. The issue runs in the headless front end with Scroll Lock on (no
// fades, no waits), a key script walks to the page, and the frame the
// emulated VGA presents is written as PNG: pixel for pixel the reader's own.
#include <filesystem>
#include <iostream>
#include <unistd.h>

#include "formats/archive_key.h"
#include "frontend/headless.h"
#include "frontend/png.h"
#include "tools/kelvo-make/ansi_art.h"
#include "tools/kelvo-make/commands.h"
#include "tools/kelvo-make/issue.h"
#include "tools/kelvo-make/key_option.h"
#include "tools/kelvo-make/manifest.h"
#include "tools/toolkit/files.h"

namespace kelvo::make {
namespace {

constexpr toolkit::OptionSpec kPreviewOptions[] = {
    {.name = "--output", .takes = toolkit::Takes::Value, .help = "the PNG to write", .value_name = "OUT.png", .alias = 'o', .required = true},
    {.name = "--article", .takes = toolkit::Takes::Value, .help = "the article, numbered as 'list' numbers them (default 0)", .value_name = "N"},
    {.name = "--page", .takes = toolkit::Takes::Value, .help = "the page, from 1 (default 1)", .value_name = "M"},
    kKeyOption,
};

constexpr const char* kAbout = R"(Writes one page of an issue (a built issue, or a manifest, which is built
first) as the reader shows it: the reader runs headless on the issue with
Scroll Lock on, opens the article and turns to the page, and the frame its
emulated VGA presents is saved, the same pixels 'kelvo --headless' shot.
)";

std::optional<int> number_option(const toolkit::CommandLine& line, const char* name, int low, int high) {
  const auto text = line.args.value(name);
  if (!text) return low;
  try {
    std::size_t used = 0;
    const int n = std::stoi(*text, &used);
    if (used == text->size() && n >= low && n <= high) return n;
  } catch (const std::exception&) {
  }
  std::cerr << "kelvo-make preview: " << name << " takes a number from " << low << " to " << high << ", not '" << *text
            << "' (see kelvo-make preview --help)\n";
  return std::nullopt;
}

}  // namespace

const toolkit::CommandSpec& preview_command() {
  static const toolkit::CommandSpec spec{.program = "kelvo-make preview",
                                         .operands = "ISSUE.exe|ISSUE.toml",
                                         .min_operands = 1,
                                         .max_operands = 1,
                                         .options = kPreviewOptions,
                                         .about = kAbout};
  return spec;
}

// The key script that shows page `page` (from 1) of article `article`:
// start-up done, one key per mailbox read, each slide (32 frames) over.
std::string preview_script(int article, int page, const std::string& shot) {
  std::string script = "wait:100";
  for (int a = 0; a < article; ++a) script += " down wait:2";
  if (article > 0) script += " enter wait:60";
  for (int p = 1; p < page; ++p) script += " right wait:60";
  return script + " shot:" + shot + " esc";
}

int cmd_preview(const Args& args) {
  const toolkit::CommandLine line = toolkit::read_command_line(preview_command(), args, std::cout, std::cerr);
  if (line.exit_status) return *line.exit_status;
  const std::optional<std::uint16_t> key = archive_key_option(preview_command(), line.args);
  if (!key) return 2;
  const auto article = number_option(line, "--article", 0, static_cast<int>(kMaxArticles) - 1);
  const auto page = number_option(line, "--page", 1, kMaxPagesPerArticle);
  if (!article || !page) return 2;
  const std::string input = line.args.operands[0];
  const std::string output = *line.args.value("--output");
  std::filesystem::path built;
  try {
    std::string magazine = input;
    if (std::filesystem::path(input).extension() == ".toml") {
      const Manifest manifest = parse_manifest(toolkit::read_text_file(input), input);
      Diagnostics diagnostics;
      const Issue issue = assemble_issue(manifest, std::filesystem::path(input).parent_path(), {}, diagnostics);
      built = std::filesystem::temp_directory_path() / ("kelvo-preview-" + std::to_string(getpid()) + ".exe");
      toolkit::write_file(built, write_issue(issue, *key));
      magazine = built.string();
    }
    const std::string script = preview_script(*article, *page, "preview");
    const std::string key_text = formats::archive_key_text(*key);
    const std::vector<std::string_view> reader_args = {"--headless", "--scroll-lock", "--sound", "none", "--key",
                                                       key_text, "--magazine", magazine, "--script", script};
    const frontend::ParseResult parsed = frontend::parse_options(reader_args);
    if (!parsed.ok()) throw std::runtime_error(parsed.error);
    frontend::MemoryOutput shots;
    const int status = frontend::run_headless(parsed.options, std::cerr, &shots);
    if (!built.empty()) std::filesystem::remove(built);
    built.clear();
    const auto shot = shots.shots.find("preview");
    if (status != 0 || shot == shots.shots.end()) {
      std::cerr << input << ": the reader could not show article " << *article << " page " << *page << "\n";
      return 1;
    }
    toolkit::write_file_with(output, [&](const std::filesystem::path& temporary) {
      platform::write_png(temporary.string(), shot->second);
    });
    std::cerr << output << ": article " << *article << ", page " << *page << ", " << shot->second.width << "x"
              << shot->second.height << "\n";
    return 0;
  } catch (const std::exception& e) {
    if (!built.empty()) std::filesystem::remove(built);
    std::cerr << e.what() << '\n';
    return 1;
  }
}

}  // namespace kelvo::make

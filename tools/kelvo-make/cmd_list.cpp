// kelvo-make list: what an issue holds, and what in it is damaged.
#include <cstdio>
#include <iostream>

#include "formats/module_image_format.h"
#include "tools/kelvo-make/commands.h"
#include "tools/kelvo-make/counted.h"
#include "tools/kelvo-make/cp437.h"
#include "tools/kelvo-make/issue_reader.h"
#include "tools/kelvo-make/key_option.h"
#include "tools/toolkit/files.h"

namespace kelvo::make {
namespace {

// list needs only the key, which matters just for checking pages scrambled with another key.
constexpr toolkit::OptionSpec kListOptions[] = {kKeyOption};

constexpr const char* kAbout = R"(Shows an issue's directory: each article's number, title, 8.3 name and page
count, the song the issue carries (if any), each page's packed size and picture, each picture's kind and size,
and anything the reader would stumble over. Exits with 1 when the issue is
damaged. --key is needed only to check pages scrambled with another key.
)";

// At least eight uppercase hex digits, zero-padded: 0x1A2B prints as 00001A2B, and larger values
// grow wider. The 24-byte buffer holds the 16 digits of any 64-bit value plus the terminator.
std::string hex(std::uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%08llX", static_cast<unsigned long long>(v));
  return buf;
}

// What the module image's header says: enough to recognise the song.
std::string song_summary(std::span<const std::uint8_t> image) {
  namespace mh = module_format::header;
  // Each field is a single byte read at its offset in module_format::header; only the image's size
  // and four counts are shown, enough to tell one song from another.
  return "module image, " + counted(image.size(), "byte") + ", " +
         counted(le::get8(image, mh::kPositionCount), "position") + ", " +
         counted(le::get8(image, mh::kChannelCount), "channel") + ", tempo " +
         std::to_string(le::get8(image, mh::kTempo)) + ", speed " + std::to_string(le::get8(image, mh::kSpeed));
}

}  // namespace

const toolkit::CommandSpec& list_command() {
  static const toolkit::CommandSpec spec{.program = "kelvo-make list",
                                         .operands = "FILE",
                                         .min_operands = 1,
                                         .max_operands = 1,
                                         .options = kListOptions,
                                         .about = kAbout};
  return spec;
}

// Everything goes to stdout except exceptions. Article and picture numbers count from 0, while
// page numbers count from 1. The exit status is 1 both for a damaged issue and for a read that
// throws.
int cmd_list(const Args& args) {
  const toolkit::CommandLine line = toolkit::read_command_line(list_command(), args, std::cout, std::cerr);
  if (line.exit_status) return *line.exit_status;
  const std::optional<std::uint16_t> key = archive_key_option(list_command(), line.args);
  if (!key) return 2;
  const std::string path = line.args.operands[0];
  try {
    const toolkit::InputFile file(path);
    const ReadIssue issue = read_issue(issue_source(file), *key);
    std::cout << path << ": " << counted(file.size(), "byte") << ", archive at " << issue.archive_start
              << ", directory " << counted(issue.directory_bytes, "byte") << ", "
              << counted(issue.articles.size(), "article") << ", " << counted(issue.pictures.size(), "picture") << '\n';
    // The song line appears only when the issue carries one, with its offset in the file.
    if (!issue.song.empty()) std::cout << "song at " << hex(issue.song_offset) << ": " << song_summary(issue.song) << '\n';
    // Damage that read_issue records is listed here and under each article and page, indented by
    // level, instead of stopping the listing.
    for (const std::string& p : issue.problems) std::cout << "  problem: " << p << '\n';
    for (const std::string& n : issue.notes) std::cout << "  note: " << n << '\n';
    for (std::size_t e = 0; e < issue.articles.size(); ++e) {
      const ReadArticle& a = issue.articles[e];
      std::printf("%3zu  %-40s  %-12s  %8s at %s\n", e, cp437_to_utf8(a.title).c_str(), a.file_name.c_str(),
                  counted(a.page_count, "page").c_str(), hex(a.data_offset).c_str());
      // The printf row is flushed before the std::cout lines after it, so output from the two APIs
      // stays in order.
      std::fflush(stdout);
      for (const std::string& p : a.problems) std::cout << "       problem: " << p << '\n';
      for (std::size_t k = 0; k < a.pages.size(); ++k) {
        const ReadPage& page = a.pages[k];
        std::cout << "       page " << k + 1 << ": " << counted(page.packed_length, "packed byte");
        // A negative picture index means the page has none; otherwise it indexes issue.pictures.
        if (page.picture >= 0) {
          const ReadPicture& pic = issue.pictures[static_cast<std::size_t>(page.picture)];
          std::cout << ", picture " << page.picture << " at " << hex(pic.offset);
        }
        std::cout << '\n';
        for (const std::string& p : page.problems) std::cout << "         problem: " << p << '\n';
        for (const std::string& n : page.notes) std::cout << "         note: " << n << '\n';
      }
    }
    for (std::size_t k = 0; k < issue.pictures.size(); ++k) {
      const ReadPicture& pic = issue.pictures[k];
      std::cout << "picture " << k << " at " << hex(pic.offset) << ": ";
      // A picture with no decoded object is printed as damaged, with the problem text read_issue
      // gave it.
      if (pic.picture)
        std::cout << pic.picture->width() << "x" << pic.picture->height() << " in " << pic.picture->colours()
                  << " colours, " << counted(pic.record_bytes, "byte") << '\n';
      else
        std::cout << "damaged: " << pic.problem << '\n';
    }
    // whole() decides the status: 0 only for an undamaged issue, 1 otherwise, even though the full
    // listing was printed.
    return issue.whole() ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
}

}  // namespace kelvo::make

// Hostile magazines through the whole reader, headless: files cut short and
// bit-flipped at many offsets, huge lengths and offsets, page counts of 0 and
// 255, pictures past the end and PCX records with absurd headers or runs
// that end in the middle. Every run takes the same tour (every article, every
// page, every picture) and must end in bounded time with the status the
// file's directory length decides: 0 when the archive opens, 1 when it does
// not. A read outside a buffer is a machine fault (status 3) in the emulated
// PC, and a sanitizer report in the host under the ASan build.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/headless.h"
#include "tests/support/archive_writer.h"

namespace kelvo::frontend {
namespace {

using Bytes = std::vector<std::uint8_t>;
using fixture::ArchiveWriter;
using fixture::ScreenPage;

constexpr std::uint16_t kKey = 0x4B17;

void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b.at(at) = std::uint8_t(v);
  b.at(at + 1) = std::uint8_t(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  put16(b, at, std::uint16_t(v));
  put16(b, at + 2, std::uint16_t(v >> 16));
}
// Bytes past the end of the file read as zero, as DOS delivers nothing there.
std::uint32_t byte_at(const Bytes& b, std::uint64_t at) { return at < b.size() ? b[at] : 0; }

// A PCX record as the archive holds it: 128-byte header, RLE body, scrambled.
Bytes picture_record(std::uint16_t xmax, std::uint16_t planes_word, const Bytes& body) {
  Bytes r(128, 0);
  r[0] = 0x0A;
  r[1] = 5;
  r[2] = 1;
  r[3] = 8;
  put16(r, 8, xmax);
  put16(r, 64, planes_word);
  for (std::size_t i = 0; i < 48; ++i) r[16 + i] = std::uint8_t(i * 5);
  r.insert(r.end(), body.begin(), body.end());
  for (std::size_t i = 0; i < r.size(); ++i) r[i] ^= std::uint8_t(i % 2 ? kKey >> 8 : kKey);
  return r;
}

// `pixels` pixels as runs of 63 cycling through a few values.
Bytes runs(std::size_t pixels) {
  Bytes b;
  for (std::size_t k = 0; pixels > 0; ++k) {
    const std::size_t n = std::min<std::size_t>(pixels, 63);
    b.push_back(std::uint8_t(0xC0 | n));
    b.push_back(std::uint8_t(k * 37));
    pixels -= n;
  }
  return b;
}

// The issue every case starts from, and where its parts lie in the file.
struct Issue {
  Bytes file;
  std::uint32_t base = 0;           // archive start
  std::uint32_t first_record = 0;   // entry 0's first page record (file offset)
  std::uint32_t picture256 = 0;     // the 320x200 record (file offset)
  std::uint32_t picture16 = 0;      // the 640x480 record (file offset)

  std::size_t entry(int e) const { return base + 2 + 64 * std::size_t(e); }
};

// Three articles (2, 3 and 1 pages); entry 0's pages carry a 256-colour and a
// 16-colour picture that lie behind the page records.
Issue base_issue() {
  ArchiveWriter w;
  w.key = kKey;
  w.entries.push_back({"Pictures", {{ScreenPage::column_numbered('0', 0x1E), 0, {}, {}},
                                    {ScreenPage::filled(0xB1, 0x2F), 0, {}, {}}}, {}, {}});
  w.entries.push_back({"Three", {{ScreenPage::filled('a', 0x17), 0, {}, {}},
                                 {ScreenPage::filled('b', 0x71), 0, {}, {}},
                                 {ScreenPage::column_numbered('A', 0x4E), 0, {}, {}}}, {}, {}});
  w.entries.push_back({"Last", {{ScreenPage::filled(0xDB, 0x9C), 0, {}, {}}}, {}, {}});
  Issue issue;
  issue.base = w.image_bytes();
  // The records go behind what build() writes; its size does not depend on the offsets.
  const std::uint32_t end = std::uint32_t(w.build().size());
  const Bytes p256 = picture_record(0x013F, 0x0100, [] {
    Bytes b = runs(64000);
    b.push_back(0x0C);
    for (int i = 0; i < 768; ++i) b.push_back(std::uint8_t(i));
    return b;
  }());
  const Bytes p16 = picture_record(0x027F, 0x0400, runs(153600));
  w.entries[0].pages[0].picture_offset = end - issue.base;
  w.entries[0].pages[1].picture_offset = end + std::uint32_t(p256.size()) - issue.base;
  issue.file = w.build();
  issue.first_record = issue.base + 2 + 64 * 3;
  issue.picture256 = end;
  issue.picture16 = end + std::uint32_t(p256.size());
  issue.file.insert(issue.file.end(), p256.begin(), p256.end());
  issue.file.insert(issue.file.end(), p16.begin(), p16.end());
  return issue;
}

// What the reader's archive start-up decides for a file: the MZ fields give
// the archive start (32-bit arithmetic, a last page of 0 counting 512), the
// word there is the directory length, and 64 to 6399 opens the archive.
int expected_status(const Bytes& file) {
  const std::uint32_t last = byte_at(file, 2) | byte_at(file, 3) << 8;
  const std::uint32_t pages = byte_at(file, 4) | byte_at(file, 5) << 8;
  const std::uint32_t base = (pages - 1) * 512u + (last == 0 ? 512u : last);
  const std::uint32_t length = byte_at(file, base) | byte_at(file, std::uint64_t(base) + 1) << 8;
  return length >= 64 && length < 6400 ? 0 : kStatusArchiveFailure;
}

// Every article, every page forwards, backwards and by F-key, both pictures
// (any key ends a picture's view; not Esc, which would end the run where
// a damaged page has no picture), a dump of the screen, then Esc. Waits
// between the keys leave each one time to be taken, whatever the page count.
constexpr const char* kTour =
    "wait:20 space wait:20 c wait:20 right wait:6 space wait:20 a wait:20 right wait:6 f12 wait:6 "
    "left wait:6 f1 wait:6 down wait:6 enter wait:20 right wait:6 right wait:6 right wait:6 space wait:20 "
    "b wait:20 left wait:6 down wait:6 enter wait:20 right wait:6 up wait:6 up wait:6 up wait:6 enter "
    "wait:20 text:end esc";

struct Outcome {
  int status = -1;
  std::string err;
  bool toured = false;  // the run came to the tour's last dump
};

Outcome run_reader(const Bytes& file, const std::string& name) {
  const std::string path = std::string(KELVO_BINARY_DIR) + "/hostile_issue_" + name + ".exe";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  // Scroll Lock: no fades, so a tour is a few hundred frames; the frame limit
  // is the bound on a run that would not end.
  const std::vector<std::string_view> args{"--headless", "--scroll-lock", "--sound", "none", "--max-frames",
                                           "3000", "--magazine", path, "--script", kTour};
  ParseResult p = parse_options(args);
  EXPECT_TRUE(p.ok()) << p.error;
  std::ostringstream err;
  MemoryOutput out;
  Outcome o;
  o.status = run_headless(p.options, err, &out);
  o.err = err.str();
  o.toured = out.texts.count("end") == 1;
  std::remove(path.c_str());
  return o;
}

struct HostileCase {
  std::string name;
  std::function<void(Issue&)> damage;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileIssue : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileIssue, EndsInBoundedTimeWithTheDocumentedStatus) {
  Issue issue = base_issue();
  GetParam().damage(issue);
  const int want = expected_status(issue.file);
  const Outcome o = run_reader(issue.file, GetParam().name);
  EXPECT_EQ(o.status, want) << o.err;
  if (want == 0) {
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(o.toured) << "the run ended before the tour did";
  } else {
    EXPECT_TRUE(o.err.starts_with("kelvo: ")) << o.err;
  }
}

// The untouched issue opens: the cases below start from a file the tour reads.
TEST(HostileIssueBase, TheUndamagedIssueOpensAndTheTourEndsWithEsc) {
  const Issue issue = base_issue();
  ASSERT_EQ(expected_status(issue.file), 0);
  const Outcome o = run_reader(issue.file, "undamaged");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(o.toured);
}

std::vector<HostileCase> truncations() {
  const Issue issue = base_issue();
  std::vector<HostileCase> cases;
  const auto cut = [&](const std::string& where, std::uint32_t size) {
    cases.push_back({"cut_" + where + "_at_" + std::to_string(size), [size](Issue& i) { i.file.resize(size); }});
  };
  // Through the whole file in 24 steps, then the places where a field ends.
  for (std::uint32_t k = 0; k < 24; ++k) cut("step" + std::to_string(k), std::uint32_t(issue.file.size() * k / 24));
  cut("inside_mz_fields", 4);
  cut("at_archive_start", issue.base);
  cut("inside_directory_length", issue.base + 1);
  cut("after_directory_length", issue.base + 2);
  cut("inside_second_entry", std::uint32_t(issue.entry(1) + 30));
  cut("inside_first_record_header", issue.first_record + 3);
  cut("inside_first_packed_page", issue.first_record + 40);
  cut("inside_picture_header", issue.picture256 + 64);
  cut("inside_picture_body", issue.picture256 + 1000);
  cut("inside_256_colour_palette", issue.picture16 - 100);
  cut("inside_16_colour_body", issue.picture16 + 2000);
  return cases;
}

std::vector<HostileCase> bit_flips() {
  const Issue issue = base_issue();
  std::vector<HostileCase> cases;
  const auto flip = [&](const std::string& where, std::size_t at, std::uint8_t mask) {
    cases.push_back({"flip_" + where + "_at_" + std::to_string(at) + "_by_" + std::to_string(mask),
                     [at, mask](Issue& i) { i.file.at(at) ^= mask; }});
  };
  // Every field the reader reads, with its lowest and its highest bit.
  for (const std::uint8_t mask : {std::uint8_t(0x01), std::uint8_t(0x80)}) {
    flip("mz_last_page", 2, mask);
    flip("mz_pages", 4, mask);
    flip("mz_pages_high", 5, mask);
    flip("directory_length", issue.base, mask);
    flip("directory_length_high", issue.base + 1, mask);
    flip("title", issue.entry(0), mask);
    for (int b = 0; b < 4; ++b) flip("data_offset", issue.entry(1) + 54 + std::size_t(b), mask);
    flip("page_count", issue.entry(1) + 62, mask);
    flip("page_count_high", issue.entry(2) + 63, mask);
    flip("packed_length", issue.first_record, mask);
    flip("packed_length_high", issue.first_record + 1, mask);
    for (int b = 0; b < 4; ++b) flip("picture_offset", issue.first_record + 2 + std::size_t(b), mask);
    flip("packed_page", issue.first_record + 6, mask);
    flip("pcx_manufacturer", issue.picture256, mask);
    flip("pcx_xmax", issue.picture256 + 8, mask);
    flip("pcx_xmax_high", issue.picture16 + 9, mask);
    flip("pcx_planes", issue.picture16 + 65, mask);
    flip("pcx_run", issue.picture256 + 128, mask);
  }
  // And anywhere in the file, 40 places spread over it.
  for (std::size_t k = 0; k < 40; ++k) flip("spread", (issue.file.size() - 1) * k / 39, 0x55);
  return cases;
}

std::vector<HostileCase> huge_values() {
  std::vector<HostileCase> cases;
  const auto add = [&](const std::string& name, std::function<void(Issue&)> f) { cases.push_back({name, std::move(f)}); };
  for (const std::uint16_t count : {0, 15, 16, 255, 0xFFFF})
    add("page_count_" + std::to_string(count), [count](Issue& i) { put16(i.file, i.entry(1) + 62, count); });
  for (const std::uint32_t offset : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu})
    add("data_offset_" + std::to_string(offset), [offset](Issue& i) { put32(i.file, i.entry(1) + 54, offset); });
  // archive_base + offset wraps round 32 bits onto the MZ header.
  add("data_offset_wrapping_to_the_file_start",
      [](Issue& i) { put32(i.file, i.entry(1) + 54, std::uint32_t(0x100000000ull - i.base)); });
  add("data_offset_past_the_end",
      [](Issue& i) { put32(i.file, i.entry(2) + 54, std::uint32_t(i.file.size() - i.base + 1000)); });
  for (const std::uint16_t length : {0, 4001, 8192, 8193, 0xFFFF})
    add("packed_length_" + std::to_string(length), [length](Issue& i) { put16(i.file, i.first_record, length); });
  for (const std::uint32_t offset : {0xFFFFFFFFu, 0x80000000u, 1u})
    add("picture_offset_" + std::to_string(offset),
        [offset](Issue& i) { put32(i.file, i.first_record + 2, offset); });
  add("picture_offset_past_the_end",
      [](Issue& i) { put32(i.file, i.first_record + 2, std::uint32_t(i.file.size() - i.base + 1)); });
  add("picture_offset_at_the_last_byte",
      [](Issue& i) { put32(i.file, i.first_record + 2, std::uint32_t(i.file.size() - i.base - 1)); });
  add("picture_header_cut_to_127_bytes", [](Issue& i) { i.file.resize(i.picture16 + 127); });
  add("directory_length_6399_over_a_short_file", [](Issue& i) { put16(i.file, i.base, 6399); });
  add("directory_length_6400", [](Issue& i) { put16(i.file, i.base, 6400); });
  add("directory_length_63", [](Issue& i) { put16(i.file, i.base, 63); });
  add("directory_length_0xffff", [](Issue& i) { put16(i.file, i.base, 0xFFFF); });
  add("mz_pages_0", [](Issue& i) { put16(i.file, 4, 0); });
  add("mz_pages_0xffff", [](Issue& i) { put16(i.file, 4, 0xFFFF); });
  add("mz_last_page_0xffff", [](Issue& i) { put16(i.file, 2, 0xFFFF); });
  return cases;
}

// Picture records the viewer must refuse or decode inside display memory.
std::vector<HostileCase> pictures() {
  std::vector<HostileCase> cases;
  const auto replace = [&](const std::string& name, Bytes record) {
    cases.push_back({name, [record](Issue& i) {
                       i.file.resize(i.picture256);
                       i.file.insert(i.file.end(), record.begin(), record.end());
                     }});
  };
  replace("pcx_xmax_and_planes_0xffff", picture_record(0xFFFF, 0xFFFF, runs(64000)));
  replace("pcx_16_colour_xmax_with_one_plane", picture_record(0x027F, 0x0100, runs(153600)));
  replace("pcx_256_colour_xmax_with_four_planes", picture_record(0x013F, 0x0400, runs(64000)));
  replace("pcx_header_only", picture_record(0x013F, 0x0100, {}));
  replace("pcx_ends_in_a_run_header", picture_record(0x013F, 0x0100, Bytes{0x10, 0x20, 0xFF}));
  replace("pcx_runs_of_63_past_the_image", picture_record(0x013F, 0x0100, runs(64000 * 3)));
  replace("pcx_every_byte_a_run_header", picture_record(0x013F, 0x0100, Bytes(9000, 0xFF)));
  replace("pcx_run_header_at_every_window_refill", picture_record(0x013F, 0x0100, [] {
            Bytes b(2048 * 4, 0x11);
            for (std::size_t k = 1; k <= 4; ++k) b[2048 * k - 129] = 0xFF;  // a header whose value byte is the next chunk's
            return b;
          }()));
  replace("pcx_no_palette_behind_the_image", picture_record(0x013F, 0x0100, runs(64000)));
  // The 16-colour picture is the second record; the first stays.
  cases.push_back({"pcx_16_colour_record_cut_in_its_first_line", [](Issue& i) { i.file.resize(i.picture16 + 150); }});
  return cases;
}

std::string case_name(const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Truncated, HostileIssue, ::testing::ValuesIn(truncations()), case_name);
INSTANTIATE_TEST_SUITE_P(BitFlipped, HostileIssue, ::testing::ValuesIn(bit_flips()), case_name);
INSTANTIATE_TEST_SUITE_P(HugeValues, HostileIssue, ::testing::ValuesIn(huge_values()), case_name);
INSTANTIATE_TEST_SUITE_P(Pictures, HostileIssue, ::testing::ValuesIn(pictures()), case_name);

}  // namespace
}  // namespace kelvo::frontend

// kelvo-make preview writes the frames the reader itself shows: the same PNG
// bytes as the headless reader's shot of the same page, from a built issue
// or straight from its manifest; every page into a folder, each the same
// pixels as its page previewed alone; a contact sheet whose cells are the
// pages at half size under their names; and mistakes refused before
// anything is written.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "frontend/png.h"
#include "platform/vga/rom_font.h"
#include "tests/support/temp_dir.h"
#include "tools/kelvo-make/issue_reader.h"
#include "tools/kelvo-make/preview_walk.h"
#include "tools/toolkit/files.h"

namespace kelvo::make {
namespace {

namespace fs = std::filesystem;
using toolkit::testing::TempDir;

const std::string kBin = KELVO_BINARY_DIR;
const std::string kSample = kBin + "/kelvo17.exe";

int run(const std::string& command) { return WEXITSTATUS(std::system((command + " 2>/dev/null").c_str())); }

// Runs a command and keeps what it said on stderr.
struct Ran {
  int status;
  std::string err;
};
Ran run_keeping_err(const TempDir& dir, const std::string& command) {
  const std::string err_file = (dir / "stderr.txt").string();
  const int status = std::system((command + " 2>" + err_file).c_str());
  return {WEXITSTATUS(status), toolkit::read_text_file(err_file)};
}

std::string preview(const std::string& args) { return kBin + "/kelvo-make preview " + args; }

// The pages of the sample issue as the reader shows them: per article, its
// page count (none has more than 15).
std::vector<int> sample_page_counts() {
  std::vector<int> counts;
  for (const ReadArticle& a : read_issue(toolkit::read_file(kSample), 0x4B17).articles)
    counts.push_back(static_cast<int>(a.page_count));
  return counts;
}

std::string page_name(int article, int page) {
  char name[32];
  std::snprintf(name, sizeof name, "a%02d-p%02d", article, page);
  return name;
}

struct PreviewCase {
  const char* name;
  int article;
  int page;
  const char* script;  // the same page, walked to by hand
};

class Preview : public ::testing::TestWithParam<PreviewCase> {};

// The reader walked by hand with waits, not by the preview's own walk: with
// the clock standing still, the way to a page leaves no trace on its frame.
TEST_P(Preview, IsTheReadersOwnShotOfThePage) {
  TempDir dir;
  const PreviewCase& c = GetParam();
  const std::string one = (dir / "preview.png").string(), shot = (dir / "shot.png").string();
  ASSERT_EQ(run(preview(kSample + " --article " + std::to_string(c.article) + " --page " + std::to_string(c.page) +
                        " -o " + one)),
            0);
  ASSERT_EQ(run(kBin + "/kelvo --headless --scroll-lock --still-clock --sound none --magazine " + kSample +
                " --script '" + c.script + " shot:" + shot + " esc'"),
            0);
  EXPECT_EQ(toolkit::read_file(one), toolkit::read_file(shot));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, Preview,
    ::testing::Values(PreviewCase{"Cover", 0, 1, "wait:100"},
                      PreviewCase{"ThirdArticleSecondPage", 2, 2, "wait:100 down wait:2 down wait:2 enter wait:60 right wait:60"},
                      PreviewCase{"LastPageOfTheLongestArticle", 2, 15, "wait:300 down wait:2 down wait:2 enter wait:60 f12 wait:60 right wait:60 right wait:60 right wait:60"}),
    [](const ::testing::TestParamInfo<PreviewCase>& info) { return std::string(info.param.name); });

TEST(PreviewCommand, BuildsAManifestFirstAndRefusesAPageOutOfRange) {
  TempDir dir;
  dir.write("page.txt", "# A preview\n\nStraight from the manifest.\n");
  dir.write("issue.toml", "[[article]]\ntitle = \"Preview\"\npages = [ \"page.txt\" ]\n");
  const std::string out = (dir / "p.png").string();
  EXPECT_EQ(run(preview((dir / "issue.toml").string() + " -o " + out)), 0);
  EXPECT_GT(toolkit::read_file(out).size(), 1000u);
  EXPECT_NE(run(preview((dir / "issue.toml").string() + " --page 16 -o " + out)), 0);
}

// Every page of the sample issue, each named by its numbers, and each the
// very pixels of the page previewed alone (a reader started for it alone).
TEST(PreviewAll, WritesEveryPageAsThePreviewOfThatPageAlone) {
  TempDir dir;
  const fs::path folder = dir / "pages";
  ASSERT_EQ(run(preview(kSample + " --all -o " + folder.string())), 0);
  std::set<std::string> expected, written;
  const std::vector<int> counts = sample_page_counts();
  for (std::size_t a = 0; a < counts.size(); ++a)
    for (int p = 1; p <= counts[a]; ++p) expected.insert(page_name(static_cast<int>(a), p) + ".png");
  for (const auto& entry : fs::directory_iterator(folder)) written.insert(entry.path().filename().string());
  EXPECT_EQ(written, expected);

  const std::string alone = (dir / "alone.png").string();
  for (std::size_t a = 0; a < counts.size(); ++a) {
    for (int p = 1; p <= counts[a]; ++p) {
      const std::string name = page_name(static_cast<int>(a), p);
      ASSERT_EQ(run(preview(kSample + " --article " + std::to_string(a) + " --page " + std::to_string(p) + " -o " + alone)), 0);
      const platform::Frame one = platform::read_png(alone), in_folder = platform::read_png((folder / (name + ".png")).string());
      ASSERT_EQ(one.width, 640) << name;
      ASSERT_EQ(one.height, 480) << name;
      EXPECT_EQ(in_folder.width, one.width) << name;
      EXPECT_EQ(in_folder.height, one.height) << name;
      EXPECT_TRUE(in_folder.pixels == one.pixels) << name << " differs from its page previewed alone";
    }
  }
}

// --force writes into a folder that holds other files and leaves them be.
TEST(PreviewAll, ForceWritesBesideOtherFilesAndReplacesItsOwn) {
  TempDir dir;
  dir.write("pages/notes.txt", "mine");
  dir.write("pages/a05-p02.png", "an older preview");
  ASSERT_EQ(run(preview(kSample + " --all --article 5 --force -o " + (dir / "pages").string())), 0);
  EXPECT_EQ(toolkit::read_text_file(dir / "pages/notes.txt"), "mine");
  EXPECT_EQ(platform::read_png((dir / "pages/a05-p02.png").string()).width, 640);
  EXPECT_TRUE(fs::exists(dir / "pages/a05-p01.png"));
  EXPECT_FALSE(fs::exists(dir / "pages/a04-p01.png")) << "only article 5 was asked for";
}

// The sheet's layout as the documentation gives it.
constexpr int kMargin = 8, kThumbW = 320, kThumbH = 240, kLabelH = 16, kLabelGap = 4;
constexpr int kRowPitch = kLabelH + kLabelGap + kThumbH + kMargin, kColumnPitch = kThumbW + kMargin;
constexpr std::uint32_t kSheetGrey = 0xFF202020, kLabelGrey = 0xFFAAAAAA;

// The page at half size: each pixel the mean of a 2x2 block, rounded half up.
std::uint32_t half_size_pixel(const platform::Frame& page, int x, int y) {
  std::uint32_t out = 0xFF000000;
  for (int shift : {16, 8, 0}) {
    unsigned sum = 2;
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx) sum += (page.at(2 * x + dx, 2 * y + dy) >> shift) & 0xFF;
    out |= (sum / 4) << shift;
  }
  return out;
}

// The label as the ROM's 8x16 font draws it, light grey on the sheet's grey.
std::uint32_t label_pixel(const std::string& label, int x, int y) {
  const std::size_t ch = std::size_t(x / 8);
  if (ch >= label.size()) return kSheetGrey;
  const std::uint8_t row = platform::rom_font_8x16()[std::size_t(std::uint8_t(label[ch])) * 16 + std::size_t(y)];
  return (row & (0x80 >> (x % 8))) ? kLabelGrey : kSheetGrey;
}

struct SheetCase {
  const char* name;
  const char* args;       // beside the issue and -o
  int first_article;      // the pages shown, in order: from here on
  int last_article;
  int width, height;      // of the sheet
};

class PreviewSheet : public ::testing::TestWithParam<SheetCase> {};

TEST_P(PreviewSheet, EachCellIsItsPageAtHalfSizeUnderItsName) {
  const SheetCase& c = GetParam();
  TempDir dir;
  const fs::path folder = dir / "pages", sheet_png = dir / "sheet.png";
  ASSERT_EQ(run(preview(kSample + " " + c.args + " --sheet -o " + sheet_png.string())), 0);
  ASSERT_EQ(run(preview(kSample + " " + c.args + " --all -o " + folder.string())), 0);
  const platform::Frame sheet = platform::read_png(sheet_png.string());
  ASSERT_EQ(sheet.width, c.width);
  ASSERT_EQ(sheet.height, c.height);

  const std::vector<int> counts = sample_page_counts();
  std::vector<bool> covered(sheet.pixels.size(), false);
  int k = 0;
  for (int a = c.first_article; a <= c.last_article; ++a) {
    for (int p = 1; p <= counts[std::size_t(a)]; ++p, ++k) {
      const std::string name = page_name(a, p);
      const platform::Frame page = platform::read_png((folder / (name + ".png")).string());
      const int left = kMargin + (k % 4) * kColumnPitch, top = kMargin + (k / 4) * kRowPitch;
      int wrong_label = 0, wrong_thumb = 0;
      for (int y = 0; y < kLabelH; ++y)
        for (int x = 0; x < kThumbW; ++x) {
          wrong_label += sheet.at(left + x, top + y) != label_pixel(name, x, y);
          covered[std::size_t(top + y) * std::size_t(sheet.width) + std::size_t(left + x)] = true;
        }
      for (int y = 0; y < kThumbH; ++y)
        for (int x = 0; x < kThumbW; ++x) {
          const int sy = top + kLabelH + kLabelGap + y;
          wrong_thumb += sheet.at(left + x, sy) != half_size_pixel(page, x, y);
          covered[std::size_t(sy) * std::size_t(sheet.width) + std::size_t(left + x)] = true;
        }
      EXPECT_EQ(wrong_label, 0) << name << ": pixels of its label";
      EXPECT_EQ(wrong_thumb, 0) << name << ": pixels of its thumbnail";
    }
  }
  // Margins, gaps and the empty cells of the last row are the sheet's grey.
  int wrong_ground = 0;
  for (std::size_t i = 0; i < sheet.pixels.size(); ++i) wrong_ground += !covered[i] && sheet.pixels[i] != kSheetGrey;
  EXPECT_EQ(wrong_ground, 0);
}

// The sample issue: 49 pages (13 rows, the last with one); its history
// article alone: 15 (4 rows); its music article: 2 (a sheet two cells wide).
INSTANTIATE_TEST_SUITE_P(
    Sheets, PreviewSheet,
    ::testing::Values(SheetCase{"WholeIssue", "", 0, 13, 1320, 8 + 13 * 268},
                      SheetCase{"LongArticle", "--article 2", 2, 2, 1320, 8 + 4 * 268},
                      SheetCase{"TwoPages", "--article 5", 5, 5, 8 + 2 * 328, 8 + 268}),
    [](const ::testing::TestParamInfo<SheetCase>& info) { return std::string(info.param.name); });

// The walk takes places in any order: backwards through pages and articles
// (Left, Up) it gives the same frames as walks to each page alone.
TEST(PreviewWalk, AnyOrderGivesTheFramesOfEachPageAlone) {
  const std::vector<PagePlace> places = {{2, 3}, {2, 1}, {6, 2}, {0, 2}, {2, 2}};
  std::vector<platform::Frame> together;
  walk_pages(kSample, "kelvo17.exe", 0x4B17, places,
             [&](std::size_t index, const PagePlace& place, const platform::Frame& frame) {
               EXPECT_EQ(index, together.size());
               EXPECT_EQ(place, places[index]);
               together.push_back(frame);
             });
  ASSERT_EQ(together.size(), places.size());
  for (std::size_t k = 0; k < places.size(); ++k) {
    std::vector<platform::Frame> alone;
    walk_pages(kSample, "kelvo17.exe", 0x4B17, std::span(&places[k], 1),
               [&](std::size_t, const PagePlace&, const platform::Frame& frame) { alone.push_back(frame); });
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_TRUE(alone[0].pixels == together[k].pixels)
        << "article " << places[k].article << " page " << places[k].page;
  }
  // And no two of them are the same page.
  for (std::size_t k = 1; k < places.size(); ++k) EXPECT_FALSE(together[k].pixels == together[k - 1].pixels);
}

struct ErrorCase {
  const char* name;
  // ISSUE stands for a copy of the sample issue, OUT for an output file,
  // DIR for a folder holding a file, FILE for a file that is no issue,
  // NOWHERE for a name with no file.
  const char* args;
  int status;
  const char* says;  // in the message
};

class PreviewErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(PreviewErrors, AreToldAndWriteNothing) {
  const ErrorCase& c = GetParam();
  TempDir dir;
  const fs::path issue = dir / "issue.exe", out = dir / "out.png", folder = dir / "full";
  fs::copy_file(kSample, issue);
  dir.write("full/keep.txt", "keep");
  dir.write("file.png", "not a folder");
  const std::map<std::string, std::string> stands_for = {{"ISSUE", issue.string()},
                                                         {"OUT", out.string()},
                                                         {"DIR", folder.string()},
                                                         {"FILE", (dir / "file.png").string()},
                                                         {"NOWHERE", (dir / "missing.exe").string()}};
  std::string args;
  std::istringstream words(c.args);
  for (std::string word; words >> word;) {
    const auto named = stands_for.find(word);
    args += (named == stands_for.end() ? word : named->second) + " ";
  }
  const Ran r = run_keeping_err(dir, preview(args));
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(toolkit::read_file(issue), toolkit::read_file(kSample)) << "the issue was changed";
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1);
  EXPECT_EQ(toolkit::read_text_file(dir / "file.png"), "not a folder");
}

INSTANTIATE_TEST_SUITE_P(
    Mistakes, PreviewErrors,
    ::testing::Values(
        ErrorCase{"ArticleNotInTheIssue", "ISSUE --article 40 -o OUT", 1, "issue.exe: there is no article 40; the issue has articles 0 to 13"},
        ErrorCase{"PageNotInTheArticle", "ISSUE --article 0 --page 5 -o OUT", 1, "issue.exe: article 0 has 3 pages; there is no page 5"},
        ErrorCase{"SheetOfAnArticleNotInTheIssue", "ISSUE --sheet --article 14 -o OUT", 1, "there is no article 14"},
        ErrorCase{"PageBeyondWhatAnArticleHolds", "ISSUE --page 16 -o OUT", 2, "--page takes a number from 1 to 15, not '16'"},
        ErrorCase{"ArticleNotANumber", "ISSUE --article two -o OUT", 2, "--article takes a number from 0 to 98"},
        ErrorCase{"AllAndSheet", "ISSUE --all --sheet -o DIR", 2, "choose one"},
        ErrorCase{"PageWithAll", "ISSUE --all --page 2 -o DIR", 2, "--page chooses one page"},
        ErrorCase{"ForceWithoutAll", "ISSUE --force -o OUT", 2, "--force is for --all"},
        ErrorCase{"FolderNotEmpty", "ISSUE --all -o DIR", 1, "full: is not empty; --force writes into it anyway"},
        ErrorCase{"FolderIsAFile", "ISSUE --all -o FILE", 1, "file.png: is not a directory to write the pages into"},
        ErrorCase{"OutputIsTheIssue", "ISSUE -o ISSUE", 1, "is the input"},
        ErrorCase{"SheetIsTheIssue", "ISSUE --sheet -o ISSUE", 1, "is the input"},
        ErrorCase{"OutputIsAFolder", "ISSUE -o DIR", 1, "full"},
        ErrorCase{"NoSuchIssue", "NOWHERE -o OUT", 1, "missing.exe"},
        ErrorCase{"NoIssueAtAll", "FILE -o OUT", 1, "file.png: has no article to show"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvo::make

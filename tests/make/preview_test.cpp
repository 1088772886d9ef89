// kelvo-make preview writes the frame the reader itself shows: the same PNG
// bytes as the headless reader's shot of the same page, from a built issue
// or straight from its manifest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/temp_dir.h"
#include "tools/toolkit/files.h"

namespace kelvo::make {
namespace {

const std::string kBin = KELVO_BINARY_DIR;

int run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

struct PreviewCase {
  const char* name;
  int article;
  int page;
  const char* script;  // the same page, walked to by hand
};

class Preview : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(Preview, IsTheReadersOwnShotOfThePage) {
  toolkit::testing::TempDir dir;
  const PreviewCase& c = GetParam();
  const std::string preview = (dir / "preview.png").string(), shot = (dir / "shot.png").string();
  ASSERT_EQ(run(kBin + "/kelvo-make preview " + kBin + "/kelvo17.exe --article " + std::to_string(c.article) +
                " --page " + std::to_string(c.page) + " -o " + preview),
            0);
  ASSERT_EQ(run(kBin + "/kelvo --headless --scroll-lock --sound none --magazine " + kBin + "/kelvo17.exe --script '" +
                c.script + " shot:" + shot + " esc'"),
            0);
  EXPECT_EQ(toolkit::read_file(preview), toolkit::read_file(shot));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, Preview,
    ::testing::Values(PreviewCase{"Cover", 0, 1, "wait:100"},
                      PreviewCase{"ThirdArticleSecondPage", 2, 2, "wait:100 down wait:2 down wait:2 enter wait:60 right wait:60"}),
    [](const ::testing::TestParamInfo<PreviewCase>& info) { return std::string(info.param.name); });

TEST(PreviewCommand, BuildsAManifestFirstAndRefusesAPageOutOfRange) {
  toolkit::testing::TempDir dir;
  dir.write("page.txt", "# A preview\n\nStraight from the manifest.\n");
  dir.write("issue.toml", "[[article]]\ntitle = \"Preview\"\npages = [ \"page.txt\" ]\n");
  const std::string out = (dir / "p.png").string();
  EXPECT_EQ(run(kBin + "/kelvo-make preview " + (dir / "issue.toml").string() + " -o " + out), 0);
  EXPECT_GT(toolkit::read_file(out).size(), 1000u);
  EXPECT_NE(run(kBin + "/kelvo-make preview " + (dir / "issue.toml").string() + " --page 16 -o " + out), 0);
}

}  // namespace
}  // namespace kelvo::make

// kelvo-make's issue commands end to end on small files: build, list,
// unpack, and building the unpacked manifest again byte for byte; manifest
// errors with file, line and column; no half-written output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include <filesystem>

#include "formats/archive_key.h"
#include "program/program.h"
#include "tests/support/temp_dir.h"
#include "tools/kelvo-make/commands.h"
#include "tools/kelvo-make/issue.h"
#include "tools/kelvo-make/issue_reader.h"
#include "tools/kelvo-make/manifest.h"
#include "tools/kelvo-make/unpack.h"
#include "tools/toolkit/files.h"

namespace kelvo::make {
namespace {

using toolkit::testing::TempDir;
namespace fs = std::filesystem;

// A raw page: 2000 pairs of character and attribute bytes, 4000 bytes in all, every cell the same
// fill in the same attribute.
std::string bin_page(char fill, std::uint8_t attribute) {
  std::string cells;
  for (int i = 0; i < 2000; ++i) {
    cells += fill;
    cells += static_cast<char>(attribute);
  }
  return cells;
}

// A 320x200 PCX in 256 colours, returned as a string for TempDir::write. All 64000 pixels are the
// given colour except the marks below, and the palette is 0x40 throughout.
std::string pcx_320(std::uint8_t colour) {
  const Bytes b = [&] {
    Picture p;
    p.kind = PictureKind::k320x200x256;
    p.lines.assign(64000, colour);
    // 321 is one line of 320 plus one, so the marks run diagonally. Pixel 321 gets 65 (321 - 256),
    // so the run-length coding PCX uses has runs to break.
    for (std::size_t i = 0; i < 64000; i += 321) p.lines[i] = static_cast<std::uint8_t>(i);
    p.palette256.fill(0x40);
    return write_pcx(p);
  }();
  return std::string(b.begin(), b.end());
}

// A small issue that uses every kind of source.
void write_sources(const TempDir& dir) {
  // An ANSI page: bright yellow on blue, then eight blinking red characters whose attribute has
  // bit 7 set, ended by the DOS end-of-file byte 0x1A.
  dir.write("art.ans", "\x1b[1;33;44mHello\x1b[0m\r\n\x1b[5;31mown font\x1b[0m\x1a");
  dir.write("raw.bin", bin_page('#', 0x1E));
  dir.write("prose.txt", "# Heading\n\nSome {yellow}prose{/} here.\n");
  dir.write("pics/one.pcx", pcx_320(9));
  // Three articles. The first has a UTF-8 title with two non-ASCII characters, its own entry name
  // and an own-font page. The second has a title of exactly 40 characters, the most allowed. Both
  // show pics/one.pcx over raw.bin, so one picture serves two pages, and the third article repeats
  // prose.txt.
  dir.write("issue.toml",
            "[[article]]\n"
            "title = \"Caf\xC3\xA9 \xE2\x96\x88 art\"\n"
            "name = \"ART.ANS\"\n"
            "pages = [ { source = \"art.ans\", own_font = true }, { source = \"raw.bin\", picture = \"pics/one.pcx\" } ]\n"
            "\n"
            "[[article]]\n"
            "title = \"1234567890123456789012345678901234567890\"\n"
            "pages = [ \"prose.txt\", { source = \"raw.bin\", picture = \"pics/one.pcx\" } ]\n"
            "\n"
            "[[article]]\n"
            "title = \"Nothing yet\"\n"
            "pages = [ \"prose.txt\" ]\n");
}

// Takes Args by value so that a braced list can be written at each call.
int run(int (*command)(const Args&), Args args) { return command(args); }

TEST(Commands, BuildUnpackBuildGivesTheSameFileByteForByte) {
  TempDir dir;
  write_sources(dir);
  const std::string first = (dir / "first.exe").string(), second = (dir / "second.exe").string();
  // The two keys are written in two spellings: bare, and with 0x.
  for (const char* key : {"4B17", "0x1234"}) {
    ASSERT_EQ(run(cmd_build, {(dir / "issue.toml").string(), "-o", first, "--key", key}), 0);
    // The second key unpacks over the first: --force.
    ASSERT_EQ(run(cmd_unpack, {first, "-o", (dir / "out").string(), "--key", key, "--force"}), 0);
    ASSERT_EQ(run(cmd_build, {(dir / "out/issue.toml").string(), "-o", second, "--key", key}), 0);
    EXPECT_EQ(toolkit::read_file(first), toolkit::read_file(second)) << key;
    EXPECT_EQ(run(cmd_list, {first, "--key", key}), 0);
  }
  // a00-p01 names article 0, page 1, by number.
  EXPECT_TRUE(fs::exists(dir / "out/a00-p01.ans"));
  EXPECT_TRUE(fs::exists(dir / "out/picture-0.pcx"));
  EXPECT_FALSE(fs::exists(dir / "out/picture-1.pcx"));  // one picture, shown twice
}

// The builder's default key must match the reader program's default, or an issue built without
// --key would not open; a wrong key must fail whole().
TEST(Commands, TheDefaultKeyIsTheReaders) {
  EXPECT_EQ(formats::kDefaultArchiveKey, kelvo::ProgramOptions{}.archive_key);
  TempDir dir;
  write_sources(dir);
  ASSERT_EQ(run(cmd_build, {(dir / "issue.toml").string(), "-o", (dir / "k.exe").string()}), 0);
  EXPECT_TRUE(read_issue(toolkit::read_file(dir / "k.exe"), kelvo::ProgramOptions{}.archive_key).whole());
  EXPECT_FALSE(read_issue(toolkit::read_file(dir / "k.exe"), 0x1111).whole());
}

// One command line: the command to run, its arguments, the expected exit status and the exact
// stderr.
struct LineCase {
  int (*command)(const Args&);
  Args args;
  int status;
  const char* err;  // all of stderr
};

TEST(Commands, CommandLineMistakesExitWithTwoAndOneLine) {
  // Mistakes exit 2 with one line on stderr naming the command. Asking for help exits 0 with usage
  // on stdout and nothing on stderr, even when an unknown option follows --help. A key of three
  // digits is refused rather than padded.
  const std::vector<LineCase> cases = {
      {cmd_build, {"--x"}, 2, "kelvo-make build: unknown option '--x'\n"},
      {cmd_build, {"m.toml", "--key"}, 2, "kelvo-make build: option '--key' needs a value (HEX)\n"},
      {cmd_build, {"m.toml", "--key=4B1"}, 2,
       "kelvo-make build: --key takes four hex digits (for example 4B17 or 0x4B17), not '4B1'\n"},
      {cmd_list, {"a.exe", "b.exe"}, 2, "kelvo-make list: unexpected argument 'b.exe'\n"},
      {cmd_unpack, {"i.exe"}, 2, "kelvo-make unpack: missing -o DIR\n"},
      {cmd_unpack, {"i.exe", "-o", "out", "--key", "x"}, 2,
       "kelvo-make unpack: --key takes four hex digits (for example 4B17 or 0x4B17), not 'x'\n"},
      {cmd_build, {"--help"}, 0, ""},
      {cmd_list, {"-h"}, 0, ""},
      {cmd_unpack, {"--help", "--x"}, 0, ""},
  };
  for (const LineCase& c : cases) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = c.command(c.args);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // args[0] tells the cases apart in failure output.
    EXPECT_EQ(status, c.status) << c.args[0];
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err) << c.args[0];
    // Usage is printed exactly when the command succeeds, so a mistake prints only its one stderr
    // line.
    EXPECT_EQ(out.starts_with("usage: kelvo-make "), status == 0) << out;
  }
}

// Every spelling of an option: --name=value, a separate value, options before the positional
// argument, and -- ending the options; the key is read with and without 0x.
TEST(Commands, TakeTheirOptionsInEveryForm) {
  TempDir dir;
  write_sources(dir);
  const std::string issue = (dir / "i.exe").string();
  ASSERT_EQ(run(cmd_build, {"--key=0x1234", "--output=" + issue, "--", (dir / "issue.toml").string()}), 0);
  EXPECT_TRUE(read_issue(toolkit::read_file(issue), 0x1234).whole());
  ASSERT_EQ(run(cmd_unpack, {issue, "--output", (dir / "out").string(), "--key", "1234"}), 0);
  EXPECT_EQ(run(cmd_list, {"--key=1234", issue}), 0);
}

struct KeyCase {
  const char* text;
  std::optional<std::uint16_t> key;
};

// Four hex digits, with an optional 0x or 0X and in either case. Three or five digits, a bare
// prefix, a non-hex digit, an empty string and a sign are refused.
TEST(Commands, ParsesKeysOfFourHexDigits) {
  const std::vector<KeyCase> cases = {
      {"4B17", 0x4B17}, {"0x4b17", 0x4B17}, {"0XFFFF", 0xFFFF}, {"0000", 0},
      {"4B1", std::nullopt}, {"4B170", std::nullopt}, {"0x", std::nullopt}, {"4G17", std::nullopt},
      {"", std::nullopt}, {"-123", std::nullopt},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(formats::parse_archive_key(c.text), c.key) << c.text;
  // parse_archive_key is constexpr, so it can also check keys at compile time.
  static_assert(formats::parse_archive_key("0x4B17") == 0x4B17);
}

// Keys print as four uppercase digits with leading zeros, so 0x00A0 gives 00A0, and each printed
// key parses back to itself.
TEST(Commands, WritesKeysAsFourDigitsThatReadBack) {
  EXPECT_EQ(formats::archive_key_text(0x4B17), "4B17");
  EXPECT_EQ(formats::archive_key_text(0x00A0), "00A0");
  for (unsigned key : {0u, 0x000Fu, 0x1234u, 0xABCDu, 0xFFFFu})
    EXPECT_EQ(formats::parse_archive_key(formats::archive_key_text(static_cast<std::uint16_t>(key))), key);
}

// Entry names that look like paths never become file names. Unpack writes only numbered files and
// keeps the name in issue.toml, and an article without pages adds no file.
TEST(Commands, UnpackNamesFilesByNumbersOnly) {
  TempDir dir;
  Issue issue;
  issue.articles.push_back({"Evil", "..\\..\\X.EXE", {{ScreenPage{}, -1}}});
  issue.articles.push_back({"Evil 2", "/etc/passwd", {}});
  toolkit::write_file(dir / "evil.exe", write_issue(issue, formats::kDefaultArchiveKey));
  ASSERT_EQ(run(cmd_unpack, {(dir / "evil.exe").string(), "-o", (dir / "out").string()}), 0);
  std::vector<std::string> names;
  // The walk covers the whole temporary folder, so any file written outside out would show up in
  // names.
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a00-p01.ans", "a00-p01.bin", "evil.exe", "issue.toml", "out"}));
  const Bytes manifest = toolkit::read_file(dir / "out/issue.toml");
  // The backslashes appear doubled because the manifest holds them in a TOML basic string.
  EXPECT_NE(std::string(manifest.begin(), manifest.end()).find("name = \"..\\\\..\\\\X.EXE\""), std::string::npos);
}

// A file cut 1000 bytes short ends inside the picture. Unpack and list exit 1, and unpack does not
// even create the output folder; a missing input also exits 1.
TEST(Commands, UnpackAndListRefuseADamagedIssueWithoutWriting) {
  TempDir dir;
  write_sources(dir);
  ASSERT_EQ(run(cmd_build, {(dir / "issue.toml").string(), "-o", (dir / "i.exe").string()}), 0);
  Bytes file = toolkit::read_file(dir / "i.exe");
  file.resize(file.size() - 1000);  // cuts into the picture
  toolkit::write_file(dir / "cut.exe", file);
  EXPECT_EQ(run(cmd_unpack, {(dir / "cut.exe").string(), "-o", (dir / "out").string()}), 1);
  EXPECT_FALSE(fs::exists(dir / "out"));
  EXPECT_EQ(run(cmd_list, {(dir / "cut.exe").string()}), 1);
  EXPECT_EQ(run(cmd_list, {(dir / "missing.exe").string()}), 1);
}

// list and unpack read the header, the directory, the page records and the
// pictures, not the file: an issue followed by gigabytes of nothing (a sparse
// file, no blocks on disk) costs what the issue holds.
TEST(Commands, ListAndUnpackReadOnlyTheIssuesPartsOfAGiantFile) {
  TempDir dir;
  write_sources(dir);
  const fs::path issue = dir / "i.exe", giant = dir / "giant.exe";
  ASSERT_EQ(run(cmd_build, {(dir / "issue.toml").string(), "-o", issue.string()}), 0);
  fs::copy_file(issue, giant);
  // 3 << 30 is 3 GiB of appended zeros. The rebuilt file equals the original, so none of those
  // zeros is taken as part of the issue.
  fs::resize_file(giant, std::uintmax_t{3} << 30);
  EXPECT_EQ(run(cmd_list, {giant.string()}), 0);
  ASSERT_EQ(run(cmd_unpack, {giant.string(), "-o", (dir / "out").string()}), 0);
  ASSERT_EQ(run(cmd_build, {(dir / "out/issue.toml").string(), "-o", (dir / "again.exe").string()}), 0);
  EXPECT_EQ(toolkit::read_file(dir / "again.exe"), toolkit::read_file(issue));
}

// {purple} makes prose.txt fail, so the second build fails. The first build's file must survive
// unchanged, and no temporary file may remain beside it.
TEST(Commands, AFailedBuildLeavesTheOldOutputAndNoTemporaryFile) {
  TempDir dir;
  write_sources(dir);
  const fs::path out = dir / "kelvo17.exe";
  ASSERT_EQ(run(cmd_build, {(dir / "issue.toml").string(), "-o", out.string()}), 0);
  const Bytes before = toolkit::read_file(out);
  dir.write("prose.txt", "now {purple} is wrong\n");
  EXPECT_EQ(run(cmd_build, {(dir / "issue.toml").string(), "-o", out.string()}), 1);
  EXPECT_EQ(toolkit::read_file(out), before);
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 6);  // art.ans raw.bin prose.txt pics issue.toml kelvo17.exe
  // Writing into a folder that does not exist is reported as a MakeError.
  EXPECT_THROW(toolkit::write_file(dir / "no/such/dir/x.exe", Bytes{1}), MakeError);
}

// A manifest text and the start of the error that parsing it must raise; name labels the case.
struct ManifestCase {
  const char* name;
  const char* text;
  const char* message;
};

// Errors begin file:line:column, with columns counted in characters. In title = "ab€" the opening
// quote is column 9, a is 10 and b is 11, so the euro sign, three bytes in UTF-8, is at column 12.
// Article errors that have no value to point at use the [[article]] line, 1:1.
TEST(Manifest, NamesFileLineAndColumnOfMistakes) {
  const std::string forty(40, 'x');
  const std::vector<ManifestCase> cases = {
      {"TOML syntax", "[[article]]\ntitle = \"a\npages = []\n", "m.toml:2:"},
      {"unknown top-level key", "author = \"me\"\n", "m.toml:1:1: unknown key 'author' in the manifest"},
      {"unknown article key", "[[article]]\ntitle = \"a\"\npages = []\ncolour = 3\n",
       "m.toml:4:1: unknown key 'colour' in an article"},
      {"no articles", "", "m.toml: no [[article]]"},
      {"no title", "[[article]]\npages = []\n", "m.toml:1:1: article 1 has no title"},
      {"title of 41", "[[article]]\ntitle = \"12345678901234567890123456789012345678901\"\npages = []\n",
       "m.toml:2:9: article 1 \"12345678901234567890123456789012345678901\": its title has 41 characters, at most 40 fit"},
      {"title without a CP437 form", "[[article]]\ntitle = \"ab\xE2\x82\xAC\"\npages = []\n",
       "m.toml:2:12: character U+20AC (\xE2\x82\xAC) has no code page 437 form"},
      {"title not a string", "[[article]]\ntitle = 5\npages = []\n", "m.toml:2:9: title must be a string"},
      {"name longer than its field", "[[article]]\ntitle = \"a\"\nname = \"TOOLONGNAME.TXT\"\npages = []\n",
       "m.toml:3:8: 'TOOLONGNAME.TXT' does not fit the entry's name field"},
      {"name with a space", "[[article]]\ntitle = \"a\"\nname = \"A B.TXT\"\npages = []\n", "m.toml:3:8:"},
      {"no pages", "[[article]]\ntitle = \"a\"\n", "m.toml:1:1: article 1 \"a\" has no pages"},
      {"an empty list of pages", "[[article]]\ntitle = \"a\"\npages = []\n",
       "m.toml:3:9: article 1 \"a\" has no pages (pages = [])"},
      {"music not a string", "music = 3\n[[article]]\ntitle = \"a\"\npages = [ \"a.txt\" ]\n", "m.toml:1:9: music must be a string"},
      {"a picture_form of no form", "[[article]]\ntitle = \"a\"\npages = [ { source = \"a.txt\", picture = \"p.png\", picture_form = \"800x600\" } ]\n",
       "m.toml:3:65: picture_form is \"640x480x16\" or \"320x200x256\""},
      {"page without source", "[[article]]\ntitle = \"a\"\npages = [ { picture = \"p.pcx\" } ]\n",
       "m.toml:3:11: a page needs a source"},
      {"unknown page key", "[[article]]\ntitle = \"a\"\npages = [ { source = \"a.txt\", colour = 1 } ]\n",
       "m.toml:3:31: unknown key 'colour' in a page"},
      {"page of a wrong type", "[[article]]\ntitle = \"a\"\npages = [ 3 ]\n", "m.toml:3:11: a page is a file name"},
  };
  for (const ManifestCase& c : cases) {
    try {
      parse_manifest(c.text, "m.toml");
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const MakeError& e) {
      // rfind(message, 0) == 0 checks that the error starts with message.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.name << ": " << e.what();
    }
  }
  // A title of exactly 40 characters is accepted with one warning, since the menu shows only 39.
  const Manifest full = parse_manifest("[[article]]\ntitle = \"" + forty + "\"\npages = [ \"a.txt\" ]\n", "m.toml");
  EXPECT_EQ(full.articles[0].title, forty);
  ASSERT_EQ(full.diagnostics.warnings().size(), 1u);
  EXPECT_EQ(full.diagnostics.warnings()[0],
            "m.toml:2:9: warning: article 1: the title has 40 characters; the menu shows the first 39 (the title bar shows all 40)");
}

// These errors appear only once the files are read. The PCX error starts with the picture's name,
// so each message is matched anywhere in the text.
TEST(Manifest, AssemblingNamesMissingFilesTooManyPagesAndUnknownKinds) {
  TempDir dir;
  write_sources(dir);
  // Sixteen copies of raw.bin, one more than the reader holds; TOML allows the trailing comma.
  std::string sixteen = "[[article]]\ntitle = \"Long\"\npages = [";
  for (int i = 0; i < 16; ++i) sixteen += "\"raw.bin\",";
  sixteen += "]\n";
  // cases keeps a pointer into sixteen, which must outlive it.
  const std::vector<ManifestCase> cases = {
      {"missing page", "[[article]]\ntitle = \"a\"\npages = [ \"gone.txt\" ]\n", "m.toml:3:11: cannot find 'gone.txt'"},
      {"missing picture", "[[article]]\ntitle = \"a\"\npages = [ { source = \"raw.bin\", picture = \"x.pcx\" } ]\n",
       "m.toml:3:11: cannot find 'x.pcx'"},
      {"16 pages", sixteen.c_str(), "m.toml:1:1: article 1 \"Long\" has 16 pages; the reader holds 15 per article"},
      {"unknown kind", "[[article]]\ntitle = \"a\"\npages = [ \"issue.toml\" ]\n", "m.toml:3:11: 'issue.toml': a page is"},
      {"picture that is no PCX", "[[article]]\ntitle = \"a\"\npages = [ { source = \"raw.bin\", picture = \"prose.txt\" } ]\n",
       "prose.txt: not a PCX picture"},
  };
  for (const ManifestCase& c : cases) {
    Diagnostics diagnostics;
    try {
      assemble_issue(parse_manifest(c.text, "m.toml"), dir.path(), {}, diagnostics);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const MakeError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.message), std::string::npos) << c.name << ": " << what;
    }
  }
}

// The second line of art.ans has eight blinking red cells, "own font" after a 7-character escape,
// hence 2:8 and 8 cells. own_font = true silences the warning. Either way the attribute stays
// 0x84, the blink bit plus red.
TEST(Manifest, WarnsAboutBit7InAnsiArtUnlessThePageSaysItIsMeant) {
  TempDir dir;
  write_sources(dir);
  for (bool meant : {false, true}) {
    Diagnostics diagnostics;
    const std::string text = std::string("[[article]]\ntitle = \"a\"\npages = [ { source = \"art.ans\", own_font = ") +
                             (meant ? "true" : "false") + " } ]\n";
    const Issue issue = assemble_issue(parse_manifest(text, "m.toml"), dir.path(), {}, diagnostics);
    if (meant) {
      EXPECT_TRUE(diagnostics.warnings().empty());
    } else {
      ASSERT_EQ(diagnostics.warnings().size(), 1u);
      EXPECT_NE(diagnostics.warnings()[0].find("art.ans:2:8: warning: 8 cell(s)"), std::string::npos)
          << diagnostics.warnings()[0];
    }
    // Never changed: the blinking red cells keep bit 7.
    EXPECT_EQ(issue.articles[0].pages[0].screen.attr(1, 0), 0x84);
  }
}

// assemble_issue looks in the manifest's folder, here sub, then in each search directory in order.
// A folder that does not exist is passed over, and one.pcx is found in pics.
TEST(Manifest, FindsFilesInSearchDirectories) {
  TempDir dir;
  write_sources(dir);
  dir.write("sub/issue.toml", "[[article]]\ntitle = \"a\"\npages = [ { source = \"raw.bin\", picture = \"one.pcx\" } ]\n");
  dir.write("sub/raw.bin", bin_page('.', 0x07));
  Diagnostics diagnostics;
  const Manifest m = parse_manifest("[[article]]\ntitle = \"a\"\npages = [ { source = \"raw.bin\", picture = \"one.pcx\" } ]\n", "m");
  const Issue issue = assemble_issue(m, dir / "sub", {dir / "nothing", dir / "pics"}, diagnostics);
  EXPECT_EQ(issue.articles[0].pages[0].screen.ch(0, 0), '.');  // the manifest's own directory first
  EXPECT_EQ(issue.pictures.size(), 1u);
}

// The sample issue from the build tree must round trip too, and it reaches the limits: at least 12
// articles, one with 15 pages, one 40-character title and at least two pictures.
TEST(SampleIssue, UnpacksAndBuildsBackByteForByte) {
  const fs::path sample = fs::path(KELVO_BINARY_DIR) / "kelvo17.exe";
  ASSERT_TRUE(fs::exists(sample)) << "the sample issue is built with ALL";
  TempDir dir;
  ASSERT_EQ(run(cmd_unpack, {sample.string(), "-o", (dir / "out").string()}), 0);
  ASSERT_EQ(run(cmd_build, {(dir / "out/issue.toml").string(), "-o", (dir / "again.exe").string()}), 0);
  EXPECT_EQ(toolkit::read_file(dir / "again.exe"), toolkit::read_file(sample));
  const ReadIssue read = read_issue(toolkit::read_file(sample), formats::kDefaultArchiveKey);
  ASSERT_TRUE(read.whole());
  EXPECT_GE(read.articles.size(), 12u);
  bool fifteen = false, forty = false;
  for (const ReadArticle& a : read.articles) {
    fifteen |= a.page_count == 15;
    forty |= a.title.size() == 40;
  }
  EXPECT_TRUE(fifteen);
  EXPECT_TRUE(forty);
  EXPECT_GE(read.pictures.size(), 2u);
}

// What sits at a path, without following a symlink.
std::string kind_at(const fs::path& p) {
  std::error_code ec;
  // symlink_status with an error code reports a missing path as not existing instead of throwing,
  // and it describes a link itself rather than its target.
  const auto st = fs::symlink_status(p, ec);
  if (!fs::exists(st)) return "nothing";
  if (fs::is_symlink(st)) return "link to " + fs::read_symlink(p).string();
  if (fs::is_directory(st)) return "directory";
  if (fs::is_fifo(st)) return "fifo";
  // A regular file is shown with its size, so a rewrite that changes the length also changes the
  // result.
  if (fs::is_regular_file(st)) return "file of " + std::to_string(fs::file_size(p));
  return "other";
}

// One kind of -o target: make prepares it in the folder, status is the expected exit code, and
// message is looked for in stderr.
struct BuildTarget {
  const char* name;
  std::function<fs::path(const TempDir&)> make;  // the -o path, made ready
  int status;
  const char* message;  // part of stderr; "" when it succeeds
};

class BuildOutputs : public ::testing::TestWithParam<BuildTarget> {};

// Whatever the target, the manifest stays untouched and no .tmp file remains. On failure, stderr
// starts with the output path and the target is as it was.
TEST_P(BuildOutputs, WriteOnlyARegularFileTheyWereAskedToWrite) {
  const BuildTarget& c = GetParam();
  TempDir dir;
  write_sources(dir);
  const fs::path out = c.make(dir);
  const std::string before = kind_at(out), manifest_before = kind_at(dir / "issue.toml");
  ::testing::internal::CaptureStderr();
  const int status = run(cmd_build, {(dir / "issue.toml").string(), "-o", out.string()});
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, c.status) << err;
  if (c.status != 0) {
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(err.rfind(out.string() + ": ", 0), 0u) << err;  // one line naming the output
    EXPECT_EQ(kind_at(out), before);
  }
  EXPECT_EQ(kind_at(dir / "issue.toml"), manifest_before);
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A regular file is overwritten. A missing folder, a directory, a link to /dev/null, a FIFO and
// the manifest itself are refused. The link's message says "which is", so the build looks at what
// the link leads to.
const BuildTarget kBuildTargets[] = {
    {"Regular", [](const TempDir& d) { d.write("out.exe", "old"); return d / "out.exe"; }, 0, ""},
    {"MissingFolder", [](const TempDir& d) { return d / "no/out.exe"; }, 1, "the folder"},
    {"Directory", [](const TempDir& d) { fs::create_directory(d / "out"); return d / "out"; }, 1,
     "is a directory, not a regular file"},
    {"SymlinkToDevice",
     [](const TempDir& d) {
       fs::create_symlink("/dev/null", d / "out.exe");
       return d / "out.exe";
     },
     1, "which is a character device, not a regular file"},
    {"Fifo",
     [](const TempDir& d) {
       ::mkfifo((d / "out.exe").c_str(), 0600);
       return d / "out.exe";
     },
     1, "is a FIFO, not a regular file"},
    {"TheManifest", [](const TempDir& d) { return d / "issue.toml"; }, 1, "is the input"},
};

INSTANTIATE_TEST_SUITE_P(Commands, BuildOutputs, ::testing::ValuesIn(kBuildTargets),
                         [](const ::testing::TestParamInfo<BuildTarget>& info) { return std::string(info.param.name); });

// A link to a regular file is followed: real.exe receives the issue and link.exe stays a link to
// it.
TEST(Commands, BuildThroughASymlinkReplacesItsFileAndKeepsTheLink) {
  TempDir dir;
  write_sources(dir);
  dir.write("real.exe", "old");
  fs::create_symlink("real.exe", dir / "link.exe");
  ASSERT_EQ(run(cmd_build, {(dir / "issue.toml").string(), "-o", (dir / "link.exe").string()}), 0);
  EXPECT_EQ(kind_at(dir / "link.exe"), "link to real.exe");
  EXPECT_TRUE(read_issue(toolkit::read_file(dir / "real.exe"), formats::kDefaultArchiveKey).whole());
}

// Unpack refuses a non-empty output folder without writing anything. With --force it writes its
// own names, replacing issue.toml, and leaves other files such as notes.txt alone. An existing
// file given as the folder is refused.
TEST(Commands, UnpackIntoAFolderThatHoldsAnythingNeedsForceAndThenReplacesOnlyItsOwnNames) {
  TempDir dir;
  write_sources(dir);
  const std::string issue = (dir / "i.exe").string(), out = (dir / "out").string();
  ASSERT_EQ(run(cmd_build, {(dir / "issue.toml").string(), "-o", issue}), 0);
  dir.write("out/issue.toml", "my edits");
  dir.write("out/notes.txt", "mine");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run(cmd_unpack, {issue, "-o", out}), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            out + ": is not empty; --force unpacks into it anyway, replacing only the files unpack writes\n");
  EXPECT_EQ(toolkit::read_text_file(dir / "out/issue.toml"), "my edits");
  EXPECT_EQ(kind_at(dir / "out/a00-p01.bin"), "nothing");

  EXPECT_EQ(run(cmd_unpack, {issue, "-o", out, "--force"}), 0);
  EXPECT_NE(toolkit::read_text_file(dir / "out/issue.toml"), "my edits");
  EXPECT_EQ(toolkit::read_text_file(dir / "out/notes.txt"), "mine");

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run(cmd_unpack, {issue, "-o", issue}), 1);  // a file is no folder to unpack into
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), issue + ": is not a directory to unpack into\n");
}

TEST(Commands, PageSourcesThatAreNoRegularFileAreNamedWithTheManifestsLineAndColumn) {
  TempDir dir;
  write_sources(dir);
  ::mkfifo((dir / "fifo.txt").c_str(), 0600);  // read as a page, it would block the build forever
  fs::create_symlink("/dev/zero", dir / "zero.txt");  // read as a page, it would fill memory
  const struct {
    const char* source;
    std::string message;
  } cases[] = {{"fifo.txt", "is a FIFO, not a regular file"},
               {"zero.txt", "is a character device, not a regular file"},
               {".", "is a directory, not a regular file"}};
  for (const auto& c : cases) {
    // Each case rewrites bad.toml with only its one source.
    dir.write("bad.toml", std::string("[[article]]\ntitle = \"T\"\npages = [ \"") + c.source + "\" ]\n");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run(cmd_build, {(dir / "bad.toml").string(), "-o", (dir / "b.exe").string()}), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              (dir / "bad.toml").string() + ":3:11: '" + (dir / c.source).string() + "': " + c.message + "\n");
  }
}

}  // namespace
}  // namespace kelvo::make

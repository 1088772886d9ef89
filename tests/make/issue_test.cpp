// The issue file: its layout as the reader expects it, reading it back, and
// reading damaged or hostile files without a crash.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "tools/kelvo-make/dos_stub.h"
#include "tools/kelvo-make/issue.h"
#include "tools/kelvo-make/issue_reader.h"
#include "tools/kelvo-make/page_coding.h"

namespace kelvo::make {
namespace {

// The low byte 17h scrambles characters and even-distance picture bytes, and the high byte 4Bh
// scrambles attributes and odd-distance picture bytes, as the picture-record checks in the first
// test expect.
constexpr std::uint16_t kKey = 0x4B17;

// Writes "Page n" from row 0, column 0, and sets the bottom-right attribute to 80h|n, so pages
// differ in both planes. For n = 3 that attribute is 83h.
ScreenPage numbered_page(int n) {
  ScreenPage page;
  const std::string text = "Page " + std::to_string(n);
  for (std::size_t i = 0; i < text.size(); ++i) page.ch(0, static_cast<int>(i)) = static_cast<std::uint8_t>(text[i]);
  page.attr(24, 79) = static_cast<std::uint8_t>(0x80 | n);
  return page;
}

// 64000 = 320 × 200 line bytes, all set to `fill`, as is the palette; the fills 21h and C7h keep
// the two pictures of the sample issue apart.
Picture small_picture(std::uint8_t fill) {
  Picture p;
  p.kind = PictureKind::k320x200x256;
  p.lines.assign(64000, fill);
  p.palette256.fill(fill);
  return p;
}

// Three articles: 2 pages (the second with a picture), 0 pages, 1 page
// sharing the picture, and a second picture on the last page... of article 0.
Issue sample_issue() {
  Issue issue;
  issue.pictures = {small_picture(0x21), small_picture(0xC7)};
  // Picture index -1 leaves the page without a picture, which the first test reads back as a
  // picture offset of 0.
  issue.articles.push_back({"First article", "FIRST.TXT", {{numbered_page(1), -1}, {numbered_page(2), 0}}});
  issue.articles.push_back({"Empty", "", {}});
  // A 40-character title is the longest the 41-byte title field holds with its NUL. Page 4 reuses
  // picture 0, which the first test expects to be stored only once.
  issue.articles.push_back({std::string(40, 'T'), "LAST.ANS", {{numbered_page(3), 1}, {numbered_page(4), 0}}});
  return issue;
}

// `archive` is the file offset where the archive starts behind the MZ image, and `a` is the file
// from there on.
struct Layout {
  std::uint32_t archive;
  std::span<const std::uint8_t> a;
};
// Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions that return
// void.
Layout layout(const Bytes& file) {
  std::uint32_t start = 0;
  EXPECT_TRUE(mz_image_length(file, start));
  return {start, std::span(file).subspan(start)};
}

// The directory is a length word followed by 64-byte entries: the title at 0, the file name at 41,
// the 32-bit data offset at 54 and the page count at 62. All offsets count from the archive start.
TEST(IssueWriter, LaysTheArchiveOutAsTheReaderReadsIt) {
  const Bytes file = write_issue(sample_issue(), kKey);
  const auto [start, a] = layout(file);
  // The archive starts right where the stub's MZ image ends.
  EXPECT_EQ(start, dos_stub().size());
  // Three entries of 64 bytes give a directory length of 192.
  ASSERT_EQ(get16(a, 0), 3 * 64u);
  // Entry 0: title, name, data offset right behind the directory, 2 pages.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.data() + 2)), "First article");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.data() + 2 + 41)), "FIRST.TXT");
  // The word plus the directory give 2 + 192 = 194, so the first page record follows the directory
  // directly.
  EXPECT_EQ(get32(a, 2 + 54), 2u + 192u);
  EXPECT_EQ(get32(a, 2 + 58), 0u);
  EXPECT_EQ(get16(a, 2 + 62), 2u);
  // A 40-character title fills the field up to its NUL.
  EXPECT_EQ(a[2 + 128 + 39], 'T');
  EXPECT_EQ(a[2 + 128 + 40], 0);
  // Page records follow each other without gaps; the first has no picture.
  const std::uint32_t r0 = get32(a, 2 + 54);
  const unsigned l0 = get16(a, r0);
  EXPECT_EQ(get32(a, r0 + 2), 0u);
  // The second record follows the first one directly.
  const std::uint32_t r1 = r0 + 6 + l0;
  const std::uint32_t picture = get32(a, r1 + 2);
  EXPECT_NE(picture, 0u);
  // The packed page unpacks to the scrambled planes.
  std::string error;
  // The packed bytes unpack to the scrambled planes, so only page_from_planes with the same key
  // gives page 1 back.
  const auto planes = unpack_rle(a.subspan(r0 + 6, l0), 8192, error);
  ASSERT_TRUE(planes);
  EXPECT_EQ(page_from_planes(*planes, kKey), numbered_page(1));
  // The picture record is scrambled by position: its first bytes are 0Ah, 5, 1, 8.
  EXPECT_EQ(a[picture] ^ 0x17, 0x0A);
  EXPECT_EQ(a[picture + 1] ^ 0x4B, 5);
  EXPECT_EQ(a[picture + 8] ^ 0x17, 0x3F);
  EXPECT_EQ(a[picture + 9] ^ 0x4B, 0x01);
  // The shared picture is stored once.
  const std::uint32_t e2 = get32(a, 2 + 128 + 54);
  // The record behind it, for page 4, which uses picture 0.
  const std::uint32_t e2p1 = e2 + 6 + get16(a, e2);
  // It points at the same picture offset as article 0's second page.
  EXPECT_EQ(get32(a, e2p1 + 2), picture);
  // An article without pages points where its records would be.
  EXPECT_EQ(get32(a, 2 + 64 + 54), e2);
}

TEST(IssueWriter, StubIsAValidDosProgramThatPrintsAndExits) {
  const Bytes stub = dos_stub();
  // 32 bytes cover every header word read below, up to the CS word at 22.
  ASSERT_GE(stub.size(), 32u);
  EXPECT_EQ(stub[0], 'M');
  EXPECT_EQ(stub[1], 'Z');
  std::uint32_t length = 0;
  // The length the MZ header gives must cover exactly the stub, so nothing follows it.
  ASSERT_TRUE(mz_image_length(stub, length));
  EXPECT_EQ(length, stub.size());
  // The header size in paragraphs (the word at 8) times 16 gives where the loaded code starts.
  const std::size_t code = get16(stub, 8) * 16u;
  // The entry point is CS (the word at 22) times 16 plus IP (the word at 20), counted from the
  // start of the code.
  const std::size_t entry = code + get16(stub, 22) * 16u + get16(stub, 20);
  // mov dx, message; mov ah, 09h; int 21h ... mov ax, 4Cxxh; int 21h
  ASSERT_EQ(stub[entry + 2], 0xBA);
  const std::size_t message = code + get16(stub, entry + 3);
  const std::string text(reinterpret_cast<const char*>(stub.data() + message));
  // DOS function 09h prints up to the '$', so the text before the first '$' must be kStubMessage
  // plus CR LF.
  EXPECT_EQ(text.substr(0, text.find('$')), std::string(kStubMessage) + "\r\n");
  // B4h 09h is mov ah, 09h.
  EXPECT_EQ(stub[entry + 5], 0xB4);
  EXPECT_EQ(stub[entry + 6], 0x09);
  // int 21h fills entry+7 and entry+8. mov ax takes B8h at entry+9 and the immediate low byte at
  // +10, so the high byte 4Ch, DOS terminate, is at +11.
  EXPECT_EQ(stub[entry + 11], 0x4C);
  // The stack lies inside the memory DOS gives the program.
  EXPECT_GE((get16(stub, 14) * 16u + get16(stub, 16)), stub.size() - code);
  EXPECT_LE(get16(stub, 14) * 16u + get16(stub, 16),
            (stub.size() - code + 15) / 16 * 16 + get16(stub, 10) * 16u);
}

TEST(IssueReader, ReadsBackWhatWasWritten) {
  const Issue issue = sample_issue();
  // Key 0 is included; with it the XOR scrambling leaves the bytes unchanged.
  for (std::uint16_t key : {std::uint16_t{0x4B17}, std::uint16_t{0x0000}, std::uint16_t{0xA55A}}) {
    const ReadIssue read = read_issue(write_issue(issue, key), key);
    // `whole()` is the reader's verdict that the file has nothing wrong with it.
    ASSERT_TRUE(read.whole()) << key;
    const Issue back = read.to_issue();
    ASSERT_EQ(back.articles.size(), 3u);
    EXPECT_EQ(back.pictures, issue.pictures);
    for (std::size_t a = 0; a < 3; ++a) {
      EXPECT_EQ(back.articles[a].title, issue.articles[a].title);
      EXPECT_EQ(back.articles[a].file_name, issue.articles[a].file_name);
      ASSERT_EQ(back.articles[a].pages.size(), issue.articles[a].pages.size());
      for (std::size_t p = 0; p < issue.articles[a].pages.size(); ++p) {
        EXPECT_EQ(back.articles[a].pages[p].screen, issue.articles[a].pages[p].screen);
        EXPECT_EQ(back.articles[a].pages[p].picture, issue.articles[a].pages[p].picture);
      }
    }
    // Writing what was read must give the same file byte for byte, so reading loses nothing the
    // writer uses.
    EXPECT_EQ(write_issue(back, key), write_issue(issue, key));
  }
}

TEST(IssueReader, SurvivesEveryTruncation) {
  const Bytes file = write_issue(sample_issue(), kKey);
  // Every cut below 2000 bytes is tried, including the empty file, and past that every 997th. No
  // cut-off file may count as whole.
  for (std::size_t cut = 0; cut < file.size(); cut += (cut < 2000 ? 1 : 997)) {
    const Bytes part(file.begin(), file.begin() + static_cast<long>(cut));
    const ReadIssue read = read_issue(part, kKey);
    EXPECT_FALSE(read.whole()) << "cut at " << cut;
  }
}

TEST(IssueReader, SurvivesRandomDamage) {
  const Bytes file = write_issue(sample_issue(), kKey);
  std::mt19937 rng(1717);
  for (int trial = 0; trial < 400; ++trial) {
    Bytes damaged = file;
    // Four positions among the first 700 bytes each get a random value. The fixed seed makes every
    // run use the same damage.
    for (int k = 0; k < 4; ++k) damaged[rng() % 700] = static_cast<std::uint8_t>(rng());
    const ReadIssue read = read_issue(damaged, kKey);
    // No expectation is made on the outcome; the reader and to_issue must only return without
    // crashing or throwing.
    if (read.whole()) read.to_issue();  // must not throw either
  }
}

struct HostileCase {
  const char* name;
  std::function<void(Bytes& file, std::uint32_t archive)> damage;
  // Each damage function receives the file and the archive start; the MZ cases ignore the start.
  const char* problem;  // in the issue's, an article's or a page's problems
};

// Looks for `text` as a substring in the issue's problems, then in each article's, then in each of
// its pages'.
bool mentions(const ReadIssue& r, const std::string& text) {
  const auto in = [&](const std::vector<std::string>& v) {
    for (const auto& s : v)
      if (s.find(text) != std::string::npos) return true;
    return false;
  };
  if (in(r.problems)) return true;
  for (const auto& a : r.articles) {
    if (in(a.problems)) return true;
    for (const auto& p : a.pages)
      if (in(p.problems)) return true;
  }
  return false;
}

TEST(IssueReader, NamesWhatIsWrongWithAHostileIssue) {
  const Bytes good = write_issue(sample_issue(), kKey);
  std::uint32_t start = 0;
  ASSERT_TRUE(mz_image_length(good, start));
  // Gives the file offset of a field inside directory entry `e`.
  const auto entry = [&](int e, int field) { return start + 2 + 64 * e + field; };
  // The word at 4 is the MZ page count. With 0 there is no image, and 2000 pages of 512 bytes
  // cover the whole file. Directory lengths must be multiples of 64, and 6400 or 65535 are
  // refused. A page-record picture offset pointing at a page record fails the 0Ah check. A title
  // filled with 41 bytes, or a name with 13, leaves no NUL.
  const std::vector<HostileCase> cases = {
      {"no MZ pages", [](Bytes& f, std::uint32_t) { set16(f, 4, 0); }, "not a DOS program"},
      {"image as long as the file", [](Bytes& f, std::uint32_t) { set16(f, 4, 2000); }, "nothing is appended"},
      {"directory length 0", [&](Bytes& f, std::uint32_t a) { set16(f, a, 0); }, "directory length 0"},
      {"directory length 63", [&](Bytes& f, std::uint32_t a) { set16(f, a, 63); }, "directory length 63"},
      {"directory length 6400", [&](Bytes& f, std::uint32_t a) { set16(f, a, 6400); }, "directory length 6400"},
      {"directory length 65535", [&](Bytes& f, std::uint32_t a) { set16(f, a, 65535); }, "directory length 65535"},
      {"directory beyond the file", [&](Bytes& f, std::uint32_t a) { set16(f, a, 6399); f.resize(a + 1000); },
       "cut short by the end of the file"},
      {"data offset beyond the file", [&](Bytes& f, std::uint32_t) { set32(f, entry(0, 54), 0xFFFFFFF0u); },
       "beyond the end of the archive"},
      {"16 pages", [&](Bytes& f, std::uint32_t) { set16(f, entry(0, 62), 16); }, "the reader shows an article's first 15"},
      {"packed length beyond the file", [&](Bytes& f, std::uint32_t a) { set16(f, a + get32(f, entry(0, 54)), 0xFFFF); },
       "runs past the end"},
      {"picture offset beyond the file",
       [&](Bytes& f, std::uint32_t a) { set32(f, a + get32(f, entry(0, 54)) + 2, 0x7FFFFFFF); }, "lies beyond the end"},
      {"picture offset into a page",
       [&](Bytes& f, std::uint32_t a) { set32(f, a + get32(f, entry(0, 54)) + 2, get32(f, entry(0, 54))); },
       "picture record does not begin with 0Ah"},
      {"file name without its NUL", [&](Bytes& f, std::uint32_t) { std::fill_n(f.begin() + entry(0, 41), 13, 'N'); },
       "file name field has no NUL"},
      {"title without its NUL", [&](Bytes& f, std::uint32_t) { std::fill_n(f.begin() + entry(0, 0), 41, 'X'); },
       "no NUL behind 40 characters"},
  };
  for (const HostileCase& c : cases) {
    Bytes file = good;
    c.damage(file, start);
    const ReadIssue read = read_issue(file, kKey);
    // Each damage must both spoil the file and be named in some problem list.
    EXPECT_FALSE(read.whole()) << c.name;
    EXPECT_TRUE(mentions(read, c.problem)) << c.name;
  }
}

TEST(IssueReader, ReadsAPageWhosePacketsPromiseTooMuchAsDamaged) {
  Issue issue;
  // A blank page without a picture gives a single record that ends the file.
  issue.articles.push_back({"A", "", {{ScreenPage{}, -1}}});
  Bytes file = write_issue(issue, kKey);
  std::uint32_t start = 0;
  ASSERT_TRUE(mz_image_length(file, start));
  const std::uint32_t record = start + get32(file, start + 2 + 54);
  // Replace the last packet by a literal that promises 100 bytes.
  const unsigned length = get16(file, record);
  // Cuts the file off at the end of that record.
  file.resize(record + 6 + length);
  // A header byte below 80h is a literal packet, here one of 100 bytes with no data bytes behind
  // it.
  file.push_back(100);
  // The length grows by one so the new header lies inside the record.
  set16(file, record, length + 1);
  const ReadIssue read = read_issue(file, kKey);
  EXPECT_FALSE(read.whole());
  EXPECT_TRUE(mentions(read, "promises 100 bytes"));
}

TEST(IssueReader, ToleratesWhatTheReaderToleratesWithANote) {
  Issue issue;
  ScreenPage page;
  page.ch(24, 79) = 'Z';
  issue.articles.push_back({"Only", "", {{page, -1}}});
  Bytes file = write_issue(issue, kKey);
  std::uint32_t start = 0;
  ASSERT_TRUE(mz_image_length(file, start));
  // D = 100: one entry and 36 bytes behind it that the reader ignores.
  Bytes longer_directory = file;
  // 100 is one 64-byte entry plus 36 bytes that belong to no entry.
  set16(longer_directory, start, 100);
  // The 36 filler bytes go right behind the entry, so the page record moves 36 bytes on and its
  // offset is raised to match.
  longer_directory.insert(longer_directory.begin() + start + 2 + 64, 36, 0xEE);
  set32(longer_directory, start + 2 + 54, get32(file, start + 2 + 54) + 36);
  ReadIssue read = read_issue(longer_directory, kKey);
  EXPECT_TRUE(read.whole());
  // The reader still accepts the file but adds exactly one note.
  ASSERT_EQ(read.notes.size(), 1u);
  EXPECT_EQ(read.articles.size(), 1u);
  // A page that unpacks to more than 4000 bytes: the first 4000 make the page.
  const std::uint32_t record = start + get32(file, start + 2 + 54);
  const unsigned length = get16(file, record);
  // 85h is a repeat of 5, giving 4005 bytes in all. The 5 extra bytes are dropped and noted, and
  // the page stays as it was.
  file.insert(file.begin() + record + 6 + length, {0x85, 0x41});
  set16(file, record, length + 2);
  read = read_issue(file, kKey);
  ASSERT_TRUE(read.whole());
  EXPECT_EQ(read.articles[0].pages[0].notes.size(), 1u);
  EXPECT_EQ(read.articles[0].pages[0].screen, page);
}

TEST(IssueReader, NamesTheKeyThePicturesWereScrambledWith) {
  const Bytes file = write_issue(sample_issue(), kKey);
  // 1111h has both bytes wrong, 4B18h only the low byte, and 0017h only the high byte. In each
  // case the reader recovers 4B17h from the known opening bytes of the picture headers.
  for (const std::uint16_t wrong : {std::uint16_t{0x1111}, std::uint16_t{0x4B18}, std::uint16_t{0x0017}}) {
    const ReadIssue read = read_issue(file, wrong);
    EXPECT_FALSE(read.whole());
    ASSERT_TRUE(read.likely_key) << wrong;
    EXPECT_EQ(*read.likely_key, kKey);
    ASSERT_FALSE(read.problems.empty());
    EXPECT_NE(read.problems.back().find("scrambled with another key: its pictures' headers say 4B17 (try --key 4B17)"),
              std::string::npos)
        << read.problems.back();
  }
  // With the right key no likely key is offered.
  EXPECT_FALSE(read_issue(file, kKey).likely_key);
}

}  // namespace
}  // namespace kelvo::make

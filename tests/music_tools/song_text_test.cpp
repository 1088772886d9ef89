// The song notation: cells to events, copies between patterns, and the
// messages that point at a mistake's line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools/modimage/module_image_reader.h"
#include "tools/modimage/module_image_writer.h"
#include "tools/songc/song_text.h"

namespace kelvo::songc {
namespace {

using modimage::Event;
using ::testing::HasSubstr;

constexpr const char* kHead = R"(title "t"
channels 4
instrument 1 "a"
  length 64
  layer sine freq=523.25
end
instrument 2 "b"
  length 64
  loop 32 64
  layer saw freq=261.63
end
)";

// Parses kHead plus the text and returns the events of one channel of one pattern, both counted
// from 0; at() throws std::out_of_range for a pattern index past the song's patterns.
std::vector<Event> column_events(const std::string& text, int pattern, int channel) {
  const auto song = parse_song(std::string(kHead) + text);
  return modimage::track_events(*song.patterns.at(static_cast<std::size_t>(pattern)).channels[static_cast<std::size_t>(channel)]);
}

TEST(SongNotation, CellsBecomeEventsInStoredOrder) {
  const auto events = column_events(R"(
pattern p
  00 | C-5 01 v64 |  | A#3 02 VIB44 VSL-2 |
  05 |            | *** v10 |   | SPD03 TMP78
  07 | ARP37 POR10 D#6 | - | PAN-63 | CUT02 DLY01 E-0
end
order p
)", 0, 0);
  // Each event is row, code, value: the instrument comes first as 0x80 with its number less one,
  // effects keep their written order, and the note comes last with its volume, or 0xFF when none
  // is given, whatever order the cell lists them in; C-5 is 60, so D#6 is 60 + 12 + 3 = 75.
  EXPECT_EQ(events, (std::vector<Event>{{0, 0x80, 0}, {0, 60, 64}, {7, 0x88, 0x37}, {7, 0x86, 0x10}, {7, 75, 0xFF}}));
  // A *** entry becomes code 0x7F carrying its volume, with no instrument event.
  EXPECT_EQ(column_events("pattern p\n  05 | | *** v10 |\nend\norder p\n", 0, 1), (std::vector<Event>{{5, 0x7F, 10}}));
  // A#3 is 3 × 12 + 10 = 46, and VSL-2 is kept as the byte 0xFE, the two's complement of -2.
  EXPECT_EQ(column_events("pattern p\n 00 | | | A#3 02 VIB44 VSL-2 | \nend\norder p\n", 0, 2),
            (std::vector<Event>{{0, 0x80, 1}, {0, 0x89, 0x44}, {0, 0x82, 0xFE}, {0, 46, 0xFF}}));
  EXPECT_EQ(column_events("pattern p\n 07 | | | PAN-63 | CUT02 DLY01 E-0\nend\norder p\n", 0, 3),
            (std::vector<Event>{{7, 0x94, 2}, {7, 0x93, 1}, {7, 4, 0xFF}}));
  // PAN-63 becomes 0xC1, the byte of -63.
  EXPECT_EQ(column_events("pattern p\n 07 | | | PAN-63 | \nend\norder p\n", 0, 2), (std::vector<Event>{{7, 0x97, 0xC1}}));
}

TEST(SongNotation, CopyTakesChannelsOfAnEarlierPatternAndRowsOverrideThem) {
  const std::string text = R"(
pattern a
  00 | C-5 01 | D-5 01 | E-5 01 | F-5 01
end
pattern b
  copy a channels 2-3
  00 | | - | G-5 02 |
  10 | | A-5 01 | |
end
pattern c
  copy a
end
order a b c
)";
  // Copy's channel numbers count from 1, so 2-3 takes indices 1 and 2 and index 0 of b gets
  // nothing.
  EXPECT_TRUE(column_events(text, 1, 0).empty());
  // The '-' cell at row 0 empties the copied D-5, leaving only row 10's A-5 (69).
  EXPECT_EQ(column_events(text, 1, 1), (std::vector<Event>{{10, 0x80, 0}, {10, 69, 0xFF}}));
  // A written cell replaces the copied E-5 01 whole: instrument 2 is stored as 1, G-5 as 67.
  EXPECT_EQ(column_events(text, 1, 2), (std::vector<Event>{{0, 0x80, 1}, {0, 67, 0xFF}}));
  EXPECT_TRUE(column_events(text, 1, 3).empty());
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(column_events(text, 2, ch), column_events(text, 0, ch)) << ch;
}

TEST(SongNotation, NoteNames) {
  // Notes count 12 to an octave from C-0 at 0 to B-9 at 119; a name is an upper-case letter, '-'
  // or '#', and one digit, and every other form parses to -1.
  const std::pair<const char*, int> cases[] = {{"C-5", 60}, {"C#5", 61}, {"B-4", 59}, {"A-0", 9}, {"C-0", 0},
                                               {"B-9", 119}, {"H-5", -1}, {"C-", -1}, {"C-55", -1}, {"c-5", -1},
                                               {"E#5", -1}, {"---", -1}};
  for (const auto& [name, note] : cases) {
    EXPECT_EQ(parse_note_name(name), note) << name;
    if (note >= 0) {
      EXPECT_EQ(note_name(note), name);
    }
  }
}

TEST(SongNotation, MistakesNameTheirLine) {
  struct Case {
    const char* text;  // behind the 11 lines of kHead
    int line;
    const char* says;
  };
  // A mistake is reported where it is found: the second of two definitions, the loop or layer
  // line, the end of an instrument that set no length, the first line of a pattern left open, and
  // the last line when no order follows.
  const Case cases[] = {
      {"tempo 300\n", 12, "outside 32 to 255"},
      {"bogus 1\n", 12, "unknown keyword"},
      {"order nowhere\n", 12, "pattern 'nowhere' is not defined"},
      {"pattern p\n 64 | C-5 |\nend\norder p\n", 13, "outside 0 to 63"},
      {"pattern p\n 00 | C-5 03 |\nend\norder p\n", 13, "outside 1 to 2"},
      {"pattern p\n 00 | C-5 v65 |\nend\norder p\n", 13, "outside 0 to 64"},
      {"pattern p\n 00 | v20 |\nend\norder p\n", 13, "a volume without a note"},
      {"pattern p\n 00 | C-5 D-5 |\nend\norder p\n", 13, "two notes"},
      {"pattern p\n 00 | XYZ12 |\nend\norder p\n", 13, "unknown cell entry"},
      {"pattern p\n 00 | SPD-1 |\nend\norder p\n", 13, "unsigned hex"},
      {"pattern p\n 00 | VIB4 |\nend\norder p\n", 13, "two hex digits"},
      {"pattern p\n 00 | PAN+64 |\nend\norder p\n", 13, "-63 to +63"},
      {"pattern p\n 00 | | | | | C-5\nend\norder p\n", 13, "more cells than the song's 4 channels"},
      {"pattern p\n 00 C-5\nend\norder p\n", 13, "a row line is"},
      {"pattern p\n copy p\nend\norder p\n", 13, "not defined before"},
      {"pattern p\nend\npattern p\nend\n", 14, "defined twice"},
      {"instrument 1 \"again\"\n", 12, "defined twice"},
      {"instrument 3 \"x\"\n length 10\n loop 5 11\nend\n", 14, "inside the sample"},
      {"instrument 3 \"x\"\n length 10\n layer buzz\nend\n", 14, "unknown wave"},
      {"instrument 3 \"x\"\n length 10\n layer sine freq=abc\nend\n", 14, "not a number"},
      {"instrument 3 \"x\"\n layer sine\nend\n", 14, "without a length"},
      {"pattern p\n 00 | C-5 |\n", 12, "begun here has no 'end'"},
      {"pattern p\nend\n", 13, "no order"},
  };
  for (const Case& c : cases) {
    // Any text that parses is a failure; the NotationError must carry the expected line and words.
    try {
      parse_song(std::string(kHead) + c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const NotationError& e) {
      EXPECT_EQ(e.line, c.line) << c.text << e.what();
      EXPECT_THAT(e.what(), HasSubstr(c.says)) << c.text;
    }
  }
}

TEST(SongNotation, HashStartsACommentOnlyAtAWord) {
  // In A#4 the '#' is part of the note (58), while a '#' standing as its own word ends the line,
  // so neither comment adds a cell.
  const auto events = column_events("pattern p  # the only one\n 00 | A#4 01 | # not a cell\nend\norder p\n", 0, 0);
  EXPECT_EQ(events, (std::vector<Event>{{0, 0x80, 0}, {0, 58, 0xFF}}));
}

TEST(SongNotation, SettingsReachTheModuleHeader) {
  // order p p lists one pattern twice, giving two positions.
  const auto song = parse_song(std::string(kHead) + "tempo 120\nspeed 4\npanning -10 20 -30 40\npattern p\nend\norder p p\n");
  const auto image = modimage::write_module_image(song);
  const auto view = modimage::read_module_image(image);
  EXPECT_EQ(view.tempo_bpm, 120);
  EXPECT_EQ(view.speed_ticks, 4);
  EXPECT_EQ(view.channel_count, 4);
  EXPECT_EQ(view.panning[0], -10);
  EXPECT_EQ(view.panning[3], 40);
  EXPECT_EQ(view.positions.size(), 2u);
  ASSERT_EQ(view.instruments.size(), 2u);
  EXPECT_EQ(view.instruments[1].loop_start, 32u);
  EXPECT_EQ(view.instruments[1].loop_end, 64u);
  // kHead sets no rate, yet instrument 1 reads back 8368.
  EXPECT_EQ(view.instruments[0].c2_rate_hz, 8368);
}

}  // namespace
}  // namespace kelvo::songc

// The built-in song tick by tick, from the start to the loop, against the
// committed tests/golden/song.trace: every note, instrument, volume, period
// and running effect on every channel, and the song's speed and tempo.
//
// After an intended change of the song or of the player, read the new trace
// and regenerate the committed one with
//   build/kelvo-golden --regenerate
#include "tests/support/golden_song.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kelvo::golden {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A line's parts: the tick's header, then one part per channel.
std::vector<std::string> parts_of(const std::string& line) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t bar; (bar = line.find(" | ", start)) != std::string::npos; start = bar + 3)
    parts.push_back(line.substr(start, bar - start));
  parts.push_back(line.substr(start));
  return parts;
}

// Where the first difference between two lines of the same tick lies.
std::string first_difference(const std::string& expected, const std::string& actual) {
  const auto want = parts_of(expected), got = parts_of(actual);
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string w = i < want.size() ? want[i] : "(none)", g = i < got.size() ? got[i] : "(none)";
    if (w == g) continue;
    const std::string where = i == 0 ? "the tick itself" : "channel " + std::to_string(i);
    return where + ":\n  expected " + w + "\n  actual   " + g;
  }
  return "nowhere";
}

TEST(GoldenSong, TicksUpToTheLoopMatchTheCommittedTrace) {
  const std::vector<kit::TickTrace> ticks = trace_song();
  const std::string actual_text = song_trace_text(ticks);
  std::ifstream file(std::string(KELVO_SOURCE_DIR) + "/" + kSongTracePath, std::ios::binary);
  ASSERT_TRUE(file) << "no " << kSongTracePath << "; run kelvo-golden --regenerate";
  std::ostringstream golden_text;
  golden_text << file.rdbuf();
  if (golden_text.str() == actual_text) return;

  const std::vector<std::string> expected = lines_of(golden_text.str()), actual = lines_of(actual_text);
  std::ostringstream report;
  std::size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
  if (i < actual.size()) {
    const kit::TickTrace& t = ticks[i];
    report << "line " << i + 1 << ", position " << t.position << ", row " << t.row << ", tick " << t.tick
           << ", ";
    report << (i < expected.size() ? first_difference(expected[i], actual[i])
                                   : "past the committed trace's end:\n  actual   " + actual[i]);
  } else if (i < expected.size()) {
    report << "line " << i + 1 << ": the run looped here, the committed trace goes on:\n  expected "
           << expected[i];
  } else {
    report << "the line ends: every line matches, the file's bytes do not";
  }
  const std::string kept = std::string(KELVO_BINARY_DIR) + "/song.actual.trace";
  std::ofstream(kept, std::ios::binary) << actual_text;
  ADD_FAILURE() << "the song's trace differs (" << expected.size() << " ticks committed, " << actual.size()
                << " played) first at " << report.str() << "\nThe run's trace is in " << kept
                << "; if the change is intended, run kelvo-golden --regenerate.";
}

}  // namespace
}  // namespace kelvo::golden

// Builds small module images in the player's in-memory form for tests: one
// position table, tracks given as event lists, instruments with samples.
// Pointers are stored module-relative, as in the program image.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kelvo::test {

struct Event {
  std::uint8_t row, code, value;
};

struct TestInstrument {
  std::vector<std::uint8_t> sample;  // unsigned 8-bit
  std::uint16_t c2_rate_hz = 8363;
  std::uint8_t volume = 64;
  std::uint32_t loop_start = 0, loop_end = 0;
  std::optional<std::uint32_t> stored_length;  // a length that differs from the sample (damage)
};

struct TestModule {
  std::uint8_t kind = 1;
  std::uint8_t channels = 1;
  std::array<std::int8_t, 16> panning{};
  std::uint8_t tempo = 125, speed = 6;
  std::vector<TestInstrument> instruments;
  // positions[p][c]: index into tracks, or -1 for a null pointer.
  std::vector<std::array<int, 16>> positions;
  std::vector<std::vector<Event>> tracks;
  std::uint16_t track_table_count = 0;  // entries of the TrackTable, relocated
  std::vector<std::uint32_t> track_table;  // stored values, module-relative when in use

  // Layout of the last build (module offsets).
  struct Layout {
    std::uint32_t instruments = 0, track_table = 0, positions = 0;
    std::vector<std::uint32_t> track_offsets, sample_offsets;
  };

  std::vector<std::uint8_t> build(Layout* layout = nullptr) const;

  // One channel, one position, one track.
  static TestModule single(std::vector<Event> events, std::vector<TestInstrument> instruments) {
    TestModule m;
    m.instruments = std::move(instruments);
    m.tracks.push_back(std::move(events));
    std::array<int, 16> p;
    p.fill(-1);
    p[0] = 0;
    m.positions.push_back(p);
    return m;
  }
};

inline std::vector<std::uint8_t> TestModule::build(Layout* out) const {
  std::vector<std::uint8_t> b(76, 0);
  const auto put8 = [&](std::uint32_t at, std::uint8_t v) { b[at] = v; };
  const auto put16 = [&](std::uint32_t at, std::uint16_t v) {
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
  };
  const auto put32 = [&](std::uint32_t at, std::uint32_t v) {
    put16(at, std::uint16_t(v));
    put16(at + 2, std::uint16_t(v >> 16));
  };
  // Module-relative far pointer: paragraphs in the segment word.
  const auto ptr = [&](std::uint32_t at, std::uint32_t offset) {
    put16(at, std::uint16_t(offset & 0x0F));
    put16(at + 2, std::uint16_t(offset >> 4));
  };
  const auto align = [&] {
    while (b.size() % 16) b.push_back(0);
  };
  Layout l;
  put8(0x00, kind);
  put8(0x29, channels);
  for (int c = 0; c < 16; ++c) put8(0x2A + std::uint32_t(c), std::uint8_t(panning[std::size_t(c)]));
  put8(0x3A, std::uint8_t(instruments.size()));
  put8(0x3F, std::uint8_t(positions.size()));
  put16(0x44, track_table_count);
  put8(0x4A, tempo);
  put8(0x4B, speed);

  align();
  l.instruments = std::uint32_t(b.size());
  b.resize(b.size() + 65 * instruments.size() + 1, 0);
  align();
  l.track_table = std::uint32_t(b.size());
  b.resize(b.size() + 4 * std::max<std::size_t>(track_table.size(), 1), 0);
  for (std::size_t i = 0; i < track_table.size(); ++i) put32(l.track_table + 4 * std::uint32_t(i), track_table[i]);
  align();
  l.positions = std::uint32_t(b.size());
  b.resize(b.size() + 66 * positions.size(), 0);
  for (const auto& t : tracks) {
    align();
    l.track_offsets.push_back(std::uint32_t(b.size()));
    b.insert(b.end(), {0, 0, 0});
    for (const Event& e : t) b.insert(b.end(), {e.row, e.code, e.value});
    b.insert(b.end(), {0xFF, 0xFF, 0xFF});
  }
  for (const auto& ins : instruments) {
    align();
    l.sample_offsets.push_back(std::uint32_t(b.size()));
    b.insert(b.end(), ins.sample.begin(), ins.sample.end());
  }
  align();
  ptr(0x3B, l.instruments);
  ptr(0x40, l.positions);
  ptr(0x46, l.track_table);
  for (std::size_t i = 0; i < instruments.size(); ++i) {
    const TestInstrument& ins = instruments[i];
    const std::uint32_t r = l.instruments + 65 * std::uint32_t(i);
    ptr(r + 0x2E, l.sample_offsets[i]);
    put32(r + 0x32, ins.stored_length.value_or(std::uint32_t(ins.sample.size())));
    put16(r + 0x36, ins.c2_rate_hz);
    put8(r + 0x38, ins.volume);
    put32(r + 0x39, ins.loop_start);
    put32(r + 0x3D, ins.loop_end);
  }
  for (std::size_t p = 0; p < positions.size(); ++p) {
    const std::uint32_t r = l.positions + 66 * std::uint32_t(p);
    put16(r, 64);
    for (int c = 0; c < 16; ++c) {
      const int t = positions[p][std::size_t(c)];
      if (t >= 0) ptr(r + 2 + 4 * std::uint32_t(c), l.track_offsets[std::size_t(t)]);
    }
  }
  if (out) *out = l;
  return b;
}

// A note that sounds for ever: one instrument whose 1000-byte sample loops
// whole, played on channel 0. What the host-audio tests stream through a card.
inline std::vector<std::uint8_t> endless_note_song() {
  TestModule m = TestModule::single({{0, 0x80, 0}, {0, 60, 64}, {32, 0x88, 0x47}}, {});
  TestInstrument i;
  for (int k = 0; k < 1000; ++k) i.sample.push_back(std::uint8_t(k * 3));
  i.loop_end = 1000;
  m.instruments = {i};
  return m.build();
}

}  // namespace kelvo::test

// Hostile module images on every card: absurd sample lengths and loops,
// pointers outside the module, counts that run past it, zero tempo and
// speed. Each is played for a second by the kit the reader links; it must
// end in bounded time with exactly the frames asked for, and no voice may
// reach outside the module (the mixer reads samples through plain pointers
// into conventional memory, so a voice past the module would read whatever
// lies behind it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "music/module_renderer.h"
#include "program/memory_map.h"
#include "tests/support/module_builder.h"

namespace kelvo {
namespace {

using platform::CardKind;
using test::TestInstrument;
using test::TestModule;
using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b.at(at) = std::uint8_t(v);
  b.at(at + 1) = std::uint8_t(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  put16(b, at, std::uint16_t(v));
  put16(b, at + 2, std::uint16_t(v >> 16));
}

// Instrument record fields (65 bytes a record).
constexpr std::size_t kSamplePointer = 0x2E, kSampleLength = 0x32, kC2Rate = 0x36, kVolume = 0x38,
                      kLoopStart = 0x39, kLoopEnd = 0x3D;

// Two channels, two instruments with looped samples, two positions; the
// notes start both instruments on the first row.
TestModule base_module() {
  TestInstrument a, b;
  for (int k = 0; k < 3000; ++k) a.sample.push_back(std::uint8_t(128 + (k % 64) - 32));
  a.loop_start = 1000;
  a.loop_end = 3000;
  for (int k = 0; k < 500; ++k) b.sample.push_back(std::uint8_t(k * 7));
  TestModule m = TestModule::single({{0, 0x80, 0}, {0, 60, 64}, {4, 0x80, 1}, {4, 67, 48}, {8, 0x87, 3}}, {a, b});
  m.channels = 2;
  m.speed = 3;
  m.positions[0][1] = 0;
  m.positions.push_back(m.positions[0]);
  return m;
}

struct ModuleCase {
  std::string name;
  std::function<void(Bytes&, const TestModule::Layout&)> damage;
};

void PrintTo(const ModuleCase& c, std::ostream* os) { *os << c.name; }

class HostileModule : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(HostileModule, PlaysEveryCardInBoundedTimeInsideTheModule) {
  TestModule::Layout layout;
  Bytes bytes = base_module().build(&layout);
  GetParam().damage(bytes, layout);
  for (const CardKind card : {CardKind::Sb, CardKind::SbPro, CardKind::Sb16, CardKind::Pas, CardKind::PasPlus,
                              CardKind::Pas16}) {
    SCOPED_TRACE(int(card));
    ModuleRenderer r(bytes, card, 22050);
    if (!r.ok()) continue;  // a refused module: the reader runs silent
    const std::uint8_t* module =
        r.machine().memory().ram(std::uint32_t(memory_map::kModuleSegment) << 4, bytes.size()).data();
    // A second in steps of 1/50 s, the voices checked after each step.
    const std::uint32_t step_frames = r.format().rate_hz / 50;
    for (int i = 0; i < 50; ++i) {
      const auto pcm = r.render(step_frames);
      ASSERT_EQ(pcm.size(), std::size_t(step_frames) * r.format().frame_bytes());
      for (int v = 0; v < kit::Mixer::kMaxVoices; ++v) {
        const kit::Voice& voice = r.mixer().voice(v);
        if (!voice.playing) continue;
        ASSERT_GE(voice.data, module) << "voice " << v;
        ASSERT_LE(voice.data + voice.length, module + bytes.size()) << "voice " << v;
        ASSERT_LE(voice.loop_end, voice.length) << "voice " << v;
        ASSERT_LE(voice.position >> 32, voice.length) << "voice " << v;
      }
    }
  }
}

// The undamaged module plays on every card: the cases below damage a song
// that sounds.
TEST(HostileModuleBase, TheUndamagedModuleSoundsOnEveryCard) {
  const Bytes bytes = base_module().build();
  for (const CardKind card : {CardKind::Sb, CardKind::Sb16, CardKind::Pas16}) {
    ModuleRenderer r(bytes, card, 22050);
    ASSERT_TRUE(r.ok()) << int(card);
    const auto pcm = r.render(r.format().rate_hz / 5);
    const std::uint8_t silence = r.format().silence_byte();
    EXPECT_TRUE(std::any_of(pcm.begin(), pcm.end(), [&](std::uint8_t b) { return b != silence; })) << int(card);
  }
}

std::vector<ModuleCase> cases() {
  std::vector<ModuleCase> out;
  const auto add = [&](std::string name, std::function<void(Bytes&, const TestModule::Layout&)> f) {
    out.push_back({std::move(name), std::move(f)});
  };
  const auto instrument = [](const TestModule::Layout& l, int i, std::size_t field) {
    return l.instruments + 65 * std::size_t(i) + field;
  };
  for (const std::uint32_t length : {0u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x10000u, 0xA0000u})
    add("sample_length_" + std::to_string(length),
        [=](Bytes& b, const auto& l) { put32(b, instrument(l, 0, kSampleLength), length); });
  add("loop_start_after_loop_end", [=](Bytes& b, const auto& l) {
    put32(b, instrument(l, 0, kLoopStart), 2900);
    put32(b, instrument(l, 0, kLoopEnd), 100);
  });
  add("loop_end_far_past_the_sample",
      [=](Bytes& b, const auto& l) { put32(b, instrument(l, 0, kLoopEnd), 0xFFFFFFF0u); });
  add("loop_of_one_byte_at_the_end", [=](Bytes& b, const auto& l) {
    put32(b, instrument(l, 0, kLoopStart), 2999);
    put32(b, instrument(l, 0, kLoopEnd), 3000);
  });
  add("loop_start_past_the_sample", [=](Bytes& b, const auto& l) {
    put32(b, instrument(l, 0, kLoopStart), 0x80000000u);
    put32(b, instrument(l, 0, kLoopEnd), 0x80000100u);
  });
  for (const std::uint32_t segment_offset : {0xFFFFFFFFu, 0x00000000u, 0xFFFF0000u, 0x0000FFFFu, 0x9FFF000Fu})
    add("sample_pointer_" + std::to_string(segment_offset),
        [=](Bytes& b, const auto& l) { put32(b, instrument(l, 1, kSamplePointer), segment_offset); });
  add("sample_at_the_modules_last_byte", [=](Bytes& b, const auto& l) {
    const std::uint32_t at = std::uint32_t(b.size() - 1);
    put16(b, instrument(l, 1, kSamplePointer), std::uint16_t(at & 0x0F));
    put16(b, instrument(l, 1, kSamplePointer) + 2, std::uint16_t(at >> 4));
  });
  add("c2_rate_0", [=](Bytes& b, const auto& l) { put16(b, instrument(l, 0, kC2Rate), 0); });
  add("c2_rate_0xffff", [=](Bytes& b, const auto& l) { put16(b, instrument(l, 0, kC2Rate), 0xFFFF); });
  add("volume_255", [=](Bytes& b, const auto& l) { b.at(instrument(l, 0, kVolume)) = 0xFF; });
  add("instrument_count_255", [](Bytes& b, const auto&) { b.at(0x3A) = 0xFF; });
  add("instrument_pointer_outside", [](Bytes& b, const auto&) { put32(b, 0x3B, 0xFFFF000Fu); });
  add("position_count_255", [](Bytes& b, const auto&) { b.at(0x3F) = 0xFF; });
  add("position_count_0", [](Bytes& b, const auto&) { b.at(0x3F) = 0; });
  add("position_pointer_outside", [](Bytes& b, const auto&) { put32(b, 0x40, 0xF0000000u); });
  add("track_table_count_0xffff", [](Bytes& b, const auto&) { put16(b, 0x44, 0xFFFF); });
  add("track_pointer_at_the_last_byte", [](Bytes& b, const auto& l) {
    const std::uint32_t at = std::uint32_t(b.size() - 1);
    put16(b, l.positions + 2, std::uint16_t(at & 0x0F));
    put16(b, l.positions + 4, std::uint16_t(at >> 4));
  });
  add("track_without_its_end_marker", [](Bytes& b, const auto& l) {
    // The track's events run into the samples behind it.
    for (std::size_t at = l.track_offsets[0]; at + 2 < l.sample_offsets[0]; at += 3)
      if (b[at] == 0xFF && b[at + 1] == 0xFF && b[at + 2] == 0xFF) b[at] = b[at + 1] = b[at + 2] = 0x01;
  });
  add("row_count_0xffff", [](Bytes& b, const auto& l) { put16(b, l.positions, 0xFFFF); });
  add("row_count_0", [](Bytes& b, const auto& l) { put16(b, l.positions, 0); });
  add("channels_0", [](Bytes& b, const auto&) { b.at(0x29) = 0; });
  add("channels_255", [](Bytes& b, const auto&) { b.at(0x29) = 0xFF; });
  add("tempo_0_speed_0", [](Bytes& b, const auto&) { b.at(0x4A) = b.at(0x4B) = 0; });
  add("tempo_255_speed_255", [](Bytes& b, const auto&) { b.at(0x4A) = b.at(0x4B) = 0xFF; });
  add("instrument_number_past_the_count", [](Bytes& b, const auto& l) {
    // The first event's value: instrument 200 of 2.
    b.at(l.track_offsets[0] + 3 + 2) = 200;
  });
  add("cut_inside_the_header", [](Bytes& b, const auto&) { b.resize(40); });
  add("cut_inside_the_instruments", [](Bytes& b, const auto& l) { b.resize(l.instruments + 70); });
  add("cut_inside_the_first_sample", [](Bytes& b, const auto& l) { b.resize(l.sample_offsets[0] + 10); });
  return out;
}

INSTANTIATE_TEST_SUITE_P(Damage, HostileModule, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kelvo

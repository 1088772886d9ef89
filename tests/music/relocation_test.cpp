// relocate_module on module images built by the test.
#include <gtest/gtest.h>

#include "music/module_image.h"
#include "platform/machine.h"
#include "tests/support/module_builder.h"

namespace kelvo {
namespace {

using test::TestInstrument;
using test::TestModule;

constexpr std::uint16_t kSegment = 0x2800;
constexpr std::uint32_t kBase = 0x28000;

struct Placed {
  platform::Machine m;
  TestModule::Layout layout;
  std::uint32_t bytes = 0;
  std::uint16_t seg_word(std::uint32_t offset) { return m.read16(platform::FarPtr{std::uint16_t(offset + 2), kSegment}); }
  std::uint16_t off_word(std::uint32_t offset) { return m.read16(platform::FarPtr{std::uint16_t(offset), kSegment}); }
};

// Two channels, three positions (channel 1 without a track in position 1),
// an instrument with a sample and an empty one, a track table of 5 entries
// of which the first 3 are counted (one of them null).
TestModule sample_module() {
  TestModule m;
  m.channels = 2;
  TestInstrument full;
  full.sample.assign(100, 0x90);
  m.instruments = {full, TestInstrument{}};
  m.tracks = {{{0, 60, 64}}, {{1, 62, 64}}, {}};
  std::array<int, 16> p;
  p.fill(-1);
  p[0] = 0;
  p[1] = 1;
  m.positions.push_back(p);
  p[1] = -1;
  m.positions.push_back(p);
  p[0] = 2;
  p[1] = 0;
  m.positions.push_back(p);
  m.track_table_count = 3;
  return m;
}

void place(Placed& pl, TestModule m) {
  // The table's stored values: two module-relative pointers, a null, and two
  // entries behind the count that are not module-relative.
  TestModule::Layout probe;
  m.track_table.assign(5, 0);  // the same size, so the layout stays
  m.build(&probe);
  m.track_table = {(probe.track_offsets[0] >> 4) << 16 | (probe.track_offsets[0] & 15), 0,
                   (probe.track_offsets[1] >> 4) << 16 | (probe.track_offsets[1] & 15), 0x12345678, 0x9ABC0000};
  const auto bytes = m.build(&pl.layout);
  pl.bytes = place_module(pl.m, kSegment, bytes, 0x78000);
}

TEST(Relocation, AddsTheSegmentToEveryListedPointer) {
  Placed pl;
  place(pl, sample_module());
  const TestModule::Layout& l = pl.layout;
  const auto before = [&] {
    std::vector<std::uint16_t> v;
    for (std::uint32_t at : {0x3Bu, 0x40u, 0x46u}) v.push_back(pl.seg_word(at));
    return v;
  }();
  relocate_module(pl.m, kSegment, pl.bytes);

  // The header's three pointers, whatever they hold.
  EXPECT_EQ(pl.seg_word(0x3B), before[0] + kSegment);
  EXPECT_EQ(pl.seg_word(0x40), before[1] + kSegment);
  EXPECT_EQ(pl.seg_word(0x46), before[2] + kSegment);
  // Both instruments, the empty one included; offsets untouched.
  for (std::uint32_t i = 0; i < 2; ++i) {
    const std::uint32_t at = l.instruments + 65 * i + 0x2E;
    EXPECT_EQ(pl.seg_word(at), (l.sample_offsets[i] >> 4) + kSegment) << i;
    EXPECT_EQ(pl.off_word(at), l.sample_offsets[i] & 15) << i;
  }
  // Track pointers: relocated when set, null ones stay 0000:0000.
  const auto track_ptr = [&](std::uint32_t pos, std::uint32_t ch) { return l.positions + 66 * pos + 2 + 4 * ch; };
  EXPECT_EQ(pl.seg_word(track_ptr(0, 1)), (l.track_offsets[1] >> 4) + kSegment);
  EXPECT_EQ(pl.seg_word(track_ptr(1, 1)), 0);
  EXPECT_EQ(pl.off_word(track_ptr(1, 1)), 0);
  EXPECT_EQ(pl.seg_word(track_ptr(0, 5)), 0);  // channels beyond the count are null too
  // The resolved pointer reaches the track from the module's real address.
  const platform::FarPtr t{pl.off_word(track_ptr(2, 0)), pl.seg_word(track_ptr(2, 0))};
  EXPECT_EQ(t.linear(), kBase + l.track_offsets[2]);
  // Track table: the counted entries (null one kept), the rest as stored.
  EXPECT_EQ(pl.seg_word(l.track_table + 0), (l.track_offsets[0] >> 4) + kSegment);
  EXPECT_EQ(pl.seg_word(l.track_table + 4), 0);
  EXPECT_EQ(pl.seg_word(l.track_table + 8), (l.track_offsets[1] >> 4) + kSegment);
  EXPECT_EQ(pl.m.read32(platform::FarPtr{std::uint16_t(l.track_table + 12), kSegment}), 0x12345678u);
  EXPECT_EQ(pl.m.read32(platform::FarPtr{std::uint16_t(l.track_table + 16), kSegment}), 0x9ABC0000u);
}

// A track pointer counts as absent when its segment word is 0, whatever its
// offset word holds: such a pointer keeps its stored value.
TEST(Relocation, APointerWithSegmentWordZeroIsLeftAlone) {
  Placed pl;
  place(pl, sample_module());
  const TestModule::Layout& l = pl.layout;
  const std::uint32_t track_ptr = l.positions + 66 * 1 + 2 + 4 * 1;  // position 1, channel 1: null as built
  const std::uint32_t table_entry = l.track_table + 4;              // the counted null entry
  pl.m.write32(platform::FarPtr{std::uint16_t(track_ptr), kSegment}, 0x00000123);
  pl.m.write32(platform::FarPtr{std::uint16_t(table_entry), kSegment}, 0x00000040);
  relocate_module(pl.m, kSegment, pl.bytes);
  EXPECT_EQ(pl.m.read32(platform::FarPtr{std::uint16_t(track_ptr), kSegment}), 0x00000123u);
  EXPECT_EQ(pl.m.read32(platform::FarPtr{std::uint16_t(table_entry), kSegment}), 0x00000040u);
  // Its neighbours with a segment word are relocated as before.
  EXPECT_EQ(pl.seg_word(l.positions + 66 * 1 + 2), (l.track_offsets[0] >> 4) + kSegment);
  EXPECT_EQ(pl.seg_word(l.track_table + 8), (l.track_offsets[1] >> 4) + kSegment);
}

TEST(Relocation, ZeroCountsRelocateNothingInTheirTables) {
  TestModule m = sample_module();
  Placed pl;
  place(pl, m);
  std::vector<std::uint8_t> image(pl.bytes);
  pl.m.read_block(platform::FarPtr{0, kSegment}, image);
  image[0x3A] = 0;  // instruments
  image[0x3F] = 0;  // positions
  image[0x44] = 0;  // track table
  pl.m.write_block(platform::FarPtr{0, kSegment}, image);
  relocate_module(pl.m, kSegment, pl.bytes);
  std::vector<std::uint8_t> after(pl.bytes);
  pl.m.read_block(platform::FarPtr{0, kSegment}, after);
  // Only the three header pointers changed.
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < after.size(); ++i)
    if (after[i] != image[i]) changed.push_back(i);
  for (std::size_t i : changed) EXPECT_TRUE(i == 0x3D || i == 0x3E || i == 0x42 || i == 0x43 || i == 0x48 || i == 0x49) << i;
  EXPECT_FALSE(changed.empty());
}

TEST(Relocation, HostileCountsAndPointersStayInsideTheModule) {
  // Counts that run past the end, and a position table pointer far outside:
  // nothing behind the module may change.
  TestModule m = sample_module();
  Placed pl;
  place(pl, m);
  std::vector<std::uint8_t> image(pl.bytes);
  pl.m.read_block(platform::FarPtr{0, kSegment}, image);
  image[0x3A] = 0xFF;
  image[0x3F] = 0xFF;
  image[0x44] = 0xFF;
  image[0x45] = 0xFF;
  image[0x42] = 0xF0;  // position table segment word: far behind the module
  image[0x43] = 0x0F;
  pl.m.write_block(platform::FarPtr{0, kSegment}, image);
  pl.m.fill(platform::FarPtr{std::uint16_t(pl.bytes), kSegment}, 0x1000, 0xEE);
  relocate_module(pl.m, kSegment, pl.bytes);
  std::vector<std::uint8_t> behind(0x1000);
  pl.m.read_block(platform::FarPtr{std::uint16_t(pl.bytes), kSegment}, behind);
  EXPECT_TRUE(std::all_of(behind.begin(), behind.end(), [](std::uint8_t b) { return b == 0xEE; }));
  // A module too short for its header is left alone.
  platform::Machine small;
  small.write_block(platform::FarPtr{0, kSegment}, std::span<const std::uint8_t>(image.data(), 40));
  relocate_module(small, kSegment, 40);
  EXPECT_EQ(small.read16(platform::FarPtr{0x3D, kSegment}), 0);
}

TEST(ModulePlacement, AnImageTooLargeForTheLoadImageIsNotPlaced) {
  platform::Machine m;
  std::vector<std::uint8_t> big(0x100, 1);
  EXPECT_EQ(place_module(m, kSegment, big, 0xFF), 0u);
  EXPECT_EQ(m.read8(platform::FarPtr{0, kSegment}), 0);  // kind 0: the player refuses it
  EXPECT_EQ(place_module(m, kSegment, big, 0x100), 0x100u);
  EXPECT_EQ(m.read8(platform::FarPtr{0xFF, kSegment}), 1);
}

}  // namespace
}  // namespace kelvo

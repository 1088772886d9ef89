// The run-length unpacker and the descrambling of page planes.
#include <gtest/gtest.h>

#include <vector>

#include "content/page_image.h"

namespace kelvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One packed stream and the exact bytes unpack_rle must produce from it.
struct UnpackCase {
  const char* name;
  Bytes packed;
  Bytes expected;
};

void PrintTo(const UnpackCase& c, std::ostream* os) { *os << c.name; }

class UnpackRle : public ::testing::TestWithParam<UnpackCase> {};

// The 8192-byte output is pre-filled with EEh, so any byte written after the reported count shows
// up. Every case's expected output is far shorter than the buffer.
TEST_P(UnpackRle, EmitsExactlyThePacketsOutput) {
  const UnpackCase& c = GetParam();
  std::vector<std::uint8_t> out(8192, 0xEE);
  const std::size_t written = unpack_rle(c.packed, out);
  ASSERT_EQ(written, c.expected.size());
  EXPECT_EQ(Bytes(out.begin(), out.begin() + std::ptrdiff_t(written)), c.expected);
  EXPECT_EQ(out[written], 0xEE) << "nothing is written past the output";
}

// A head byte with its top bit set is a run of (head & 7Fh) copies of the next byte, so 83h gives
// three. Otherwise the head is a literal of that many following bytes. A count of 0 is accepted
// for both: an empty literal consumes one byte and an empty run two. A cut-off packet emits only
// the bytes present: 41h promises 65 literal bytes but only two follow.
INSTANTIATE_TEST_SUITE_P(
    Packets, UnpackRle,
    ::testing::Values(
        UnpackCase{"run_of_three", {0x83, 0x41}, {0x41, 0x41, 0x41}},
        UnpackCase{"literal_of_two", {0x02, 0x41, 0x42}, {0x41, 0x42}},
        UnpackCase{"longest_run", {0xFF, 0x20}, Bytes(127, 0x20)},
        UnpackCase{"empty_literal_consumes_one_byte", {0x00, 0x01, 0x7A}, {0x7A}},
        UnpackCase{"empty_run_consumes_two_bytes", {0x80, 0x41, 0x01, 0x7A}, {0x7A}},
        // A literal byte that looks like a packet head is data, not a packet.
        UnpackCase{"literal_holds_run_like_bytes", {0x02, 0x85, 0x00, 0x82, 0x33}, {0x85, 0x00, 0x33, 0x33}},
        UnpackCase{"longest_literal", [] { Bytes b{0x7F}; b.insert(b.end(), 127, 0x09); return b; }(), Bytes(127, 0x09)},
        // Damaged streams: only what the stream holds is emitted.
        UnpackCase{"literal_promising_more_than_held", {0x41, 0x01, 0x02}, {0x01, 0x02}},
        UnpackCase{"run_without_its_value", {0x01, 0x05, 0x90}, {0x05}},
        UnpackCase{"empty_stream", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnpackRleBounds, OutputPastTheAreaIsDropped) {
  // 40 runs of 127 bytes = 5080 bytes into a 4000-byte page area.
  Bytes packed;
  for (int i = 0; i < 40; ++i) {
    packed.push_back(0xFF);
    packed.push_back(std::uint8_t(i));
  }
  // The backing is 100 bytes longer than the span handed in, so any write past the 4000-byte limit
  // would land where the test can see it.
  std::vector<std::uint8_t> backing(4100, 0xEE);
  const std::size_t written = unpack_rle(packed, std::span(backing).first(4000));
  EXPECT_EQ(written, 4000u);
  EXPECT_EQ(backing[3999], 31);  // byte 3999 lies in run 31 (3937..4063)
  EXPECT_EQ(backing[4000], 0xEE);
}

// The character plane is the first kPageCells bytes, each XORed with the key's low byte 5Ah. The
// attribute plane follows, XORed with the high byte C3h. decode_page interleaves them as
// character/attribute pairs and swaps each attribute's nibbles, so stored 1Eh shows as E1h and 8Fh
// in the last cell shows as F8h.
TEST(DecodePage, DescramblesBothPlanesAndTurnsAttributesToScreenForm) {
  const std::uint16_t key = 0xC35A;
  std::array<std::uint8_t, kPlaneBytes> planes{};
  for (std::size_t k = 0; k < kPageCells; ++k) {
    planes[k] = std::uint8_t(0x41 ^ 0x5A);                 // character 41h
    planes[kPageCells + k] = std::uint8_t(0x1E ^ 0xC3);     // stored attribute 1Eh
  }
  planes[1999] = std::uint8_t(0xDB ^ 0x5A);
  planes[3999] = std::uint8_t(0x8F ^ 0xC3);
  PageImage page;
  decode_page(planes, key, page);
  EXPECT_EQ(page[0], 0x41);
  EXPECT_EQ(page[1], 0xE1);
  EXPECT_EQ(page[2 * 1999], 0xDB);
  EXPECT_EQ(page[2 * 1999 + 1], 0xF8);
}

TEST(DecodePage, EveryCellKeepsItsOwnPlace) {
  // Cells differ from their neighbours, so a cell decoded into another's
  // place shows: character k, stored attribute 7k, both mod 256, unscrambled.
  const std::uint16_t key = 0x96E1;
  std::array<std::uint8_t, kPlaneBytes> planes{};
  for (std::size_t k = 0; k < kPageCells; ++k) {
    planes[k] = std::uint8_t(k ^ 0xE1);
    planes[kPageCells + k] = std::uint8_t((7 * k) ^ 0x96);
  }
  PageImage page;
  decode_page(planes, key, page);
  for (std::size_t k = 0; k < kPageCells; ++k) {
    const auto stored = std::uint8_t(7 * k);
    ASSERT_EQ(page[2 * k], std::uint8_t(k)) << "cell " << k;
    ASSERT_EQ(page[2 * k + 1], std::uint8_t(stored << 4 | stored >> 4)) << "cell " << k;
  }
}

// fill_blank_planes scrambles with the key it is given. Every key tried, 0000h and FFFFh included,
// must therefore decode to a space in F0h in every cell.
TEST(DecodePage, BlankPlanesDecodeToTheFramesEmptyCell) {
  for (const std::uint16_t key : {std::uint16_t{0x0000}, std::uint16_t{0x4B17}, std::uint16_t{0xFFFF}}) {
    std::array<std::uint8_t, kPlaneBytes> planes{};
    fill_blank_planes(planes, key);
    PageImage page;
    decode_page(planes, key, page);
    for (std::size_t k = 0; k < kPageCells; ++k) {
      ASSERT_EQ(page[2 * k], 0x20) << "key " << key << " cell " << k;
      ASSERT_EQ(page[2 * k + 1], 0xF0) << "key " << key << " cell " << k;
    }
  }
}

}  // namespace
}  // namespace kelvo

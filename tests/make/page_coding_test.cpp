// The page packets: shortest packing, unpacking of the reader's packet
// forms, and the scrambling of pages and picture records.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "tools/kelvo-make/page_coding.h"

namespace kelvo::make {
namespace {

Bytes bytes(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
  return b;
}
Bytes repeat(std::size_t n, std::uint8_t v) { return Bytes(n, v); }
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct PackCase {
  const char* name;
  Bytes data;
  Bytes packed;
};

// A header of 80h or more repeats the next byte (header − 80h) times; a lower header is followed
// by that many literal bytes. So 83h 41h gives three 41h, and 127 is the most either form holds.
TEST(PackRle, GivesTheShortestStreamForKnownInputs) {
  Bytes ramp;
  for (int i = 0; i < 130; ++i) ramp.push_back(static_cast<std::uint8_t>(i));
  const std::vector<PackCase> cases = {
      {"empty", {}, {}},
      {"three equal bytes", bytes({0x41, 0x41, 0x41}), bytes({0x83, 0x41})},
      {"two different bytes", bytes({0x41, 0x42}), bytes({0x02, 0x41, 0x42})},
      {"127 equal bytes in one packet", repeat(127, 0x20), bytes({0xFF, 0x20})},
      // Ties between equally short streams go to the literal packet.
      {"128 equal bytes need two packets", repeat(128, 0x20), bytes({0x01, 0x20, 0xFF, 0x20})},
      {"130 different bytes: literal packets of at most 127", ramp,
       concat(concat(bytes({0x7F}), Bytes(ramp.begin(), ramp.begin() + 127)), bytes({0x03, 127, 128, 129}))},
      // A pair inside a literal costs nothing extra to keep literal...
      {"pair inside literals stays literal", bytes({1, 2, 2, 3}), bytes({0x04, 1, 2, 2, 3})},
      // ...but a run of three between literals pays for its own packet.
      {"run of four between literals", bytes({1, 2, 2, 2, 2, 3}), bytes({0x01, 1, 0x84, 2, 0x01, 3})},
  };
  // The packed stream must match byte for byte, not just in length.
  for (const PackCase& c : cases) EXPECT_EQ(pack_rle(c.data), c.packed) << c.name;
}

// Every packet stream for `data`, searched exhaustively: the reference the
// dynamic programme must match in length.
std::size_t shortest_by_search(const Bytes& data, std::size_t from) {
  if (from == data.size()) return 0;
  std::size_t best = SIZE_MAX;
  for (std::size_t k = 1; k <= 127 && from + k <= data.size(); ++k) {
    best = std::min(best, 1 + k + shortest_by_search(data, from + k));
    // If the k-th byte differs, a repeat of length k cannot work; skipping it saves the inner
    // scan.
    if (data[from + k - 1] != data[from]) continue;
    bool same = true;
    for (std::size_t j = from; j < from + k; ++j) same &= data[j] == data[from];
    if (same) best = std::min(best, 2 + shortest_by_search(data, from + k));
  }
  return best;
}

TEST(PackRle, MatchesAnExhaustiveSearchAndUnpacksBack) {
  std::mt19937 rng(17);
  for (int trial = 0; trial < 300; ++trial) {
    Bytes data(1 + rng() % 11);
    // Half of the bytes are 'A' and the rest 'B' or 'C', so runs of every short length turn up.
    for (auto& b : data) b = static_cast<std::uint8_t>(rng() % 2 ? 'A' : 'B' + rng() % 2);
    const Bytes packed = pack_rle(data);
    EXPECT_EQ(packed.size(), shortest_by_search(data, 0)) << "trial " << trial;
    std::string error;
    EXPECT_EQ(unpack_rle(packed, 8192, error), data) << "trial " << trial;
  }
}

TEST(PackRle, PacksARealPageRoundTrip) {
  std::mt19937 rng(4);
  Bytes planes(kPlaneBytes, 0x20);
  // A page-sized buffer of spaces with random bytes every 1 to 9 positions, close to real text.
  // Its packed form must still fit kMaxPackedLength.
  for (std::size_t i = 0; i < planes.size(); i += 1 + rng() % 9) planes[i] = static_cast<std::uint8_t>(rng());
  const Bytes packed = pack_rle(planes);
  EXPECT_LE(packed.size(), kMaxPackedLength);
  std::string error;
  EXPECT_EQ(unpack_rle(packed, kPlaneBytes, error), planes);
}

struct UnpackCase {
  const char* name;
  Bytes packed;
  std::optional<Bytes> expected;
};

TEST(UnpackRle, ReadsThePacketFormsAndRefusesShortStreams) {
  // In the fourth case, 00h is an empty literal and 80h an empty repeat that still takes 41h as
  // its value byte, so only 01h 43h emits anything.
  const std::vector<UnpackCase> cases = {
      {"repeat", bytes({0x83, 0x41}), bytes({0x41, 0x41, 0x41})},
      {"literal", bytes({0x02, 0x41, 0x42}), bytes({0x41, 0x42})},
      {"longest repeat", bytes({0xFF, 0x20}), repeat(127, 0x20)},
      {"empty packets emit nothing", bytes({0x00, 0x80, 0x41, 0x01, 0x43}), bytes({0x43})},
      {"repeat without its value byte", bytes({0x01, 0x41, 0x83}), std::nullopt},
      {"literal promising more than the stream holds", bytes({0x05, 0x41, 0x42}), std::nullopt},
  };
  for (const UnpackCase& c : cases) {
    std::string error;
    const auto out = unpack_rle(c.packed, 8192, error);
    EXPECT_EQ(out, c.expected) << c.name;
    if (!c.expected) {
      EXPECT_FALSE(error.empty()) << c.name;
    }
  }
}

TEST(UnpackRle, StopsAtTheLimit) {
  std::string error;
  // The input would give 127 ones and then 127 twos. The limit 200 keeps the 127 ones and 73 twos,
  // so byte 199 is 2.
  const auto out = unpack_rle(bytes({0xFF, 1, 0xFF, 2}), 200, error);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->size(), 200u);
  EXPECT_EQ((*out)[199], 2);
}

TEST(PagePlanes, ScrambleCharactersWithTheLowByteAndStoredAttributesWithTheHighByte) {
  ScreenPage page;
  page.ch(0, 0) = 0x41;
  page.attr(0, 0) = 0x1E;
  page.ch(24, 79) = 0xDB;
  page.attr(24, 79) = 0xF0;
  // Characters fill planes 0 to 1999 and attributes 2000 to 3999, both in row order, so cell
  // (24,79) lands at 1999 and 3999.
  const Bytes planes = page_planes(page, 0x4B17);
  ASSERT_EQ(planes.size(), 4000u);
  EXPECT_EQ(planes[0], 0x41 ^ 0x17);
  EXPECT_EQ(planes[2000], 0x1E ^ 0x4B);
  EXPECT_EQ(planes[1999], 0xDB ^ 0x17);
  EXPECT_EQ(planes[3999], 0xF0 ^ 0x4B);
  EXPECT_EQ(page_from_planes(planes, 0x4B17), page);
  // Changing only the key's low byte is enough to spoil the characters.
  EXPECT_NE(page_from_planes(planes, 0x4B18), page);
}

TEST(ScrambleRecord, XorsEvenDistancesWithTheLowByteAndOddWithTheHighByte) {
  Bytes record = bytes({0x0A, 0x05, 0x01, 0x08, 0x00});
  scramble_record(record, 0x1234);
  // Bytes 0, 2 and 4 get 34h and bytes 1 and 3 get 12h.
  EXPECT_EQ(record, bytes({0x0A ^ 0x34, 0x05 ^ 0x12, 0x01 ^ 0x34, 0x08 ^ 0x12, 0x00 ^ 0x34}));
  // The XOR undoes itself, so a second call restores the record.
  scramble_record(record, 0x1234);
  EXPECT_EQ(record, bytes({0x0A, 0x05, 0x01, 0x08, 0x00}));
}

}  // namespace
}  // namespace kelvo::make

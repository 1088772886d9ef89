// Block accesses through a device window: each byte is a check point, so an
// interrupt that falls due in the middle of a copy runs between the same two
// bytes however the machine groups the bytes that have nothing between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace kelvo::platform {
namespace {

constexpr std::uint32_t kWindow = 0xA0000;
constexpr FarPtr kWindowStart{0x0000, 0xA000};

// A window of 4 KB that counts the bytes moved through it, and a timer that
// raises IRQ 0 once, at its due time.
struct BlockFixture : ::testing::Test, MemoryMappedDevice, TimedDevice {
  Machine m;
  std::vector<std::uint8_t> cells = std::vector<std::uint8_t>(0x1000);
  std::uint32_t moved = 0;
  Picos due = kNever;
  std::vector<std::uint32_t> moved_at_interrupt;

  BlockFixture() {
    m.memory().map(kWindow, 0x1000, this);
    m.add_timed_device(this);
    m.set_vector(8, m.install_native(layout::kBiosSegment, "irq0", [this](Regs&) {
      moved_at_interrupt.push_back(moved);
      m.out8(0x20, 0x20);
    }));
  }

  std::uint8_t mem_read(std::uint32_t linear) override {
    ++moved;
    return cells[linear - kWindow];
  }
  void mem_write(std::uint32_t linear, std::uint8_t value) override {
    ++moved;
    cells[linear - kWindow] = value;
  }
  Picos next_event() const override { return due; }
  void run_until(Picos now) override {
    if (now < due) return;
    due = kNever;
    m.raise_irq(0);
  }
};

struct Case {
  std::string name;
  double due_in_bytes;  // when the timer falls due, in byte accesses from now
  bool interrupts_enabled;
  std::vector<std::uint32_t> moved_at_interrupt;
};

class BlockAccess : public BlockFixture, public ::testing::WithParamInterface<Case> {};

// The k-th byte's check point comes at k accesses' time, before the byte
// moves: an interrupt due at 250.5 runs at the 251st check point, after 250.
const Case kCases[] = {
    {"DueAtOnce", 0.0, true, {0}},
    {"DueBetweenTwoBytes", 250.5, true, {250}},
    {"DueExactlyAtAByte", 700.0, true, {699}},
    {"DueAtTheLastByte", 1000.0, true, {999}},
    {"DueAfterTheBlock", 1000.5, true, {}},
    {"DueWhileInterruptsAreOff", 250.5, false, {}},
};

TEST_P(BlockAccess, AnInterruptRunsBetweenTheSameTwoBytesForEveryKindOfBlock) {
  const Case& c = GetParam();
  const Picos step = m.costs.mmio;
  std::vector<std::uint8_t> data(1000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 7);
  if (!c.interrupts_enabled) m.cli();

  // write_block, read_block and fill, each from a fresh start.
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE("block kind " + std::to_string(kind));
    moved = 0;
    moved_at_interrupt.clear();
    m.check_point(0);
    const Picos start = m.now();
    const std::uint64_t points = m.check_point_count();
    due = start + Picos(c.due_in_bytes * double(step));
    m.reschedule();
    std::vector<std::uint8_t> back(1000);
    if (kind == 0) m.write_block(kWindowStart, data);
    if (kind == 1) m.read_block(kWindowStart, back);
    if (kind == 2) m.fill(kWindowStart, 1000, 0x5A);
    EXPECT_EQ(moved_at_interrupt, c.moved_at_interrupt);
    EXPECT_EQ(moved, 1000u);
    // One access's time a byte, and the handler's EOI (a port write).
    const auto handled = moved_at_interrupt.size();
    EXPECT_EQ(m.now() - start, 1000 * step + handled * m.costs.port);
    EXPECT_EQ(m.check_point_count() - points, 1000u + handled);
    if (kind == 0) {
      EXPECT_TRUE(std::equal(data.begin(), data.end(), cells.begin()));
    } else if (kind == 1) {
      EXPECT_EQ(back, data);
    } else {
      EXPECT_EQ(std::count(cells.begin(), cells.begin() + 1000, 0x5A), 1000);
    }
    if (!c.interrupts_enabled) {
      m.pic().acknowledge();  // drop the request for the next kind
      m.out8(0x20, 0x20);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Timer, BlockAccess, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kelvo::platform

// The interrupt controller as the processor sees it: delivery at check
// points, the interrupt flag, end-of-interrupt and priority.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/machine.h"

namespace kelvo::platform {
namespace {

// A machine whose IRQ 0 and IRQ 1 handlers log their line and, when asked,
// send the EOI themselves.
struct PicFixture : ::testing::Test {
  Machine m;
  std::vector<int> delivered;
  bool send_eoi = true;

  PicFixture() {
    for (int line = 0; line < 2; ++line)
      m.set_vector(std::uint8_t(8 + line), m.install_native(layout::kBiosSegment, "irq", [this, line](Regs&) {
        delivered.push_back(line);
        if (send_eoi) m.out8(0x20, 0x20);
      }));
  }
};

TEST_F(PicFixture, RequestWaitsWhileInterruptsAreDisabledAndRunsAtTheNextCheckPointAfterSti) {
  m.cli();
  m.raise_irq(0);
  m.check_point(0);
  m.in8(0x80);
  EXPECT_TRUE(delivered.empty());
  m.sti();
  EXPECT_TRUE(delivered.empty()) << "sti alone is no check point";
  m.check_point(0);
  EXPECT_EQ(delivered, std::vector<int>{0});
}

TEST_F(PicFixture, LineIsNotDeliveredAgainUntilAcknowledged) {
  send_eoi = false;
  m.raise_irq(1);
  m.check_point(0);
  ASSERT_EQ(delivered.size(), 1u);
  m.raise_irq(1);
  m.check_point(0);
  m.check_point(0);
  EXPECT_EQ(delivered.size(), 1u) << "IRQ 1 is still in service";
  EXPECT_EQ(m.pic().in_service(), 0x02);
  m.out8(0x20, 0x20);  // the EOI the handler forgot
  EXPECT_EQ(delivered.size(), 1u) << "the out's check point comes before the write";
  m.check_point(0);
  EXPECT_EQ(delivered.size(), 2u);
}

TEST_F(PicFixture, HigherPriorityLineGoesFirstAndLowerWaitsForItsEoi) {
  send_eoi = false;
  m.cli();
  m.raise_irq(1);
  m.raise_irq(0);
  m.sti();
  m.check_point(0);
  EXPECT_EQ(delivered, std::vector<int>{0}) << "IRQ 0 outranks IRQ 1; IRQ 1 waits for IRQ 0's EOI";
  m.pic().port_out(0x20, 0x20);
  m.check_point(0);
  EXPECT_EQ(delivered, (std::vector<int>{0, 1}));
}

TEST_F(PicFixture, MaskedLineWaitsUntilUnmasked) {
  m.out8(0x21, 0x01);
  m.raise_irq(0);
  m.check_point(0);
  EXPECT_TRUE(delivered.empty());
  EXPECT_EQ(m.in8(0x20) & 0x01, 0x01) << "the request stays latched";
  m.out8(0x21, 0x00);
  m.check_point(0);
  EXPECT_EQ(delivered, std::vector<int>{0});
}

TEST_F(PicFixture, HandlerRunsWithInterruptsDisabledAndTheFlagComesBack) {
  bool if_inside = true;
  int depth_inside = 0;
  m.set_vector(0x08, m.install_native(layout::kBiosSegment, "probe", [&](Regs&) {
    if_inside = m.interrupts_enabled();
    depth_inside = m.handler_depth();
    m.out8(0x20, 0x20);
  }));
  m.raise_irq(0);
  m.check_point(0);
  EXPECT_FALSE(if_inside);
  EXPECT_EQ(depth_inside, 1);
  EXPECT_TRUE(m.interrupts_enabled());
  EXPECT_EQ(m.handler_depth(), 0);
}

TEST_F(PicFixture, SpecificEoiClearsOnlyItsLineAndOcw3SelectsTheInServiceRegister) {
  send_eoi = false;
  m.raise_irq(1);
  m.check_point(0);
  m.out8(0x20, 0x0B);  // OCW3: read the in-service register
  EXPECT_EQ(m.in8(0x20), 0x02);
  m.out8(0x20, 0x60);  // specific EOI for line 0: not the one in service
  EXPECT_EQ(m.pic().in_service(), 0x02);
  m.out8(0x20, 0x61);
  EXPECT_EQ(m.pic().in_service(), 0x00);
  m.raise_irq(1);
  m.out8(0x20, 0x0A);  // back to the request register
  m.cli();
  m.raise_irq(1);
  EXPECT_EQ(m.in8(0x20), 0x02);
}

TEST_F(PicFixture, InitialisationWordsDoNotEndUpInTheMask) {
  // ICW1 (edge, cascade off, ICW4), ICW2 = 08h, ICW4 = 8086 mode, then a mask.
  for (auto [port, value] : {std::pair{0x20, 0x13}, {0x21, 0x08}, {0x21, 0x01}, {0x21, 0xFD}})
    m.out8(std::uint16_t(port), std::uint8_t(value));
  EXPECT_EQ(m.pic().mask(), 0xFD);
  m.raise_irq(0);
  m.raise_irq(1);
  m.check_point(0);
  EXPECT_EQ(delivered, std::vector<int>{1}) << "IRQ 0 masked, IRQ 1 through the BIOS's vector base";
}

TEST(Machine, InterruptThroughAnEmptyVectorIsAMachineFault) {
  Machine m;
  EXPECT_THROW(m.int86(0x60), MachineFault);
}

}  // namespace
}  // namespace kelvo::platform

// The keyboard mailbox: what reaches it from the controller, what does not,
// and what the hooks leave behind.
#include <gtest/gtest.h>

#include <functional>

#include "tests/shell/shell_fixture.h"

namespace kelvo {
namespace {

using platform::FarPtr;
using platform::Key;
using testing::ShellRig;

struct MailboxCase {
  const char* name;
  std::function<void(platform::Keyboard&)> input;
  std::uint8_t taken;
};

class Mailbox : public ::testing::TestWithParam<MailboxCase> {};

TEST_P(Mailbox, KeepsOnlyTheNewestMakeCode) {
  ShellRig rig;
  rig.shell().hook_keys();
  GetParam().input(rig.pc->keyboard);
  rig.pass_ms(50);
  EXPECT_EQ(rig.shell().take_key(), GetParam().taken);
  EXPECT_EQ(rig.shell().take_key(), 0) << "taking empties the mailbox";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Mailbox,
    ::testing::Values(
        MailboxCase{"PressAndRelease", [](auto& k) { k.press(Key::Enter); }, 0x1C},
        MailboxCase{"ReleaseAlone", [](auto& k) { k.key_up(Key::Enter); }, 0},
        MailboxCase{"NewestWins", [](auto& k) { k.press(Key::Up); k.press(Key::Down); k.press(Key::A); }, 0x1E},
        // E0h is dropped, so the grey arrow acts like its keypad twin.
        MailboxCase{"GreyRight", [](auto& k) { k.press(Key::Right); }, 0x4D},
        MailboxCase{"KeypadSix", [](auto& k) { k.press(Key::Kp6); }, 0x4D},
        // E1h 1Dh 45h E1h 9Dh C5h: 45h arrives last and wins, like Num Lock.
        MailboxCase{"Pause", [](auto& k) { k.press(Key::Pause); }, 0x45},
        MailboxCase{"TypematicRepeat", [](auto& k) { k.key_down(Key::Right); k.key_down(Key::Right, true); }, 0x4D},
        // The controller's overrun byte 00h empties the mailbox and loses the key.
        MailboxCase{"OverrunLosesKey", [](auto& k) { k.send_raw(0x1E); k.send_raw(0x00); }, 0},
        MailboxCase{"ControllerReply", [](auto& k) { k.send_raw(0xFA); }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Mailbox, BusyHandlerLeavesControllerAndPicAlone) {
  ShellRig rig;
  rig.shell().hook_keys();
  rig.shell().key_handler_busy = 1;
  rig.pc->keyboard.press(Key::A);
  rig.pass_ms(20);
  EXPECT_EQ(rig.shell().take_key(), 0);
  EXPECT_TRUE(rig.pc->keyboard.output_full()) << "port 60h was not read";
  EXPECT_EQ(rig.pc->keyboard.acknowledge_pulses(), 0u);
  EXPECT_NE(rig.m().pic().in_service() & 0x02, 0) << "no end of interrupt was sent";
}

TEST(Hooks, KeysReachNeitherBiosNorDosAndUnhookRestoresEverything) {
  ShellRig rig;
  const FarPtr head{0x1A, 0x40}, tail{0x1C, 0x40};
  const FarPtr keyboard = rig.m().get_vector(0x09), divide = rig.m().get_vector(0x00);
  // A key typed before the hook stays in the BIOS buffer...
  rig.type("q");
  rig.pass_ms(20);
  EXPECT_NE(rig.m().read16(head), rig.m().read16(tail));
  rig.shell().hook_keys();
  EXPECT_FALSE(rig.m().get_vector(0x09) == keyboard);
  EXPECT_FALSE(rig.m().get_vector(0x00) == divide);
  const std::uint16_t tail_hooked = rig.m().read16(tail);
  const std::uint8_t flags = rig.m().read8(FarPtr{0x17, 0x40});
  rig.pc->keyboard.press(Key::ScrollLock);
  rig.type("w");
  rig.pass_ms(20);
  EXPECT_EQ(rig.m().read16(tail), tail_hooked) << "the BIOS buffer receives nothing";
  EXPECT_EQ(rig.m().read8(FarPtr{0x17, 0x40}), flags) << "lock states do not change";
  rig.shell().unhook_keys();
  EXPECT_TRUE(rig.m().get_vector(0x09) == keyboard);
  EXPECT_TRUE(rig.m().get_vector(0x00) == divide);
  // ...and is discarded at unhook, so nothing reaches the prompt afterwards.
  EXPECT_EQ(rig.m().read16(head), rig.m().read16(tail));
}

TEST(Hooks, DivideHandlerChangesNothing) {
  ShellRig rig;
  rig.shell().hook_keys();
  rig.shell().key_mailbox = 0x30;
  platform::Regs r;
  r.ax = 0x1234;
  rig.m().int86(0x00, r);
  EXPECT_EQ(r.ax, 0x1234);
  EXPECT_EQ(rig.shell().key_mailbox, 0x30);
}

}  // namespace
}  // namespace kelvo

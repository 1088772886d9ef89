// The keyboard: scan code bytes, the controller's pacing of IRQ 1, the
// BIOS handler's buffer and shift flags, and int 16h.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/pc_options.h"

namespace kelvo::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One key with the bytes it should send on press (make) and on release (brk). An empty brk means
// the key sends nothing on release, as the Pause row shows.
struct ScanCase {
  const char* name;
  Key key;
  Bytes make, brk;
};

class ScanCodes : public ::testing::TestWithParam<ScanCase> {};

// Compares whole vectors, so the E0 or E1 prefix bytes, their order and the byte count must all
// match exactly.
TEST_P(ScanCodes, MakeAndBreakBytes) {
  const ScanCase c = GetParam();
  EXPECT_EQ(make_bytes(c.key), c.make);
  EXPECT_EQ(break_bytes(c.key), c.brk);
}

// A break code is its make code with bit 7 set, for example Up's 48 becomes C8. Grey keys differ
// from their keypad twins only by the E0 prefix: Up is E0 48, while Kp8 is a bare 48. Print
// Screen's break reverses the order of its make. The lambda names each instance after its name
// field.
INSTANTIATE_TEST_SUITE_P(
    Keys, ScanCodes,
    ::testing::Values(
        ScanCase{"Esc", Key::Esc, {0x01}, {0x81}}, ScanCase{"Enter", Key::Enter, {0x1C}, {0x9C}},
        ScanCase{"KpEnter", Key::KpEnter, {0xE0, 0x1C}, {0xE0, 0x9C}},
        ScanCase{"Up", Key::Up, {0xE0, 0x48}, {0xE0, 0xC8}}, ScanCase{"Kp8", Key::Kp8, {0x48}, {0xC8}},
        ScanCase{"Down", Key::Down, {0xE0, 0x50}, {0xE0, 0xD0}},
        ScanCase{"Left", Key::Left, {0xE0, 0x4B}, {0xE0, 0xCB}},
        ScanCase{"Right", Key::Right, {0xE0, 0x4D}, {0xE0, 0xCD}},
        ScanCase{"Insert", Key::Insert, {0xE0, 0x52}, {0xE0, 0xD2}},
        ScanCase{"Delete", Key::Delete, {0xE0, 0x53}, {0xE0, 0xD3}},
        ScanCase{"Home", Key::Home, {0xE0, 0x47}, {0xE0, 0xC7}},
        ScanCase{"End", Key::End, {0xE0, 0x4F}, {0xE0, 0xCF}},
        ScanCase{"PageUp", Key::PageUp, {0xE0, 0x49}, {0xE0, 0xC9}},
        ScanCase{"PageDown", Key::PageDown, {0xE0, 0x51}, {0xE0, 0xD1}},
        ScanCase{"KpDivide", Key::KpDivide, {0xE0, 0x35}, {0xE0, 0xB5}},
        ScanCase{"RightCtrl", Key::RightCtrl, {0xE0, 0x1D}, {0xE0, 0x9D}},
        ScanCase{"RightAlt", Key::RightAlt, {0xE0, 0x38}, {0xE0, 0xB8}},
        ScanCase{"F11", Key::F11, {0x57}, {0xD7}},
        ScanCase{"PrintScreen", Key::PrintScreen, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
        ScanCase{"Pause", Key::Pause, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A script name and the key it should give, or nullopt where key_by_name must reject the name.
struct NameCase {
  std::string name;
  std::optional<Key> key;
};

class KeyNames : public ::testing::TestWithParam<NameCase> {};

// Streams the name so that a failure shows which script spelling broke.
TEST_P(KeyNames, ScriptNameGivesKey) {
  EXPECT_EQ(key_by_name(GetParam().name), GetParam().key) << GetParam().name;
}

// Hex forms take 01 to 7F in either letter case, and 0x7F gives Key(0x7F) even with no named key
// behind it. The rows reject 00, 80, a bare "0x", three digits and non-hex digits. Names match in
// lower case only, so "Esc" and "escape" fail.
INSTANTIATE_TEST_SUITE_P(
    Names, KeyNames,
    ::testing::Values(NameCase{"esc", Key::Esc}, NameCase{"enter", Key::Enter}, NameCase{"up", Key::Up},
                      NameCase{"down", Key::Down}, NameCase{"left", Key::Left}, NameCase{"right", Key::Right},
                      NameCase{"space", Key::Space}, NameCase{"tab", Key::Tab}, NameCase{"f1", Key::F1},
                      NameCase{"f9", Key::F9}, NameCase{"f10", Key::F10}, NameCase{"f12", Key::F12},
                      NameCase{"numlock", Key::NumLock}, NameCase{"kpminus", Key::KpMinus},
                      NameCase{"kpplus", Key::KpPlus}, NameCase{"scrolllock", Key::ScrollLock},
                      NameCase{"pause", Key::Pause}, NameCase{"a", Key::A}, NameCase{"m", Key::M},
                      NameCase{"z", Key::Z}, NameCase{"0", Key::Digit0}, NameCase{"1", Key::Digit1},
                      NameCase{"9", Key::Digit9}, NameCase{"0x1c", Key::Enter}, NameCase{"0x1C", Key::Enter},
                      NameCase{"0x48", Key::Kp8}, NameCase{"0x7f", Key(0x7F)},
                      // Not keys: the script rejects them before the run.
                      NameCase{"0x00", std::nullopt}, NameCase{"0x80", std::nullopt},
                      NameCase{"0x", std::nullopt}, NameCase{"0x123", std::nullopt},
                      NameCase{"0xzz", std::nullopt}, NameCase{"f13", std::nullopt},
                      NameCase{"f0", std::nullopt}, NameCase{"Esc", std::nullopt}, NameCase{"", std::nullopt},
                      NameCase{"escape", std::nullopt}),
    // "accepts_0x1c", "rejects_Esc": the script name as typed; "" reads as "empty".
    [](const auto& info) {
      const std::string& typed = info.param.name;
      // Google Test parameter names may not be empty, so the empty script name is spelled "empty".
      // For example "0x1c" with a key becomes "accepts_0x1c".
      return std::string(info.param.key ? "accepts_" : "rejects_") + (typed.empty() ? "empty" : typed);
    });

// A machine with the keyboard alone; port 60h bytes are logged by a plain
// handler on vector 09h unless the BIOS's is left in place.
struct KeyboardFixture : ::testing::Test {
  Machine m;
  PcOptions options;
  // Held by pointer so that a test can change options before boot() builds the Keyboard from them.
  std::unique_ptr<Keyboard> kbd;

  // The Keyboard reads the options when it is built, so a test sets options first and calls boot()
  // after, as the Scroll Lock test does.
  void boot() { kbd = std::make_unique<Keyboard>(m, options); }
  // Twenty byte times leave room for the longest sequence here, Pause's six bytes, each paced one
  // byte time apart, to be delivered and handled.
  void settle() { m.idle_until(m.now() + 20 * Keyboard::kByteTime); }
  // The BIOS shift-flag byte at offset 17h in segment 40h. Bits checked below: 02h left Shift, 04h
  // Ctrl, 10h Scroll Lock, 40h Caps Lock.
  std::uint8_t flags() { return m.read8(FarPtr{0x17, 0x40}); }
  // AH picks the int 16h function. The caller reads the results from the returned registers, such
  // as AX, AL, AH and the zero flag.
  Regs int16(std::uint16_t ax) {
    Regs r;
    r.ax = ax;
    m.int86(0x16, r);
    return r;
  }
  // Settling after press lets every byte of the key reach the BIOS handler before the test reads
  // the buffer.
  void type(Key key) {
    kbd->press(key);
    settle();
  }
};

// While port 60h stays unread, the keyboard holds back the rest of Up's E0 48. Only one interrupt
// arrives, logged as the EEh placeholder, and status port 64h keeps bit 0 set. Reading E0 empties
// the output, so 48 follows with its own IRQ 1.
TEST_F(KeyboardFixture, EachByteRaisesIrq1OnlyAfterThePreviousOneWasRead) {
  boot();
  Bytes seen;
  bool read_port = false;
  // The handler sends a non-specific EOI to port 20h so that the controller will pass IRQ 1 again.
  // EEh marks an interrupt whose byte was left unread.
  m.set_vector(0x09, m.install_native(layout::kCodeSegment, "logger", [&](Regs&) {
    seen.push_back(read_port ? m.in8(0x60) : 0xEE);
    m.out8(0x20, 0x20);
  }));
  kbd->key_down(Key::Up);
  settle();
  EXPECT_EQ(seen, Bytes{0xEE}) << "an unread byte keeps the keyboard quiet";
  EXPECT_TRUE(kbd->output_full());
  EXPECT_EQ(m.in8(0x64) & 1, 1);
  read_port = true;
  EXPECT_EQ(m.in8(0x60), 0xE0);
  settle();
  EXPECT_EQ(seen, (Bytes{0xEE, 0x48}));
  EXPECT_EQ(m.in8(0x64) & 1, 0);
}

// Passing true to key_down marks a typematic repeat, which re-sends the full make code E0 4D with
// no break between. Each of Pause's six bytes arrives as its own interrupt, and Pause sends no
// break.
TEST_F(KeyboardFixture, PauseArrivesAsSixInterruptsAndTypematicRepeatResendsTheMakeCode) {
  boot();
  Bytes seen;
  m.set_vector(0x09, m.install_native(layout::kCodeSegment, "logger", [&](Regs&) {
    seen.push_back(m.in8(0x60));
    m.out8(0x20, 0x20);
  }));
  kbd->key_down(Key::Pause);
  kbd->key_up(Key::Pause);
  kbd->key_down(Key::Right);
  kbd->key_down(Key::Right, true);
  kbd->key_up(Key::Right);
  settle();
  EXPECT_EQ(seen, (Bytes{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0xE0, 0x4D, 0xE0, 0x4D, 0xE0, 0xCD}));
}

// Only clearing bit 7 of port 61h again completes a pulse. Setting it leaves the count at 0, and
// restoring the old value makes it 1.
TEST_F(KeyboardFixture, AcknowledgePulseOnPort61IsCounted) {
  boot();
  const std::uint8_t v = m.in8(0x61);
  m.out8(0x61, std::uint8_t(v | 0x80));
  EXPECT_EQ(kbd->acknowledge_pulses(), 0u);
  m.out8(0x61, v);
  EXPECT_EQ(kbd->acknowledge_pulses(), 1u);
}

// With interrupts off, no handler reads port 60h, so 20 bytes overflow the queue, which stops at
// kQueueBytes. Each read waits one byte time for the next byte to arrive. The first byte is still
// 1Eh and the last is the 00h overrun code.
TEST_F(KeyboardFixture, QueueOverflowEndsInTheOverrunCode) {
  boot();
  m.cli();  // nobody reads: the bytes pile up in the keyboard
  for (int i = 0; i < 20; ++i) kbd->send_raw(0x1E);
  EXPECT_EQ(kbd->queued_bytes(), Keyboard::kQueueBytes);
  Bytes seen;
  for (std::size_t i = 0; i < Keyboard::kQueueBytes; ++i) {
    m.idle_until(m.now() + Keyboard::kByteTime);
    seen.push_back(m.in8(0x60));
  }
  EXPECT_EQ(seen.back(), 0x00);
  EXPECT_EQ(seen.front(), 0x1E);
}

// Scroll Lock shows as bit 10h both in the data-area flags and in AL from int 16h function 02h.
TEST_F(KeyboardFixture, ScrollLockStateAtBootComesFromTheOptions) {
  options.scroll_lock = true;
  boot();
  EXPECT_EQ(flags() & 0x10, 0x10);
  EXPECT_EQ(int16(0x0200).al() & 0x10, 0x10);
}

// In each word, AH is the scan code and AL the character. Function keys and grey arrows have AL 0.
// Kp8 without Num Lock reads like Up, 4800h. Function 00h reports keypad Enter as plain Enter,
// 1C0Dh.
TEST_F(KeyboardFixture, BiosStoresScanCodeAndCharacter) {
  boot();
  struct Case {
    Key key;
    std::uint16_t word;  // as int 16h 00h reports it
  };
  const Case cases[] = {
      {Key::A, 0x1E61},     {Key::Digit1, 0x0231}, {Key::Digit0, 0x0B30}, {Key::Enter, 0x1C0D},
      {Key::Esc, 0x011B},   {Key::Backspace, 0x0E08}, {Key::Space, 0x3920}, {Key::F1, 0x3B00},
      {Key::F10, 0x4400},   {Key::Up, 0x4800},     {Key::Kp8, 0x4800},    {Key::Right, 0x4D00},
      {Key::KpEnter, 0x1C0D}, {Key::KpMinus, 0x4A2D}, {Key::KpPlus, 0x4E2B}, {Key::Tab, 0x0F09},
  };
  for (const Case& c : cases) {
    type(c.key);
    const Regs r = int16(0x0000);
    EXPECT_EQ(r.ax, c.word) << "make code " << int(make_code(c.key));
  }
}

// Functions 10h and 11h mark grey keys with E0: in AL for Up (48E0h) and in AH for keypad Enter
// (E00Dh). They also report F11 as 8500h. Function 01h discards the F11 entry, so the peek finds B
// (3062h). Once B is read, both peeks see an empty buffer with the zero flag set.
TEST_F(KeyboardFixture, EnhancedFunctionsTellGreyKeysApartAndTheOldOnesSkipNewKeys) {
  boot();
  type(Key::Up);
  type(Key::KpEnter);
  type(Key::F11);
  EXPECT_EQ(int16(0x1000).ax, 0x48E0);
  EXPECT_EQ(int16(0x1000).ax, 0xE00D);
  EXPECT_EQ(int16(0x1000).ax, 0x8500);
  type(Key::F11);
  type(Key::B);
  Regs peek = int16(0x0100);
  EXPECT_FALSE(peek.zero);
  EXPECT_EQ(peek.ax, 0x3062) << "F11 is not reported by the old functions and is dropped";
  EXPECT_EQ(int16(0x0000).ax, 0x3062);
  EXPECT_TRUE(int16(0x0100).zero);
  EXPECT_TRUE(int16(0x1100).zero);
}

// Shift turns 'a' into 41h, and Caps Lock turns 'q' into 51h. Scroll Lock is on from the earlier
// type. The next make turns it off, and the repeat makes do not toggle it back. With Num Lock on,
// Kp8 gives '8' (38h) under scan 48h. Right Ctrl sets flag 04h and bit 2 of AH from function 12h,
// and Ctrl+C gives 03h under scan 2Eh.
TEST_F(KeyboardFixture, ShiftAndLockKeysSetTheFlags) {
  boot();
  kbd->key_down(Key::LeftShift);
  settle();
  EXPECT_EQ(flags() & 0x02, 0x02);
  type(Key::A);
  kbd->key_up(Key::LeftShift);
  settle();
  EXPECT_EQ(flags() & 0x02, 0);
  EXPECT_EQ(int16(0x0000).ax, 0x1E41);

  type(Key::CapsLock);
  EXPECT_EQ(flags() & 0x40, 0x40);
  type(Key::Q);
  EXPECT_EQ(int16(0x0000).ax, 0x1051);

  type(Key::ScrollLock);
  EXPECT_EQ(flags() & 0x10, 0x10);
  kbd->key_down(Key::ScrollLock);
  kbd->key_down(Key::ScrollLock, true);
  kbd->key_down(Key::ScrollLock, true);
  settle();
  EXPECT_EQ(flags() & 0x10, 0x00) << "a held lock key toggles once";
  kbd->key_up(Key::ScrollLock);
  settle();

  type(Key::NumLock);
  type(Key::Kp8);
  EXPECT_EQ(int16(0x0000).ax, 0x4838) << "keypad 8 with Num Lock is the digit";
  type(Key::Up);
  EXPECT_EQ(int16(0x0000).ax, 0x4800) << "the grey Up ignores Num Lock";

  kbd->key_down(Key::RightCtrl);
  settle();
  EXPECT_EQ(flags() & 0x04, 0x04);
  EXPECT_EQ(int16(0x1200).ah() & 0x04, 0x04) << "right Ctrl in the extended flags";
  type(Key::C);
  EXPECT_EQ(int16(0x0000).ax, 0x2E03);
  kbd->key_up(Key::RightCtrl);
  settle();
  EXPECT_EQ(flags() & 0x04, 0);
}

// The E0 2A around Print Screen must not set a Shift flag. The controller replies FAh and 00h must
// not enter the buffer. After Pause's sequence, the handler takes X as a normal key, 2D78h.
TEST_F(KeyboardFixture, PauseSequencePrintScreenAndRepliesStoreNothing) {
  boot();
  type(Key::Pause);
  type(Key::PrintScreen);
  EXPECT_EQ(flags() & 0x03, 0) << "the fake Shift around Print Screen is not a Shift";
  kbd->send_raw(0xFA);
  kbd->send_raw(0x00);
  settle();
  EXPECT_EQ(kbd->bios().buffered_keys(), 0);
  type(Key::X);
  EXPECT_EQ(int16(0x0000).ax, 0x2D78) << "the byte after the Pause sequence is a key again";
}

// Of 17 presses, 15 are kept and the rest are dropped. After 15 reads the buffer is empty, with
// head and tail part way round the ring.
TEST_F(KeyboardFixture, BufferHoldsFifteenKeysAndWraps) {
  boot();
  for (int i = 0; i < 17; ++i) type(Key::Digit1);
  EXPECT_EQ(kbd->bios().buffered_keys(), 15);
  for (int i = 0; i < 15; ++i) int16(0x0000);
  EXPECT_TRUE(int16(0x0100).zero);
  // Head and tail have moved round the ring; the next key lands at the start.
  for (int i = 0; i < 3; ++i) type(Key::Digit2);
  EXPECT_EQ(kbd->bios().buffered_keys(), 3);
  // '2' under scan code 03h.
  EXPECT_EQ(int16(0x0000).ax, 0x0332);
  // The head word at 40h:1Ah must stay inside the ring's offsets, 1Eh up to but not including 3Eh,
  // after wrapping.
  const std::uint16_t head = m.read16(FarPtr{0x1A, 0x40});
  EXPECT_GE(head, 0x1E);
  EXPECT_LT(head, 0x3E);
}

TEST_F(KeyboardFixture, WaitingForAKeyLetsTimeRunUntilTheKeyboardInterrupts) {
  boot();
  // The key arrives while int 16h 00h waits, from a device event: a timer
  // standing in for the front end typing at the next frame.
  struct Typist : TimedDevice {
    // A one-shot timed device that presses Enter at time `at`. Function 00h idles the machine
    // until the key's interrupt comes.
    Keyboard* kbd;
    Picos at;
    bool done = false;
    // Returning kNever after the press keeps the machine from scheduling this device again.
    Picos next_event() const override { return done ? kNever : at; }
    void run_until(Picos now) override {
      if (!done && now >= at) {
        kbd->press(Key::Enter);
        done = true;
      }
    }
  } typist;
  typist.kbd = kbd.get();
  typist.at = 5 * kPicosPerMilli;
  m.add_timed_device(&typist);
  const Regs r = int16(0x0000);
  EXPECT_EQ(r.ax, 0x1C0D);
  // The wait ends once Enter's make byte has been delivered: at least one byte time after the
  // press and under four.
  EXPECT_GE(m.now(), typist.at + Keyboard::kByteTime);
  EXPECT_LT(m.now(), typist.at + 4 * Keyboard::kByteTime);
}

TEST_F(KeyboardFixture, WaitingForAKeyThatCanNeverComeIsAFault) {
  boot();
  // No device can ever send a key, so waiting must raise MachineFault rather than idle forever.
  EXPECT_THROW(int16(0x0000), MachineFault);
}

}  // namespace
}  // namespace kelvo::platform

// The page's keys reach the emulated keyboard as the same scan codes a PC
// keyboard sends for the physical key.
#include "frontend/web/web_keys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace kelvo::frontend::web {
namespace {

using platform::Key;

struct CodeCase {
  const char* code;
  std::vector<std::uint8_t> make;  // what the keyboard sends when it goes down
  friend void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.code; }
};

class CodeToScanCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(CodeToScanCodes, SendsTheKeysMakeBytes) {
  const auto key = pc_key_for_code(GetParam().code);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(platform::make_bytes(*key), GetParam().make);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CodeToScanCodes,
    ::testing::Values(CodeCase{"Escape", {0x01}}, CodeCase{"Enter", {0x1C}}, CodeCase{"NumpadEnter", {0xE0, 0x1C}},
                      CodeCase{"ArrowUp", {0xE0, 0x48}}, CodeCase{"ArrowDown", {0xE0, 0x50}},
                      CodeCase{"ArrowLeft", {0xE0, 0x4B}}, CodeCase{"ArrowRight", {0xE0, 0x4D}},
                      CodeCase{"Numpad8", {0x48}}, CodeCase{"Home", {0xE0, 0x47}}, CodeCase{"Numpad7", {0x47}},
                      CodeCase{"F1", {0x3B}}, CodeCase{"F10", {0x44}}, CodeCase{"F11", {0x57}},
                      CodeCase{"F12", {0x58}}, CodeCase{"NumLock", {0x45}}, CodeCase{"ScrollLock", {0x46}},
                      CodeCase{"NumpadSubtract", {0x4A}}, CodeCase{"NumpadAdd", {0x4E}},
                      CodeCase{"NumpadDivide", {0xE0, 0x35}}, CodeCase{"ControlRight", {0xE0, 0x1D}},
                      CodeCase{"AltRight", {0xE0, 0x38}}, CodeCase{"Space", {0x39}},
                      CodeCase{"Pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}}, CodeCase{"KeyA", {0x1E}},
                      CodeCase{"IntlBackslash", {0x2B}}),
    [](const ::testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.code); });

TEST(WebKeys, KeysAPcKeyboardLacksAreNotSent) {
  for (const char* code : {"MetaLeft", "ContextMenu", "AudioVolumeUp", "", "arrowup", "Numpad"})
    EXPECT_FALSE(pc_key_for_code(code).has_value()) << "'" << code << "'";
}

TEST(WebKeys, ThePageYieldsExactlyTheReadersKeys) {
  // Scrolling, reloading or moving the focus on these would fight the reader.
  for (Key k : {Key::Up, Key::Down, Key::Left, Key::Right, Key::Enter, Key::Space, Key::Esc, Key::F1, Key::F5,
                Key::F11, Key::F12, Key::NumLock, Key::KpMinus, Key::KpPlus, Key::Tab})
    EXPECT_TRUE(reader_uses(k)) << int(k);
  // Typing keys keep the browser's behaviour (the page has no text field,
  // but its shortcuts such as Ctrl+L must keep working).
  for (Key k : {Key::A, Key::L, Key::LeftCtrl, Key::LeftAlt, Key::Digit1, Key::ScrollLock})
    EXPECT_FALSE(reader_uses(k)) << int(k);
}

}  // namespace
}  // namespace kelvo::frontend::web

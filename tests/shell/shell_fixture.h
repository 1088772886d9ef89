// A fresh PC and program per test, with helpers to type and to read the
// emulated screen.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/pc.h"
#include "program/program.h"

namespace kelvo::testing {

struct ShellRig {
  explicit ShellRig(platform::PcOptions options = {}, ProgramOptions program_options = {})
      : pc(std::make_unique<platform::PC>(with_defaults(options))),
        program(std::make_unique<Program>(*pc, std::move(program_options))) {}

  static platform::PcOptions with_defaults(platform::PcOptions o) {
    o.clock_hms = std::array<int, 3>{12, 34, 56};
    return o;
  }

  platform::Machine& m() { return pc->machine; }
  Shell& shell() { return program->shell; }

  // Lets `ms` milliseconds of machine time pass, interrupts running.
  void pass_ms(std::uint64_t ms) { m().idle_until(m().now() + ms * platform::kPicosPerMilli); }

  // Types `text` on the US keyboard: digits, letters (upper case with
  // Shift), blank and Enter as '\r'.
  void type(const std::string& text) {
    using platform::Key;
    for (char ch : text) {
      const bool upper = ch >= 'A' && ch <= 'Z';
      const char lower = upper ? char(ch - 'A' + 'a') : ch;
      std::string name(1, lower);
      if (ch == ' ') name = "space";
      if (ch == '\r') name = "enter";
      const auto key = platform::key_by_name(name);
      if (!key) throw std::runtime_error("no key for character");
      if (upper) pc->keyboard.key_down(Key::LeftShift);
      pc->keyboard.press(*key);
      if (upper) pc->keyboard.key_up(Key::LeftShift);
    }
  }

  // Text of row `row` of the 80-column text page, trailing blanks cut.
  std::string row_text(int row) {
    std::string s;
    for (int c = 0; c < 80; ++c) {
      const std::uint8_t ch = m().read8(platform::FarPtr{std::uint16_t((row * 80 + c) * 2), 0xB800});
      s.push_back(ch ? char(ch) : ' ');
    }
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  // The first row (of 25) whose text starts with `prefix`, or -1.
  int find_row(const std::string& prefix) {
    for (int r = 0; r < 25; ++r)
      if (row_text(r).rfind(prefix, 0) == 0) return r;
    return -1;
  }

  std::unique_ptr<platform::PC> pc;
  std::unique_ptr<Program> program;
};

}  // namespace kelvo::testing

// DOS: files of the host directory through int 21h, error codes by carry,
// the program segment prefix, the console functions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/pc_options.h"
#include "platform/pit.h"

namespace kelvo::platform {
namespace {

namespace fs = std::filesystem;

// A host directory of its own per test, with a few small files.
struct HostDir {
  fs::path path;
  // Removes any leftover directory of the same name first, then creates SUBDIR for the path and
  // directory cases, a 20-byte Kelvo17.exe in mixed case for the case-blind name tests, an empty
  // file, and a directory beside the host one.
  explicit HostDir(const std::string& name) {
    path = fs::temp_directory_path() / ("kelvo-dos-test-" + name);
    fs::remove_all(path);
    fs::create_directories(path / "SUBDIR");
    write("Kelvo17.exe", "0123456789ABCDEFGHIJ");  // 20 bytes
    write("empty.dat", "");
    fs::create_directories(path.parent_path() / ("kelvo-dos-outside-" + name));
  }
  ~HostDir() { fs::remove_all(path); }
  void write(const std::string& name, const std::string& bytes) const {
    // Creates or truncates the file, so an empty string leaves an empty file.
    std::ofstream(path / name, std::ios::binary) << bytes;
  }
};

// dir is declared first, so the directory exists before the constructor body points options at it
// and builds Dos.
struct DosFixture : ::testing::Test {
  HostDir dir{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  Machine m;
  PcOptions options;
  std::unique_ptr<Dos> dos;
  std::string screen;  // what int 10h 0Eh was asked to write

  // Segment loaded into DS for every call; names and buffers go at offsets inside it.
  static constexpr std::uint16_t kData = 0x2000;

  DosFixture() {
    options.host_dir = dir.path.string();
    options.command_tail = " /c";
    // Int 10h gets a native handler that records only teletype calls (AH=0Eh), so text DOS prints
    // lands in screen.
    m.set_vector(0x10, m.install_native(layout::kBiosSegment, "teletype", [this](Regs& r) {
      if (r.ah() == 0x0E) screen.push_back(char(r.al()));
    }));
    dos = std::make_unique<Dos>(m, options);
  }

  // Loads AX to DX and DS=kData, runs int 21h and returns the registers after it: carry set marks
  // an error, with its code in AX.
  Regs call(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.ds = kData;
    m.int86(0x21, r);
    return r;
  }
  // Writes the bytes only; callers append any NUL or '$' the function needs.
  void put(std::uint16_t off, const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) m.write8(FarPtr{std::uint16_t(off + i), kData}, std::uint8_t(s[i]));
  }
  Regs open(const std::string& name, std::uint8_t access = 0) {
    // Places the name with its NUL at DS:0100h and calls 3Dh with the access mode in AL.
    put(0x100, name + std::string(1, '\0'));
    return call(std::uint16_t(0x3D00 | access), 0, 0, 0x100);
  }
  std::string memory(std::uint16_t off, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(char(m.read8(FarPtr{std::uint16_t(off + i), kData})));
    return s;
  }
};

TEST_F(DosFixture, OpenReadSeekCloseOfTheProgramsOwnFile) {
  // The file holds 0123456789ABCDEFGHIJ, 20 bytes, and is found though its host name is mixed
  // case.
  const Regs o = open("KELVO17.EXE");
  ASSERT_FALSE(o.carry) << "error " << o.ax;
  const std::uint16_t h = o.ax;
  EXPECT_EQ(h, 5) << "the first handle after the five standard ones";

  Regs r = call(0x3F00, h, 4, 0x200);
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(r.ax, 4);
  EXPECT_EQ(memory(0x200, 4), "0123");

  // 4201h moves by CX:DX from the current position, so a move of 0 reports the pointer in DX:AX.
  r = call(0x4201, h, 0, 0);  // where am I
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(r.ax, 4);
  EXPECT_EQ(r.dx, 0);

  r = call(0x4200, h, 0, 16);
  EXPECT_EQ(r.ax, 16);
  r = call(0x3F00, h, 100, 0x300);
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(r.ax, 4) << "short read at the end of the file";
  EXPECT_EQ(memory(0x300, 4), "GHIJ");

  // 4202h counts from the end: CX:DX = FFFF:FFFE is -2, so 20 - 2 = 18.
  r = call(0x4202, h, 0xFFFF, 0xFFFE);  // two before the end
  EXPECT_EQ(r.ax, 18);
  // CX:DX = 0001:0000 is 65536, far past the 20 bytes; the seek succeeds and reports DX:AX = 1:0.
  r = call(0x4200, h, 0x0001, 0x0000);  // past the end: allowed, reads nothing
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(r.dx, 1);
  r = call(0x3F00, h, 10, 0x300);
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(r.ax, 0);

  EXPECT_FALSE(call(0x3E00, h).carry);
  EXPECT_EQ(dos->files().open_count(), 0);
}

struct OpenCase {
  const char* label;
  std::string name;
  std::uint8_t access;
  std::uint16_t error;  // 0: opens
};

class DosOpen : public DosFixture, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(DosOpen, NameAndAccessGiveHandleOrError) {
  const OpenCase c = GetParam();
  // AX is checked only on failure; a successful open's handle is not compared.
  const Regs r = open(c.name, c.access);
  EXPECT_EQ(r.carry, c.error != 0) << c.name;
  if (c.error) {
    EXPECT_EQ(r.ax, c.error) << c.name;
  }
}

// Errors: 2 file not found, 3 path not found, 5 access denied, 12 invalid access code.
INSTANTIATE_TEST_SUITE_P(Names, DosOpen,
                         ::testing::Values(OpenCase{"lower_case_name_opens", "kelvo17.exe", 0, 0},
                                           OpenCase{"mixed_case_name_opens", "KeLvO17.ExE", 0, 0},
                                           OpenCase{"read_with_sharing_mode_opens", "EMPTY.DAT", 0x40, 0},
                                           OpenCase{"missing_file", "missing.exe", 0, 2},
                                           OpenCase{"empty_name", "", 0, 2},
                                           OpenCase{"wildcard", "*.EXE", 0, 2},
                                           OpenCase{"parent_directory", "..", 0, 3},
                                           OpenCase{"backslash_path_up", "..\\KELVO17.EXE", 0, 3},
                                           OpenCase{"slash_path_up", "../KELVO17.EXE", 0, 3},
                                           OpenCase{"drive_letter", "C:KELVO17.EXE", 0, 3},
                                           OpenCase{"into_a_subdirectory", "SUBDIR\\X", 0, 3},
                                           OpenCase{"host_absolute_path", "/etc/passwd", 0, 3},
                                           OpenCase{"directory_itself", "SUBDIR", 0, 5},
                                           OpenCase{"write_access", "KELVO17.EXE", 1, 5},
                                           OpenCase{"read_write_access", "KELVO17.EXE", 2, 5},
                                           OpenCase{"access_code_3", "KELVO17.EXE", 3, 12}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(DosFixture, BadHandlesAndFunctionsFailByCarry) {
  struct Case {
    std::uint16_t ax, bx;
    std::uint16_t error;
  };
  const std::uint16_t h = open("KELVO17.EXE").ax;
  // With one file open, handles 0, 7, 9, 19 and FFFFh give error 6; seek method 3 and functions
  // 6Ch and 44h give error 1.
  const Case cases[] = {
      {0x3F00, 0, 6},  {0x3F00, 19, 6}, {0x3F00, 0xFFFF, 6}, {0x3E00, 7, 6},
      {0x4200, 9, 6},  {std::uint16_t(0x4203), h, 1},  {0x6C00, h, 1},     {0x4400, h, 1},
  };
  for (const Case& c : cases) {
    const Regs r = call(c.ax, c.bx, 0, 0x200);
    EXPECT_TRUE(r.carry) << std::hex << c.ax << " " << c.bx;
    EXPECT_EQ(r.ax, c.error) << std::hex << c.ax << " " << c.bx;
  }
  // A second close of the same handle fails with 6.
  EXPECT_FALSE(call(0x3E00, h).carry);
  const Regs twice = call(0x3E00, h);
  EXPECT_TRUE(twice.carry);
  EXPECT_EQ(twice.ax, 6);
}

TEST_F(DosFixture, FifteenFilesMayBeOpenAtOnce) {
  // Each open of the same file takes a new handle; the sixteenth fails with error 4.
  for (int i = 0; i < 15; ++i) ASSERT_FALSE(open("KELVO17.EXE").carry) << i;
  const Regs r = open("KELVO17.EXE");
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, 4);
}

TEST_F(DosFixture, ReadMustFitTheAddressSpace) {
  const std::uint16_t h = open("KELVO17.EXE").ax;
  Regs r;
  r.ax = 0x3F00;
  r.bx = h;
  r.cx = 20;
  r.ds = 0xFFFF;
  r.dx = 0x0005;  // FFFF5h: 20 bytes would leave the 1 MB
  m.int86(0x21, r);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, 5);
}

TEST_F(DosFixture, PointersAtTheTopOfTheAddressSpaceFailByCarryNotByFault) {
  const std::uint16_t h = open("KELVO17.EXE").ax;
  // FFFF:0010 is the last byte of the 1 MB; FFFF:FFFF lies past it.
  m.write8(FarPtr{0x000F, 0xFFFF}, 'X');  // a name that never ends inside the address space
  struct Case {
    std::uint16_t ax, bx, cx, dx;
    bool carry;
    std::uint16_t result;
  };
  const Case cases[] = {
      {0x3D00, 0, 0, 0x000F, true, 3},    // name runs off the end
      {0x3D00, 0, 0, 0xFFFF, true, 3},    // name starts past the end
      {0x3F00, h, 1, 0x000F, false, 1},   // the very last byte
      {0x3F00, h, 2, 0x000F, true, 5},    // one byte too many
      {0x3F00, h, 0, 0xFFFF, false, 0},   // nothing to move
      {0x0900, 0, 0, 0xFFFF, false, 0},   // no "$" before the end: prints nothing, no fault
  };
  // Every case uses DS=FFFFh; a pointer running past 1 MB must come back as carry and an error
  // code, never as a C++ exception.
  for (const Case& c : cases) {
    Regs r;
    r.ax = c.ax;
    r.bx = c.bx;
    r.cx = c.cx;
    r.dx = c.dx;
    r.ds = 0xFFFF;
    ASSERT_NO_THROW(m.int86(0x21, r)) << std::hex << c.ax << " " << c.dx;
    EXPECT_EQ(r.carry, c.carry) << std::hex << c.ax << " " << c.dx;
    // 09h is checked only for carry and for not throwing.
    if (c.ax != 0x0900) {
      EXPECT_EQ(r.ax, c.result) << std::hex << c.ax << " " << c.dx;
    }
  }
}

TEST_F(DosFixture, AliasNamesAHostFileOutsideTheDirectory) {
  const fs::path elsewhere = dir.path.parent_path() / "kelvo-dos-test-alias-target.bin";
  std::ofstream(elsewhere, std::ios::binary) << "MZ";
  // The alias maps the DOS name to a host file outside the host directory, and the lower-case open
  // still finds it.
  dos->add_file_alias("KELVO17.EXE", elsewhere.string());
  const Regs o = open("kelvo17.exe");
  ASSERT_FALSE(o.carry);
  const Regs r = call(0x3F00, o.ax, 10, 0x200);
  // The alias target holds 2 bytes, so a 10-byte read returns 2.
  EXPECT_EQ(r.ax, 2);
  EXPECT_EQ(memory(0x200, 2), "MZ");
  // HostDir removes only its own directory, so the target beside it is removed here.
  fs::remove(elsewhere);
}

TEST_F(DosFixture, LongReadsChargeTimeAndTheTimerInterruptsThem) {
  dir.write("BIG.DAT", std::string(64 * 1024, 'x'));
  // The Pit supplies the timer ticks that reach int 1Ch.
  Pit pit(m, options);
  m.costs.file_read_per_kib = kPicosPerMilli;  // 64 KiB: 64 ms, more than one 55 ms tick
  int ticks_inside_read = 0;
  m.set_vector(0x1C, m.install_native(layout::kCodeSegment, "hook", [&](Regs&) {
    if (m.handler_depth() == 3) ++ticks_inside_read;  // int 21h > IRQ 0 > int 1Ch
  }));
  const std::uint16_t h = open("BIG.DAT").ax;
  const Picos before = m.now();
  // CX = FFFFh reads 65535 bytes to DS:0000h, one byte under 64 KiB, so at 1 ms per KiB the read
  // costs just under 64 ms, hence the 63 ms bound.
  const Regs r = call(0x3F00, h, 0xFFFF, 0);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_GE(m.now() - before, 63 * kPicosPerMilli);
  EXPECT_GE(ticks_inside_read, 1) << "DOS reads with interrupts enabled";
}

TEST_F(DosFixture, CommandTailInThePsp) {
  const FarPtr psp{0, layout::kPspSegment};
  // The PSP begins with CDh 20h, read as the word 20CDh; byte 80h holds the tail's length, 3 for "
  // /c", and the 0Dh after the tail is not counted.
  EXPECT_EQ(m.read16(psp), 0x20CD);
  EXPECT_EQ(m.read8(psp.plus(0x80)), 3);
  EXPECT_EQ(m.read8(psp.plus(0x81)), ' ');
  EXPECT_EQ(m.read8(psp.plus(0x82)), '/');
  EXPECT_EQ(m.read8(psp.plus(0x83)), 'c');
  EXPECT_EQ(m.read8(psp.plus(0x84)), 0x0D);
}

TEST(DosEnvironment, BlockHoldsTheVariablesThenTheProgramsPath) {
  Machine m;
  PcOptions options;
  options.environment = {"ULTRASND=240,3,3,11,5"};
  Dos dos(m, options);
  // The environment's segment is the word at PSP offset 2Ch.
  const std::uint16_t env = m.read16(FarPtr{0x2C, layout::kPspSegment});
  ASSERT_NE(env, 0);
  std::vector<std::string> strings(1);
  std::uint16_t off = 0;
  // Splits NUL-terminated strings until an empty one, the double NUL at off, or 512 bytes;
  // pop_back drops that empty string.
  for (; off < 512; ++off) {
    const char c = char(m.read8(FarPtr{off, env}));
    if (c != 0) {
      strings.back().push_back(c);
    } else if (strings.back().empty()) {
      break;
    } else {
      strings.emplace_back();
    }
  }
  strings.pop_back();
  EXPECT_EQ(strings.front(), "COMSPEC=C:\\COMMAND.COM");
  EXPECT_EQ(strings.back(), "ULTRASND=240,3,3,11,5");
  // After the double NUL come the word 1 and, from off + 3, the program's path, starting with 'C'.
  EXPECT_EQ(m.read16(FarPtr{std::uint16_t(off + 1), env}), 1);
  EXPECT_EQ(m.read8(FarPtr{std::uint16_t(off + 3), env}), 'C');
}

TEST(DosEnvironment, VariablesThatDoNotFitAreLeftOutWhole) {
  Machine m;
  PcOptions options;
  // Each variable is 302 bytes; A fits and B does not, so no part of B appears while the program's
  // name still follows.
  options.environment = {"A=" + std::string(300, 'a'), "B=" + std::string(300, 'b')};
  Dos dos(m, options);
  std::string block;
  for (std::uint16_t off = 0; off < 512; ++off) block.push_back(char(m.read8(FarPtr{off, layout::kEnvironmentSegment})));
  EXPECT_NE(block.find("A=aaa"), std::string::npos);
  EXPECT_EQ(block.find("B="), std::string::npos);
  EXPECT_NE(block.find("KELVO17.EXE"), std::string::npos);
}

TEST(DosCommandTail, BuiltFromTheWordsBehindTheName) {
  struct Case {
    std::vector<std::string> words;
    std::string tail;
  };
  // Each word is joined with one leading space and its case kept; the tail stops at 126
  // characters, so 200 letters keep 125 after the space.
  const Case cases[] = {
      {{}, ""},
      {{"/c"}, " /c"},
      {{"x/cy", "/C"}, " x/cy /C"},
      {{std::string(200, 'a')}, " " + std::string(125, 'a')},
  };
  for (const Case& c : cases) EXPECT_EQ(build_command_tail(c.words), c.tail);
}

TEST(DosPsp, LongestTailFillsThePspWithItsCarriageReturn) {
  Machine m;
  PcOptions options;
  options.command_tail = " " + std::string(130, 'q');
  Dos dos(m, options);
  const FarPtr psp{0, layout::kPspSegment};
  // A 131-character tail is cut to 126: bytes 81h to FEh hold it and the 0Dh takes FFh, the PSP's
  // last byte.
  EXPECT_EQ(m.read8(psp.plus(0x80)), 126);
  EXPECT_EQ(m.read8(psp.plus(0xFF)), 0x0D);
  EXPECT_EQ(m.read8(psp.plus(0xFE)), 'q');
}

TEST_F(DosFixture, PrintStringWritesUpToTheDollarThroughTheTeletype) {
  // Control characters pass to the teletype, and nothing from the '$' on is written.
  put(0x400, "\n\rand the winner is $never");
  call(0x0900, 0, 0, 0x400);
  EXPECT_EQ(screen, "\n\rand the winner is ");
}

TEST_F(DosFixture, ReadKeyWithEchoTakesFromTheBiosBufferAndEchoes) {
  Keyboard kbd(m, options);
  kbd.press(Key::Digit3);
  kbd.press(Key::F1);
  kbd.press(Key::A);
  // Ten byte times let the keyboard's bytes reach the BIOS buffer before the reads.
  m.idle_until(m.now() + 10 * Keyboard::kByteTime);
  EXPECT_EQ(call(0x0100).al(), '3');
  EXPECT_EQ(call(0x0100).al(), 0x00) << "F1: an extended key comes as 00h first";
  EXPECT_EQ(call(0x0100).al(), 0x3B) << "then its scan code";
  EXPECT_EQ(call(0x0100).al(), 'a');
  // The echo holds only two characters: F1's 00h and 3Bh are returned but not written.
  EXPECT_EQ(screen, "3a");
}

TEST_F(DosFixture, TerminateThrowsTheReturnCodeAndClosesFiles) {
  open("KELVO17.EXE");
  try {
    // 4Ch never returns: it throws ProgramExit with AL as the code, and the file opened above is
    // closed by the time it is caught.
    call(0x4C07);
    FAIL() << "4Ch returned";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 7);
  }
  EXPECT_EQ(dos->files().open_count(), 0);
}

}  // namespace
}  // namespace kelvo::platform

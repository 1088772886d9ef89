// DOS: the int 21h services this machine offers, the program segment prefix
// and the files of the host's current directory (dos_files.h).
//
// int 21h, entered with interrupts enabled as DOS does:
//   01h  read a key with echo (int 16h 00h, echo by int 10h 0Eh); AL the
//        character. An extended key gives 00h, then its scan code on the
//        next call. Ctrl+C echoes "^C" and calls int 23h.
//   02h  write the character DL.
//   09h  write DS:DX up to "$" through the video BIOS teletype.
//   25h/35h  set / get an interrupt vector (AL; DS:DX / ES:BX).
//   30h  version: 6.22.
//   3Dh  open DS:DX (ASCIIZ) with access mode AL; AX the handle.
//   3Eh  close BX.
//   3Fh  read CX bytes from BX to DS:DX; AX the count, short at the end.
//   42h  move BX's position by CX:DX from AL = 0 start, 1 position, 2 end;
//        DX:AX the new position.
//   4Ch  end the program with return code AL (ProgramExit).
// The environment block (PSP:2Ch) holds COMSPEC, PATH, PROMPT and the
// options' variables, then the program's own path, as DOS 3+ leaves it.
// Failures set carry with the DOS error code in AX; other functions fail
// with 1 (invalid function). A read charges Costs::file_read_per_kib for
// each KiB it moves, KiB by KiB, so interrupts are served during a long one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"
#include "platform/machine.h"

namespace kelvo::platform {

struct PcOptions;

class Dos {
 public:
  // The longest ASCIIZ name DOS takes, terminator included.
  static constexpr std::uint32_t kMaxPath = 128;

  Dos(Machine& machine, const PcOptions& options);

  // A DOS name (any case) stands for this host file; "KELVO17.EXE" for the
  // front end's --magazine.
  void add_file_alias(std::string_view dos_name, std::string host_path);

  void int21(Regs& r);
  DosFiles& files() { return files_; }

 private:
  void write_psp(std::string_view command_tail);
  void write_environment(const std::vector<std::string>& extra);
  void teletype(std::uint8_t ch);
  void read_key_with_echo(Regs& r);
  void print_string(Regs& r);
  void open_file(Regs& r);
  void read_file(Regs& r);
  void seek_file(Regs& r);
  std::optional<std::string> read_asciiz(FarPtr p);
  static void fail(Regs& r, std::uint16_t code);

  Machine& m_;
  DosFiles files_;
  std::optional<std::uint8_t> pending_scan_;  // 01h: second half of an extended key
};

}  // namespace kelvo::platform

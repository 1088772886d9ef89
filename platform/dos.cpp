#include "platform/dos.h"

#include <algorithm>
#include <array>

#include "platform/pc_options.h"

namespace kelvo::platform {

namespace {
FarPtr normalised(std::uint32_t linear) { return FarPtr{std::uint16_t(linear & 0xF), std::uint16_t(linear >> 4)}; }
}  // namespace

Dos::Dos(Machine& machine, const PcOptions& options) : m_(machine), files_(options.host_dir) {
  write_psp(options.command_tail);
  write_environment(options.environment);
  m_.set_vector(0x21, m_.install_native(layout::kDosSegment, "dos int 21h", [this](Regs& r) { int21(r); }));
  // int 20h ends the program; the default Ctrl+C handler (int 23h) does too.
  m_.set_vector(0x20, m_.install_native(layout::kDosSegment, "dos int 20h", [this](Regs&) {
    files_.close_all();
    throw ProgramExit{0};
  }));
  m_.set_vector(0x23, m_.install_native(layout::kDosSegment, "dos ctrl-c", [this](Regs&) {
    files_.close_all();
    throw ProgramExit{0};
  }));
}

void Dos::add_file_alias(std::string_view dos_name, std::string host_path) {
  files_.add_alias(dos_name, std::move(host_path));
}

void Dos::write_psp(std::string_view command_tail) {
  const FarPtr psp{0, layout::kPspSegment};
  m_.fill(psp, 256, 0);
  m_.write16(psp, 0x20CD);                 // int 20h
  m_.write16(psp.plus(0x02), 0xA000);      // first segment beyond the program's memory
  const std::array<std::uint8_t, 3> call_dos{0xCD, 0x21, 0xCB};  // int 21h; retf
  m_.write_block(psp.plus(0x50), call_dos);
  m_.fill(psp.plus(0x5D), 11, ' ');        // the two default FCBs: no names
  m_.fill(psp.plus(0x6D), 11, ' ');
  const std::size_t len = std::min<std::size_t>(command_tail.size(), 126);
  m_.write8(psp.plus(0x80), std::uint8_t(len));
  for (std::size_t i = 0; i < len; ++i) m_.write8(psp.plus(std::uint16_t(0x81 + i)), std::uint8_t(command_tail[i]));
  m_.write8(psp.plus(std::uint16_t(0x81 + len)), 0x0D);
}

void Dos::write_environment(const std::vector<std::string>& extra) {
  constexpr std::size_t kBytes = 512;
  std::vector<std::string> strings{"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS", "PROMPT=$P$G"};
  strings.insert(strings.end(), extra.begin(), extra.end());
  const std::string program = "C:\\KELVO\\KELVO17.EXE";
  std::vector<std::uint8_t> block;
  for (const auto& s : strings) {
    if (s.empty() || s.find('\0') != std::string::npos) continue;  // would end the block early
    // What does not fit is left out whole, so the block stays well formed.
    if (block.size() + s.size() + 1 + 1 + 2 + program.size() + 1 > kBytes) break;
    block.insert(block.end(), s.begin(), s.end());
    block.push_back(0);
  }
  block.push_back(0);  // the empty string that ends the variables
  block.push_back(1);  // one more string follows: the program's path
  block.push_back(0);
  block.insert(block.end(), program.begin(), program.end());
  block.push_back(0);
  m_.fill(FarPtr{0, layout::kEnvironmentSegment}, kBytes, 0);
  m_.write_block(FarPtr{0, layout::kEnvironmentSegment}, block);
  m_.write16(FarPtr{0x2C, layout::kPspSegment}, layout::kEnvironmentSegment);
}

void Dos::fail(Regs& r, std::uint16_t code) {
  r.carry = true;
  r.ax = code;
}

void Dos::teletype(std::uint8_t ch) {
  Regs t;
  t.ax = std::uint16_t(0x0E00 | ch);
  t.bx = std::uint16_t((m_.read8(FarPtr{std::uint16_t(bda::kActivePage - bda::kBase), 0x40}) << 8) | 0x07);
  m_.int86(0x10, t);
}

void Dos::int21(Regs& r) {
  m_.sti();
  r.carry = false;
  switch (r.ah()) {
    case 0x01: read_key_with_echo(r); return;
    case 0x02: teletype(r.dl()); r.set_al(r.dl()); return;
    case 0x09: print_string(r); return;
    case 0x25: m_.set_vector(r.al(), FarPtr{r.dx, r.ds}); return;
    case 0x35: {
      const FarPtr v = m_.get_vector(r.al());
      r.es = v.seg;
      r.bx = v.off;
      return;
    }
    case 0x30: r.ax = 0x1606; r.bx = 0; r.cx = 0; return;  // 6.22
    case 0x3D: open_file(r); return;
    case 0x3E: {
      const DosResult res = files_.close(r.bx);
      if (!res.ok) fail(r, std::uint16_t(res.value));
      return;
    }
    case 0x3F: read_file(r); return;
    case 0x42: seek_file(r); return;
    case 0x4C:
      files_.close_all();  // DOS closes the handles of an ending process
      throw ProgramExit{r.al()};
    default: fail(r, dos_error::kInvalidFunction); return;
  }
}

void Dos::read_key_with_echo(Regs& r) {
  if (pending_scan_) {
    r.set_al(*pending_scan_);
    pending_scan_.reset();
    return;
  }
  for (;;) {
    Regs k;
    k.ax = 0x0000;
    m_.int86(0x16, k);
    const std::uint8_t ch = k.al();
    if (ch == 0x00) {  // no echo for an extended key
      pending_scan_ = k.ah();
      r.set_al(0);
      return;
    }
    if (ch == 0x03) {  // Ctrl+C: DOS shows it and calls the break handler, then reads again
      for (char c : std::string_view("^C\r\n")) teletype(std::uint8_t(c));
      m_.int86(0x23);
      continue;
    }
    teletype(ch);
    r.set_al(ch);
    return;
  }
}

void Dos::print_string(Regs& r) {
  // A string without "$" ends at the segment's end rather than running on.
  const std::uint32_t start = FarPtr{r.dx, r.ds}.linear();
  for (std::uint32_t i = 0; i < 0x10000 && start + i < Memory::kSize; ++i) {
    const std::uint8_t ch = m_.read8(normalised(start + i));
    if (ch == '$') break;
    teletype(ch);
  }
  r.set_al('$');
}

std::optional<std::string> Dos::read_asciiz(FarPtr p) {
  std::string s;
  const std::uint32_t start = p.linear();
  for (std::uint32_t i = 0; i < kMaxPath && start + i < Memory::kSize; ++i) {
    const std::uint8_t ch = m_.read8(normalised(start + i));
    if (ch == 0) return s;
    s.push_back(char(ch));
  }
  return std::nullopt;
}

void Dos::open_file(Regs& r) {
  const auto name = read_asciiz(FarPtr{r.dx, r.ds});
  if (!name) return fail(r, dos_error::kPathNotFound);
  const DosResult res = files_.open(*name, r.al());
  if (!res.ok) return fail(r, std::uint16_t(res.value));
  r.ax = std::uint16_t(res.value);
}

void Dos::read_file(Regs& r) {
  const std::uint32_t start = FarPtr{r.dx, r.ds}.linear();
  const std::uint32_t count = r.cx;
  // The handle first, as DOS checks it: an empty read only tells whether it is open.
  if (const DosResult res = files_.read(r.bx, {}); !res.ok) return fail(r, std::uint16_t(res.value));
  if (count == 0) {
    r.ax = 0;
    return;
  }
  // The buffer must lie inside the address space; a real DOS would write
  // past 1 MB into whatever wraps there.
  if (start >= Memory::kSize || count > Memory::kSize - start) return fail(r, dos_error::kAccessDenied);
  std::array<std::uint8_t, 1024> chunk{};
  std::uint32_t done = 0;
  while (done < count) {
    const std::uint32_t want = std::min<std::uint32_t>(count - done, std::uint32_t(chunk.size()));
    const DosResult res = files_.read(r.bx, std::span(chunk.data(), want));
    if (!res.ok) return fail(r, std::uint16_t(res.value));
    if (res.value == 0) break;
    m_.write_block(normalised(start + done), std::span<const std::uint8_t>(chunk.data(), res.value));
    done += res.value;
    if (const Picos cost = m_.costs.file_read_per_kib * res.value / 1024; cost > 0) m_.check_point(cost);
    if (res.value < want) break;
  }
  r.ax = std::uint16_t(done);
}

void Dos::seek_file(Regs& r) {
  const std::uint32_t offset = (std::uint32_t(r.cx) << 16) | r.dx;
  const DosResult res = files_.seek(r.bx, r.al(), offset);
  if (!res.ok) return fail(r, std::uint16_t(res.value));
  r.ax = std::uint16_t(res.value);
  r.dx = std::uint16_t(res.value >> 16);
}

}  // namespace kelvo::platform

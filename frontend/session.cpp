#include "frontend/session.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "formats/archive_format.h"
#include "frontend/carried_song.h"
#include "frontend/recorder.h"
#include "music/module_image.h"
#include "program/memory_map.h"

namespace kelvo::frontend {
namespace {

// Reads a whole host file of at most max_bytes; throws InputError naming it.
std::vector<std::uint8_t> read_host_file(const std::string& path, std::size_t max_bytes,
                                         std::string_view what) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError("cannot open " + std::string(what) + " '" + path + "': " + std::strerror(errno));
  std::vector<std::uint8_t> bytes;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    if (bytes.size() > max_bytes)
      throw InputError(std::string(what) + " '" + path + "' is larger than " + std::to_string(max_bytes) +
                       " bytes");
  }
  if (in.bad()) throw InputError("cannot read " + std::string(what) + " '" + path + "'");
  return bytes;
}

constexpr std::size_t kMaxScriptBytes = 16u << 20;

// Puts --magazine behind the DOS name the reader opens, and, unless --module
// chose a song, takes the song the magazine carries: DOS would have loaded
// it with the program image.
ProgramOptions load_magazine(platform::PC& pc, const Options& o, ProgramOptions program) {
  if (!o.magazine.empty()) pc.dos.add_file_alias("KELVO17.EXE", o.magazine);
  if (o.module.empty()) {
    const auto resolved = pc.dos.files().resolve(archive::kArchiveFileName);
    if (resolved.error == 0)
      if (auto song = read_carried_song(resolved.host_path)) program.module_image = std::move(*song);
  }
  return program;
}

}  // namespace

HostInputs load_inputs(const Options& o, platform::Clock::Mode clock_mode) {
  HostInputs in;
  in.pc.clock_mode = clock_mode;
  in.pc.scroll_lock = o.scroll_lock;
  in.pc.clock_hms = o.clock_hms;
  in.pc.command_line = o.command_line();
  in.pc.command_tail = o.command_tail();
  in.pc.sound = o.sound;
  in.pc.environment = o.environment;

  if (o.archive_key) in.program.archive_key = *o.archive_key;
  if (!o.module.empty()) {
    in.program.module_image = read_host_file(o.module, memory_map::kModuleMaxBytes, "module");
    if (const char* problem = module_image_problem(in.program.module_image))
      throw InputError("module '" + o.module + "': " + problem);
  }

  std::string script_text = o.script;
  if (!o.script_file.empty()) {
    auto bytes = read_host_file(o.script_file, kMaxScriptBytes, "key script");
    script_text.assign(bytes.begin(), bytes.end());
  }
  in.script = parse_key_script(script_text);
  return in;
}

Session::Session(const Options& o, HostInputs in)
    : pc(in.pc),
      program(pc, load_magazine(pc, o, std::move(in.program))),
      script(std::move(in.script)),
      magazine_name(o.magazine.empty() ? "kelvo17.exe" : o.magazine) {
  if (!o.wav.empty() && !pc.sound.record_wav(o.wav))
    throw InputError("cannot create the WAV file '" + o.wav + "'");
}

std::unique_ptr<Session> start_session(const Options& options, platform::Clock::Mode clock_mode,
                                       std::ostream& err, const std::function<void(HostInputs&)>& adjust) {
  try {
    HostInputs inputs = load_inputs(options, clock_mode);
    if (adjust) adjust(inputs);
    return std::make_unique<Session>(options, std::move(inputs));
  } catch (const std::runtime_error& e) {  // InputError, KeyScriptError
    err << "kelvo: " << e.what() << '\n';
    return nullptr;
  }
}

void FrameLimit::on_retrace() {
  if (limit_ && frames_ == *limit_)
    throw platform::RunAborted{"kelvo: no exit after " + std::to_string(*limit_) + " frames",
                               kStatusRunAborted};
  ++frames_;
}

int finish_recording(Recorder* recorder, int status, std::ostream& err) {
  if (!recorder) return status;
  try {
    recorder->finish();
  } catch (const RecordError& e) {
    err << "kelvo: " << e.what() << '\n';
    return kStatusRunAborted;
  }
  return status;
}

int run_program(Session& s, std::ostream& err) {
  try {
    int code = s.program.run();
    if (const ArchiveFailure failure = s.program.content.archive_failure(); failure != ArchiveFailure::None) {
      // The reader ends quietly here, as it did under DOS; the host reports
      // the failure it would otherwise hide, naming the host file (which
      // --magazine may have put behind the DOS name).
      err << "kelvo: " << s.magazine_name << ": " << archive_failure_message(failure) << '\n';
      return kStatusArchiveFailure;
    }
    return code;
  } catch (const platform::MachineFault& e) {
    err << "kelvo: machine fault: " << e.what() << '\n';
    return kStatusMachineFault;
  } catch (const platform::RunAborted& e) {
    err << e.message << '\n';
    return e.status;
  }
}

}  // namespace kelvo::frontend

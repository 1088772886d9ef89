#include "frontend/session.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "formats/archive_format.h"
#include "frontend/carried_song.h"
#include "frontend/host_files.h"
#include "frontend/recorder.h"
#include "music/module_image.h"
#include "program/memory_map.h"

namespace kelvo::frontend {
namespace {

// Host file faults come out as InputError, which the front ends report
// with the command line's other faults.
template <class Work>
auto as_input_error(Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const HostFileError& e) {
    throw InputError(e.what());
  }
}

constexpr std::size_t kMaxScriptBytes = 16u << 20;
// DOS reads a file through 32-bit offsets: a larger magazine is no issue.
constexpr std::uint64_t kMaxMagazineBytes = 0xFFFFFFFFu;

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
  in.pc.clock_still = o.still_clock;
  in.pc.command_line = o.command_line();
  in.pc.command_tail = o.command_tail();
  in.pc.sound = o.sound;
  in.pc.environment = o.environment;

  if (o.archive_key) in.program.archive_key = *o.archive_key;
  if (!o.module.empty()) {
    in.program.module_image = as_input_error([&] { return read_input(o.module, memory_map::kModuleMaxBytes, "module"); });
    if (const char* problem = module_image_problem(in.program.module_image))
      throw InputError("module '" + o.module + "': " + problem);
  }

  std::string script_text = o.script;
  if (!o.script_file.empty()) {
    auto bytes = as_input_error([&] { return read_input(o.script_file, kMaxScriptBytes, "key script"); });
    script_text.assign(bytes.begin(), bytes.end());
  }
  in.script = parse_key_script(script_text);
  // The reader opens its magazine through DOS much later; a FIFO there
  // would hang it and a directory would read as a damaged issue. A missing
  // one is the reader's to report, as it did under DOS.
  std::error_code ec;
  if (!o.magazine.empty() && std::filesystem::exists(o.magazine, ec)) as_input_error([&] { check_input(o.magazine, kMaxMagazineBytes, "magazine"); });
  return in;
}

Session::Session(const Options& o, HostInputs in)
    : pc(in.pc),
      program(pc, load_magazine(pc, o, std::move(in.program))),
      script(std::move(in.script)),
      magazine_name(o.magazine.empty() ? "kelvo17.exe" : o.magazine),
      wav_name(o.wav) {
  if (!o.wav.empty()) {
    const std::string target = as_input_error([&] {
      if (names_standard_output(o.wav)) return std::string(kStandardOutputPath);
      const std::string wav_target = output_target(o.wav, "WAV file");
      for (const std::string& input : {magazine_name, o.module, o.script_file})
        if (!input.empty()) refuse_same_file(o.wav, input, "WAV file");
      return wav_target;
    });
    if (const std::string why = pc.sound.record_wav(target); !why.empty())
      throw InputError("cannot create the WAV file '" + o.wav + "': " + why);
  }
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

VirtualTimeLimit::VirtualTimeLimit(platform::Machine& machine, std::optional<std::uint64_t> frames)
    : machine_(machine) {
  if (!frames) return;
  seconds_ = *frames / 60 + 60;
  deadline_ = machine.now() + seconds_ * platform::kPicosPerSecond;
  machine_.add_timed_device(this);
}

VirtualTimeLimit::~VirtualTimeLimit() {
  if (deadline_ != kNever) machine_.remove_timed_device(this);
}

void VirtualTimeLimit::run_until(platform::Picos now) {
  if (now < deadline_) return;
  throw platform::RunAborted{"kelvo: no exit after " + std::to_string(seconds_) + " virtual seconds",
                             kStatusRunAborted};
}

namespace {

int run_to_end(Session& s, std::ostream& err) {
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

}  // namespace

int run_program(Session& s, std::ostream& err) {
  const int status = run_to_end(s, err);
  if (const std::string why = s.pc.sound.finish_recording(); !why.empty()) {
    err << "kelvo: cannot write the WAV file '" << s.wav_name << "': " << why
        << "; it holds what was recorded before\n";
    return status == 0 ? kStatusRunAborted : status;
  }
  return status;
}

}  // namespace kelvo::frontend

// What every front end does the same way: turn the host options into the
// emulated PC's and the program's settings, read the host files they name,
// and turn the ways a run ends into the host's exit status.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "frontend/key_script.h"
#include "frontend/options.h"
#include "platform/pc.h"
#include "program/program.h"

namespace kelvo::frontend {

// A host file named on the command line could not be read, or an option's
// value was refused by the part it belongs to. The message names the cause.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HostInputs {
  platform::PcOptions pc;
  ProgramOptions program;
  KeyScript script;
};

// Reads --script @FILE and --module FILE and parses the key script.
// Throws InputError or KeyScriptError.
HostInputs load_inputs(const Options& options, platform::Clock::Mode clock_mode);

struct Session;

// load_inputs and a Session built from them; adjust (may be empty) changes
// the inputs first. Prints the fault on `err` and returns nullptr when an
// input cannot be had.
std::unique_ptr<Session> start_session(const Options& options, platform::Clock::Mode clock_mode,
                                       std::ostream& err,
                                       const std::function<void(HostInputs&)>& adjust = {});

// The PC and the program on it, set up as the options say. Throws
// InputError when --wav names a file that cannot be created.
struct Session {
  Session(const Options& options, HostInputs inputs);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  platform::PC pc;
  Program program;
  KeyScript script;
  std::string magazine_name;  // what the reader opens, for messages
  std::string wav_name;       // --wav as given, for messages
};

// Counts the retraces of a run and stops one that goes on past its limit
// (none: no limit) with "kelvo: no exit after N frames".
class FrameLimit {
 public:
  explicit FrameLimit(std::optional<std::uint64_t> limit) : limit_(limit) {}
  // At each retrace; throws platform::RunAborted at the one past the limit.
  void on_retrace();
  std::uint64_t frames() const { return frames_; }

 private:
  std::optional<std::uint64_t> limit_;
  std::uint64_t frames_ = 0;
};

class Recorder;
// Closes a --record file (recorder may be null) after a run that ended with
// `status`; a file that cannot be finished turns the status into
// kStatusRunAborted, with a line on `err`.
int finish_recording(Recorder* recorder, int status, std::ostream& err);

// The frame limit again in virtual time, for a run whose retraces stop
// coming: after the limit's frames at the slowest refresh the reader knows
// (60 Hz) and a minute more, the run is stopped with "kelvo: no exit after
// N virtual seconds". Lives as a timed device of `machine` while it exists.
class VirtualTimeLimit : public platform::TimedDevice {
 public:
  VirtualTimeLimit(platform::Machine& machine, std::optional<std::uint64_t> frames);
  ~VirtualTimeLimit() override;
  VirtualTimeLimit(const VirtualTimeLimit&) = delete;
  VirtualTimeLimit& operator=(const VirtualTimeLimit&) = delete;

  platform::Picos next_event() const override { return deadline_; }
  void run_until(platform::Picos now) override;
  std::uint64_t seconds() const { return seconds_; }

 private:
  platform::Machine& machine_;
  std::uint64_t seconds_ = 0;
  platform::Picos deadline_ = kNever;
};

// Runs the program to its end and returns the host's exit status, printing
// one line on `err` for any end other than the reader's own return. The
// recording is finished either way; one that lost samples makes a run that
// would have ended well end with kStatusRunAborted.
int run_program(Session& session, std::ostream& err);

}  // namespace kelvo::frontend

// kelvo: the disk-magazine reader on an emulated PC, in a window or headless.
#include <cstdlib>
#include <iostream>

#include "frontend/headless.h"
#include "frontend/host_files.h"
#include "frontend/options.h"
#ifdef KELVO_WINDOW
#include "frontend/sdl_window.h"
#endif

namespace {

int run(int argc, char** argv) {
  using namespace kelvo::frontend;
  ParseResult parsed = parse_options(argc, argv);
  if (!parsed.ok()) {
    std::cerr << "kelvo: " << parsed.error << "\nTry 'kelvo --help' for more information.\n";
    return kStatusUsage;
  }
  Options& options = parsed.options;
  // The GUS kit reads ULTRASND from the DOS environment, as under DOS.
  options.take_host_ultrasnd(std::getenv("ULTRASND"));
  switch (options.action) {
    case Options::Action::Help:
      std::cout << usage_text();
      return 0;
    case Options::Action::Version:
      std::cout << version_text();
      return 0;
    case Options::Action::Run:
      break;
  }
  try {
#ifdef KELVO_WINDOW
    if (!options.headless) return run_window(options, std::cerr);
#else
    if (!options.headless) std::cerr << "kelvo: built without a window; running headless\n";
#endif
    return run_headless(options, std::cerr);
  } catch (const std::exception& e) {
    // Whatever the front ends do not answer themselves ends the run with a
    // message, never with an abort.
    std::cerr << "kelvo: " << e.what() << '\n';
    return kStatusMachineFault;
  }
}

}  // namespace

// The status is decided only once standard output is known to have arrived:
// "kelvo --version > /dev/full" fails.
int main(int argc, char** argv) {
  using namespace kelvo::frontend;
  const int status = run(argc, argv);
  try {
    finish_standard_output();
  } catch (const HostFileError& e) {
    std::cerr << "kelvo: " << e.what() << '\n';
    return status == 0 ? kStatusRunAborted : status;
  }
  return status;
}

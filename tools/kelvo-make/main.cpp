// kelvo-make: the magazine maker's tool.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/kelvo-make/commands.h"

namespace {

constexpr const char* kUsage =
    "usage: kelvo-make COMMAND [ARGS]\n"
    "\n"
    "Issues:\n"
    "  build MANIFEST [-o kelvo17.exe] [--key HEX]   make an issue from a manifest (TOML)\n"
    "  list FILE [--key HEX]                         show an issue's articles, pages and pictures\n"
    "  unpack FILE -o DIR [--key HEX]                write an issue back out as a manifest and pages\n"
    "\n"
    "Music:\n"
    "  module IN.mod -o OUT.kmi                      convert a ProTracker module to a module image\n"
    "  render SONG -o OUT.wav [--sound CARD] [--seconds N]\n"
    "                                                play a song on an emulated card into a WAV file\n"
    "  play SONG                                     play a song through the speakers\n"
    "\n"
    "'kelvo-make COMMAND --help' tells more about each command.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace kelvo::make;
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  if (!std::strcmp(argv[1], "--version")) {
    std::puts("kelvo-make " KELVO_VERSION);
    return 0;
  }
  const std::string command = argv[1];
  const Args args(argv + 2, argv + argc);
  if (command == "build") return cmd_build(args);
  if (command == "list") return cmd_list(args);
  if (command == "unpack") return cmd_unpack(args);
  if (command == "module") return cmd_module(args);
  if (command == "render") return cmd_render(args);
  if (command == "play") return cmd_play(args);
  std::fprintf(stderr, "kelvo-make: unknown command '%s'\n%s", command.c_str(), kUsage);
  return 2;
}

// libFuzzer target: the key-script parser on arbitrary text. A
// KeyScriptError is a refused script; otherwise every step must be one the
// player can run (a key it can send, a path for the outputs).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "frontend/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvo::frontend;
  try {
    const KeyScript script = parse_key_script(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const ScriptStep& step : script) {
      if (step.token.empty()) std::abort();
      if ((step.kind == ScriptStep::Kind::Shot || step.kind == ScriptStep::Kind::Text) && step.path.empty())
        std::abort();
    }
  } catch (const KeyScriptError&) {
  }
  return 0;
}

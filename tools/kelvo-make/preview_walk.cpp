#include "tools/kelvo-make/preview_walk.h"

#include <exception>
#include <sstream>

#include "formats/archive_key.h"
#include "frontend/headless.h"
#include "frontend/script_output.h"
#include "platform/types.h"
#include "tools/kelvo-make/diagnostics.h"

namespace kelvo::make {
namespace {

// Frames the reader may take for one key before the walk gives up on it: a
// load and its title bar take a few, the start-up with its detection some
// dozens. A reader that never waits for a key again ends by this limit.
constexpr std::uint64_t kFramesPerKey = 600;
constexpr std::uint64_t kFramesForStart = 2000;

// Hands each shot to the walk's taker as it is made. An exception from the
// taker (a full disk) stops the run; it is kept to be thrown again outside.
class FrameSink final : public frontend::ScriptOutput {
 public:
  FrameSink(std::span<const PagePlace> places, const TakeFrame& take) : places_(places), take_(take) {}

  void save_text(const std::string& path, std::span<const std::uint8_t>) override {
    stop(std::make_exception_ptr(std::logic_error("the walk dumps no text, but was asked for " + path)));
  }
  void save_shot(const std::string& path, const platform::Frame& frame) override {
    const std::size_t index = std::stoul(path);
    try {
      take_(index, places_[index], frame);
      ++taken_;
    } catch (...) {
      stop(std::current_exception());
    }
  }

  std::size_t taken() const { return taken_; }
  const std::exception_ptr& failure() const { return failure_; }

 private:
  [[noreturn]] void stop(std::exception_ptr e) {
    failure_ = std::move(e);
    throw platform::RunAborted{"kelvo-make preview: stopped", 1};
  }

  std::span<const PagePlace> places_;
  const TakeFrame& take_;
  std::size_t taken_ = 0;
  std::exception_ptr failure_;
};

// What the reader said on its way out, as one line to put in parentheses.
std::string in_parentheses(const std::ostringstream& messages) {
  std::string why = messages.str();
  while (!why.empty() && why.back() == '\n') why.pop_back();
  for (char& c : why)
    if (c == '\n') c = ';';
  return why.empty() ? "" : " (" + why + ")";
}

std::size_t count_keys(const std::string& script) {
  std::istringstream tokens(script);
  std::size_t keys = 0;
  for (std::string token; tokens >> token;)
    if (token != "idle" && !token.starts_with("shot:")) ++keys;
  return keys;
}

}  // namespace

std::string walk_script(std::span<const PagePlace> places) {
  std::string script = "idle";
  int selected = 0, loaded = 0, page = 1;  // where start_reading leaves the reader
  const auto key = [&](const char* name) {
    script += ' ';
    script += name;
    script += " idle";
  };
  for (std::size_t k = 0; k < places.size(); ++k) {
    const PagePlace& to = places[k];
    if (to.article != loaded) {
      for (; selected < to.article; ++selected) key("down");
      for (; selected > to.article; --selected) key("up");
      key("enter");
      loaded = to.article;
      page = 1;
    }
    for (; page < to.page; ++page) key("right");
    for (; page > to.page; --page) key("left");
    script += " shot:" + std::to_string(k);
  }
  return script + " esc";
}

std::vector<std::string> walk_reader_args(const std::string& magazine, std::uint16_t key,
                                          std::span<const PagePlace> places) {
  const std::string script = walk_script(places);
  const std::uint64_t max_frames = kFramesForStart + kFramesPerKey * count_keys(script);
  return {"--headless",   "--scroll-lock", "--sound",      "none",   "--clock",
          "12:00:00",     "--still-clock", "--key",        formats::archive_key_text(key),
          "--magazine",   magazine,        "--max-frames", std::to_string(max_frames),
          "--script",     script};
}

void walk_pages(const std::string& magazine, const std::string& shown_name, std::uint16_t key,
                std::span<const PagePlace> places, const TakeFrame& take) {
  const std::vector<std::string> args = walk_reader_args(magazine, key, places);
  const std::vector<std::string_view> views(args.begin(), args.end());
  const frontend::ParseResult parsed = frontend::parse_options(views);
  if (!parsed.ok()) throw std::logic_error("the walk's own reader options: " + parsed.error);
  FrameSink sink(places, take);
  std::ostringstream reader_messages;
  const int status = frontend::run_headless(parsed.options, reader_messages, &sink);
  if (sink.failure()) std::rethrow_exception(sink.failure());
  if (sink.taken() < places.size()) {
    const PagePlace& missed = places[sink.taken()];
    throw MakeError(SourcePos{shown_name}, "the reader could not show article " + std::to_string(missed.article) +
                                               " page " + std::to_string(missed.page) +
                                               in_parentheses(reader_messages));
  }
  if (status != 0)
    throw MakeError(SourcePos{shown_name},
                    "the reader ended with status " + std::to_string(status) + in_parentheses(reader_messages));
}

}  // namespace kelvo::make

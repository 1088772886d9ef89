/*
 * Cuts a key script into white-space tokens, each with its number, line and column, then turns
 * every token into one ScriptStep; the first token that is neither a command nor a known key
 * throws KeyScriptError, so a bad script stops before any step runs.
 */
#include "frontend/key_script.h"

#include <cctype>
#include <charconv>

namespace kelvo::frontend {
namespace {

// Far beyond any run's frame limit, small enough that counts never overflow.
constexpr std::uint64_t kMaxWaitFrames = 1'000'000'000'000ULL;

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct Token {
  std::string_view text;
  std::size_t number;  // 1-based
  std::size_t line;    // 1-based
  std::size_t column;  // 1-based
};

std::vector<Token> split(std::string_view text) {
  std::vector<Token> tokens;
  std::size_t line = 1, line_start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_blank(text[i])) {
      if (text[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
      ++i;
      continue;
    }
    // A '#' starts a comment only at a token's start; inside a token it stays, since the token
    // loop below runs on to the next blank.
    if (text[i] == '#') {  // a comment, to the end of the line
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    std::size_t start = i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    tokens.push_back({text.substr(start, i - start), tokens.size() + 1, line, start - line_start + 1});
  }
  return tokens;
}

[[noreturn]] void fail(const Token& t, std::string_view why) {
  throw KeyScriptError("key script: token " + std::to_string(t.number) + " '" + std::string(t.text) +
                       "' (line " + std::to_string(t.line) + ", column " + std::to_string(t.column) + ") " +
                       std::string(why));
}

}  // namespace

KeyScript parse_key_script(std::string_view text) {
  KeyScript script;
  for (const Token& t : split(text)) {
    ScriptStep step;
    step.token = std::string(t.text);
    // tolower keeps the length, so the colon found in word splits t.text at the same place.
    std::string word = lower(t.text);
    std::size_t colon = word.find(':');
    if (colon != std::string::npos) {
      std::string_view verb = std::string_view(word).substr(0, colon);
      std::string_view arg = t.text.substr(colon + 1);  // paths keep their case
      if (verb == "wait") {
        std::uint64_t n = 0;
        auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), n);
        // from_chars takes no sign and stops at the first non-digit, so wait:-1 fails on ec and
        // wait:10x parses 10 and is caught by the end test.
        if (arg.empty() || ec != std::errc{} || end != arg.data() + arg.size() || n > kMaxWaitFrames)
          fail(t, "needs a whole number of frames, e.g. wait:10");
        step.kind = ScriptStep::Kind::Wait;
        step.frames = n;
      } else if (verb == "shot" || verb == "text") {
        if (arg.empty())
          fail(t, "needs a file name, e.g. " + std::string(verb) +
                      (verb == "shot" ? ":frame.png" : ":screen.bin"));
        step.kind = verb == "shot" ? ScriptStep::Kind::Shot : ScriptStep::Kind::Text;
        step.path = std::string(arg);
      } else {
        fail(t, "is no command (idle, wait:N, shot:FILE, text:FILE)");
      }
    } else if (word == "idle") {
      step.kind = ScriptStep::Kind::Idle;
    } else if (auto key = platform::key_by_name(word)) {
      step.kind = ScriptStep::Kind::Press;
      step.key = *key;
    } else if (word.starts_with("0x")) {
      fail(t, "is no make code (0x01 to 0x7f; break codes are sent by the release)");
    } else {
      fail(t, "names no key");
    }
    // Every token, wait:0 included, becomes one step in order; an empty or comment-only text gives
    // an empty script.
    script.push_back(std::move(step));
  }
  return script;
}

}  // namespace kelvo::frontend

// Where a key script's dumps go: host files normally, memory in tests.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/vga/frame.h"

namespace kelvo::frontend {

class ScriptOutput {
 public:
  virtual ~ScriptOutput() = default;
  // Both throw platform::RunAborted when the dump cannot be kept.
  virtual void save_text(const std::string& path, std::span<const std::uint8_t> bytes) = 0;
  virtual void save_shot(const std::string& path, const platform::Frame& frame) = 0;
};

// Writes dumps as host files: text as raw bytes, shots as PNG.
class FileOutput final : public ScriptOutput {
 public:
  void save_text(const std::string& path, std::span<const std::uint8_t> bytes) override;
  void save_shot(const std::string& path, const platform::Frame& frame) override;
};

// Keeps dumps by path, in the order they were taken; a later dump to the same
// path replaces the earlier one, as a file would.
class MemoryOutput final : public ScriptOutput {
 public:
  void save_text(const std::string& path, std::span<const std::uint8_t> bytes) override {
    texts[path].assign(bytes.begin(), bytes.end());
  }
  void save_shot(const std::string& path, const platform::Frame& frame) override { shots[path] = frame; }

  std::map<std::string, std::vector<std::uint8_t>> texts;
  std::map<std::string, platform::Frame> shots;
};

}  // namespace kelvo::frontend

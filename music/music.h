// The music: sound device bring-up, music control and volume, the module image.
#pragma once

namespace kelvo {

class Program;

class Music {
 public:
  explicit Music(Program& program);

 private:
  Program& p_;
};

}  // namespace kelvo

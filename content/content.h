// The magazine content: the archive behind the program image, article loading, the menu and reader state, the page view.
#pragma once

namespace kelvo {

class Program;

class Content {
 public:
  explicit Content(Program& program);

 private:
  Program& p_;
};

}  // namespace kelvo

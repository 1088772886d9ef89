/*
 * Counts the shell's empty key takes between retraces: a rise, with no byte queued in the
 * keyboard, none waiting in its output and an empty mailbox, marks the reader idle.
 */
#include "frontend/idle_watch.h"

namespace kelvo::frontend {

IdleWatch::IdleWatch(const Program& program)
    : program_(program), last_empty_takes_(program.shell.empty_key_takes) {}

bool IdleWatch::on_retrace() {
  const Shell& shell = program_.shell;
  const platform::Keyboard& keyboard = program_.pc.keyboard;
  const bool asked = shell.empty_key_takes != last_empty_takes_;
  last_empty_takes_ = shell.empty_key_takes;
  const bool key_on_its_way = keyboard.queued_bytes() != 0 || keyboard.output_full() || shell.key_mailbox != 0;
  return asked && !key_on_its_way;
}

}  // namespace kelvo::frontend

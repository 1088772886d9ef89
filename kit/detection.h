// The kits' detections. Each looks at the I/O bus only: what it writes into
// the DsmiCardRecord is what the card answered, whatever the record held
// before (the dialog's port, IRQ and DMA do not survive a detection).
//
// Results as the kits give them: the DSMI probes answer 0 when found; the
// GUS probe answers whether a card was found.
#pragma once

#include <cstdint>
#include <optional>

#include "kit/machine_names.h"
#include "kit/dsmi_records.h"

namespace kelvo::kit {

int probe_sb(Machine& m, FarPtr record);     // any SB-compatible DSP: id 1, IRQ by test, DMA 1
int probe_sbpro(Machine& m, FarPtr record);  // DSP 3.00 or more: id 2, IRQ and DMA by test
int probe_sb16(Machine& m, FarPtr record);   // DSP 4.00 or more: id 6, IRQ and DMA from the mixer chip
int probe_pas(Machine& m, FarPtr record);    // the PAS family at 388h: id 3, 4 or 5

// The GUS: port 0 = the ULTRASND variable's port if it is set, otherwise
// 210h..260h in order; an ULTRASND port without a card is not found and no
// other port is tried. Returns the port found: the GF1 there has been reset
// and its DRAM kept two bytes written to it.
std::optional<std::uint16_t> probe_gus(Machine& m, std::uint16_t port);

// The ports a GUS probe would look at (for tests): the ULTRASND variable's
// first field when present, otherwise the six standard ports.
std::uint16_t ultrasnd_port(Machine& m);

// SB DSP helpers shared with the output drivers.
bool dsp_reset(Machine& m, std::uint16_t port);
void dsp_write(Machine& m, std::uint16_t port, std::uint8_t value);
std::optional<std::uint8_t> dsp_read(Machine& m, std::uint16_t port);

}  // namespace kelvo::kit

/*
 * Forwards the program's DSMI calls to the mixer, the module player and the detection functions,
 * and drives the SB Pro mixer chip directly through the port kept by attach_sbpro_mixer. The
 * composite calls bring_up and start run every step even after one fails, then report the first
 * nonzero result. bring_up reads the card record that a detection left in memory.
 */
#include "kit/dsmi_kit.h"

namespace kelvo::kit {

// player_ receives mixer_, which is declared before it and so is already constructed.
DsmiKit::DsmiKit(Machine& machine) : m_(machine), mixer_(machine), player_(machine, mixer_) {}

int DsmiKit::bind_output_driver(DriverId driver, FarPtr record) {
  const DsmiCardRecord card = DsmiCardRecord::read(m_, record);
  // The record is read afresh from memory, so it holds whatever the last detection wrote; ids
  // outside 1..6 give 1 and leave the mixer without a driver.
  if (card.card_id < 1 || card.card_id > 6) return 1;
  mixer_.bind(make_output_driver(driver, m_, card));
  return 0;
}

int DsmiKit::open_mixer(FarPtr options) { return mixer_.open(options); }

int DsmiKit::probe(std::uint8_t card_id, FarPtr record) {
  switch (card_id) {
    case kCardSb: return probe_sb(record);
    case kCardSbPro: return probe_sbpro(record);
    case kCardSb16: return probe_sb16(record);
    case kCardPas:
    case kCardPasPlus:
    case kCardPas16: return probe_pas(record);
    default: return 1;
  }
}

int DsmiKit::bring_up(DriverId driver, FarPtr record, FarPtr options) {
  const int bound = bind_output_driver(driver, record);
  const int opened = open_mixer(options);
  // Example: binding gives 1 and opening gives 0, so the result is 1, although the mixer was still
  // opened.
  return bound != 0 ? bound : opened;
}

int DsmiKit::start(FarPtr module, std::uint16_t flags, std::uint32_t extent_bytes, int voices,
                   std::uint16_t master_volume) {
  start_output();
  const int initialised = init_player(0);
  const int playing = play_module(module, flags, extent_bytes);
  const int opened = open_voices(voices, 1, FarPtr{});
  set_master_volume(master_volume);
  // The results are checked in call order, so a failed init_player is reported even if play_module
  // also failed.
  for (int result : {initialised, playing, opened})
    if (result != 0) return result;
  return 0;
}

int DsmiKit::open_voices(int count, int table_choice, FarPtr table) {
  (void)table;  // a program's own table: the reader passes none
  if (table_choice != 1) return 1;
  mixer_.open_voices(count);
  return 0;
}

void DsmiKit::attach_sbpro_mixer(int type, std::uint16_t port) {
  // Any other type or port sets the saved port to 0, which makes set_sbpro_mixer_item do nothing.
  chip_port_ = (type == 1 && (port == 0x220 || port == 0x240)) ? port : 0;
}

void DsmiKit::set_sbpro_mixer_item(int item, int value) {
  if (!chip_port_ || item != 7) return;
  const std::uint16_t address = std::uint16_t(chip_port_ + 4), data = std::uint16_t(chip_port_ + 5);
  // Register 0Eh is selected once to read it and again before the write, so only bit 1 changes;
  // for example, 20h read with value 1 is written back as 22h.
  m_.out8(address, 0x0E);
  const std::uint8_t v = m_.in8(data);
  m_.out8(address, 0x0E);
  m_.out8(data, std::uint8_t(value ? (v | 0x02) : (v & ~0x02)));
}

}  // namespace kelvo::kit

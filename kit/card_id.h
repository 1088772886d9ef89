// Which card the kit drives: the SoundCardId of the kit's card record, the
// one vocabulary of the kit and the program for "which card", with the
// detection and output driver each id takes.
#pragma once

#include <cstdint>
#include <optional>

#include "kit/output_driver.h"
#include "platform/sound/sound_options.h"

namespace kelvo::kit {

inline constexpr std::uint8_t kCardGus = 0;
inline constexpr std::uint8_t kCardSb = 1;
inline constexpr std::uint8_t kCardSbPro = 2;
inline constexpr std::uint8_t kCardPas = 3;
inline constexpr std::uint8_t kCardPasPlus = 4;
inline constexpr std::uint8_t kCardPas16 = 5;
inline constexpr std::uint8_t kCardSb16 = 6;
inline constexpr std::uint8_t kCardNone = 0xFF;

// The DSMI kit drives ids 1 to 6.
constexpr bool is_dsmi_card(std::uint8_t card_id) { return card_id >= kCardSb && card_id <= kCardSb16; }

// The DSMI output driver of a card: the PAS family shares one.
constexpr std::optional<DriverId> dsmi_driver_for(std::uint8_t card_id) {
  switch (card_id) {
    case kCardSb: return DriverId::Sb;
    case kCardSbPro: return DriverId::SbPro;
    case kCardSb16: return DriverId::Sb16;
    case kCardPas:
    case kCardPasPlus:
    case kCardPas16: return DriverId::Pas;
    default: return std::nullopt;
  }
}

// The kit's id for the card an emulated PC was built with.
constexpr std::uint8_t card_id_for(platform::CardKind kind) {
  switch (kind) {
    case platform::CardKind::Sb: return kCardSb;
    case platform::CardKind::SbPro: return kCardSbPro;
    case platform::CardKind::Sb16: return kCardSb16;
    case platform::CardKind::Pas: return kCardPas;
    case platform::CardKind::PasPlus: return kCardPasPlus;
    case platform::CardKind::Pas16: return kCardPas16;
    case platform::CardKind::Gus: return kCardGus;
    case platform::CardKind::None: break;
  }
  return kCardNone;
}

}  // namespace kelvo::kit

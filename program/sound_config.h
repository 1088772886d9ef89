// The sound card the program plays through: the dialog's answers and, once
// bring-up has run, what it found. The card byte is the SoundCardId.
#pragma once

#include <cstdint>

#include "kit/card_id.h"

namespace kelvo {

using kit::kCardGus;
using kit::kCardNone;
using kit::kCardPas;
using kit::kCardPas16;
using kit::kCardPasPlus;
using kit::kCardSb;
using kit::kCardSb16;
using kit::kCardSbPro;

// The dialog's answers. The card byte is also the SoundCardId: bring-up
// writes its result there.
struct SoundConfig {
  std::uint8_t card = kCardSb;  // SoundCardId
  std::uint8_t port_digit = 2;  // X in base port 2X0h, 0..15
  std::uint8_t irq = 7;         // 0..9
  std::uint8_t dma = 1;         // 0..9
};

}  // namespace kelvo

/*
 * Parses the --sound option. The text is split at '+' into card specs; each is looked up in the
 * name table and given its factory settings, and after a colon its own port, IRQ and DMA are
 * checked against the allowed values. Several cards flatten into the first card's options, with
 * the others in more, and no two may share a kind or a port. A failure returns nullopt with a
 * one-line reason in *error when given.
 */
#include "platform/sound/sound_options.h"

#include <array>
#include <charconv>
#include <utility>
#include <vector>

namespace kelvo::platform {

namespace {

// One table serves both directions: parse_one_card looks names up in it and card_kind_name reads
// them back.
constexpr std::array<std::pair<std::string_view, CardKind>, 8> kNames{{
    {"none", CardKind::None},
    {"sb", CardKind::Sb},
    {"sbpro", CardKind::SbPro},
    {"sb16", CardKind::Sb16},
    {"pas", CardKind::Pas},
    {"pasplus", CardKind::PasPlus},
    {"pas16", CardKind::Pas16},
    {"gus", CardKind::Gus},
}};

bool is_sb_family(CardKind c) { return c == CardKind::Sb || c == CardKind::SbPro || c == CardKind::Sb16; }

// The whole text must be a number in that base: "0x220" in base 16 stops at 'x' and fails, and so
// does an empty field.
std::optional<unsigned> parse_number(std::string_view s, int base) {
  unsigned v = 0;
  if (s.empty()) return std::nullopt;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<SoundOptions> fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return std::nullopt;
}

// Lowercase with no leading zeros: 0x220 gives "220" and zero gives "0".
std::string hex(unsigned v) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  do {
    s.insert(s.begin(), digits[v % 16]);
    v /= 16;
  } while (v);
  return s;
}

std::optional<SoundOptions> parse_one_card(std::string_view text, std::string* error);

}  // namespace

// Fields the switch leaves alone keep the struct's defaults: port 220h, DMA 1 and 16-bit DMA 5.
SoundOptions default_sound_options(CardKind card) {
  SoundOptions o;
  o.card = card;
  switch (card) {
    case CardKind::Sb:
    case CardKind::SbPro: o.irq = 7; break;
    case CardKind::Sb16: o.irq = 5; break;
    case CardKind::Pas:
    case CardKind::PasPlus:
    case CardKind::Pas16:
      o.port = 0x388;
      o.irq = 7;
      break;
    case CardKind::Gus: o.port = 0x240; break;
    case CardKind::None: break;
  }
  return o;
}

std::string_view card_kind_name(CardKind card) {
  for (const auto& [name, kind] : kNames)
    if (kind == card) return name;
  return "none";
}

std::optional<SoundOptions> parse_sound_option(std::string_view text, std::string* error) {
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    auto first = parse_one_card(text.substr(0, plus), error);
    if (!first) return std::nullopt;
    // The tail is parsed recursively: "gus+sb16+sb" gives gus first, then sb16 with sb in its
    // more.
    auto rest = parse_sound_option(text.substr(plus + 1), error);
    if (!rest) return std::nullopt;
    if (first->card == CardKind::None || rest->card == CardKind::None)
      return fail(error, "\"none\" cannot join other cards");
    std::vector<SoundOptions> cards{*first, *rest};
    // The tail's own extras are appended after it instead, which gives a flat list in the written
    // order.
    cards.back().more.clear();
    cards.insert(cards.end(), rest->more.begin(), rest->more.end());
    // Each pair is compared once, and the same kind twice or the same port twice is refused.
    for (std::size_t i = 0; i < cards.size(); ++i)
      for (std::size_t j = 0; j < i; ++j)
        if (cards[i].card == cards[j].card || (cards[i].port == cards[j].port))
          return fail(error, "two cards at port " + hex(cards[i].port) + " in \"" + std::string(text) + "\"");
    SoundOptions o = cards.front();
    o.more.assign(cards.begin() + 1, cards.end());
    return o;
  }
  return parse_one_card(text, error);
}

namespace {
std::optional<SoundOptions> parse_one_card(std::string_view text, std::string* error) {
  const std::size_t colon = text.find(':');
  const std::string_view name = text.substr(0, colon);
  std::optional<CardKind> kind;
  for (const auto& [n, k] : kNames)
    if (n == name) kind = k;
  if (!kind)
    return fail(error, "unknown card \"" + std::string(name) +
                           "\" (sb16, sbpro, sb, pas, pasplus, pas16, gus or none, several joined by +)");
  SoundOptions o = default_sound_options(*kind);
  // With no colon, the card keeps its factory settings.
  if (colon == std::string_view::npos) return o;
  if (*kind == CardKind::None) return fail(error, "\"none\" takes no settings");
  if (*kind == CardKind::Gus) {
    const auto port = parse_number(text.substr(colon + 1), 16);
    // Only the middle hex digit may vary: 240 & F0F is 200 and passes, while 245 gives 205 and
    // fails.
    if (!port || (*port & 0xF0F) != 0x200)
      return fail(error, "the port of a GUS is 2X0 (hexadecimal: 200, 210 ... 2F0), got \"" + std::string(text) + "\"");
    o.port = std::uint16_t(*port);
    return o;
  }

  std::vector<std::string_view> fields;
  std::string_view rest = text.substr(colon + 1);
  // Splits at every comma and keeps empty fields, so "220,7,1," has four fields with an empty last
  // one.
  for (;;) {
    const std::size_t comma = rest.find(',');
    fields.push_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  const std::size_t max_fields = *kind == CardKind::Sb16 ? 4 : 3;
  // The SB and PAS cards take three fields, and a fourth, the 16-bit DMA, is allowed only for the
  // SB16.
  if (fields.size() != 3 && fields.size() != max_fields)
    return fail(error, "expected CARD:PORT,IRQ,DMA" +
                           std::string(*kind == CardKind::Sb16 ? "[,HDMA]" : "") + ", got \"" + std::string(text) + "\"");

  const auto port = parse_number(fields[0], 16);
  if (is_sb_family(*kind)) {
    // 220 passes, 225 fails the multiple-of-10h test and 270 fails the range.
    if (!port || *port < 0x210 || *port > 0x260 || (*port & 0x0F) != 0)
      return fail(error, "the port of an SB card is 210 to 260 (hexadecimal, a multiple of 10)");
  } else if (!port || *port != 0x388) {
    return fail(error, "the PAS family sits at port 388");
  }
  const auto irq = parse_number(fields[1], 10);
  if (!irq || (*irq != 2 && *irq != 3 && *irq != 5 && *irq != 7))
    return fail(error, "IRQ must be 2, 3, 5 or 7");
  const auto dma = parse_number(fields[2], 10);
  if (!dma || (*dma != 0 && *dma != 1 && *dma != 3)) return fail(error, "DMA must be 0, 1 or 3");
  o.port = std::uint16_t(*port);
  o.irq = std::uint8_t(*irq);
  o.dma = std::uint8_t(*dma);
  if (fields.size() == 4) {
    const auto hdma = parse_number(fields[3], 10);
    if (!hdma || *hdma < 5 || *hdma > 7) return fail(error, "the 16-bit DMA must be 5, 6 or 7");
    o.high_dma = std::uint8_t(*hdma);
  }
  return o;
}

}  // namespace

}  // namespace kelvo::platform

#include "dos/utf8.h"

namespace vtq {
namespace {

// The bounds of the second byte for each lead byte: they exclude overlong forms (after E0 and F0)
// and code points beyond U+10FFFF (after F4) without decoding first.
struct LeadRule {
  std::uint8_t length;
  unsigned char secondLow;
  unsigned char secondHigh;
};

LeadRule leadRule(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) {
    return {2, 0x80, 0xBF};
  }
  if (lead == 0xE0) {
    return {3, 0xA0, 0xBF};
  }
  if (lead >= 0xE1 && lead <= 0xEF) {
    return {3, 0x80, 0xBF};
  }
  if (lead == 0xF0) {
    return {4, 0x90, 0xBF};
  }
  if (lead >= 0xF1 && lead <= 0xF3) {
    return {4, 0x80, 0xBF};
  }
  if (lead == 0xF4) {
    return {4, 0x80, 0x8F};
  }
  return {1, 0, 0};  // ASCII, a continuation byte, C0, C1 or F5 to FF
}

}  // namespace

Character characterAt(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const Character single{lead, 1, lead < 0x80};
  const LeadRule rule = leadRule(lead);
  if (rule.length == 1 || at + rule.length > text.size()) {
    return single;
  }
  const auto second = static_cast<unsigned char>(text[at + 1]);
  if (second < rule.secondLow || second > rule.secondHigh) {
    return single;
  }
  char32_t point = lead & (0x7F >> rule.length);
  for (std::size_t i = 1; i < rule.length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if ((byte & 0xC0) != 0x80) {
      return single;
    }
    point = (point << 6) | (byte & 0x3F);
  }
  return {point, rule.length, true};
}

void appendUtf8(std::string& out, char32_t point) {
  if (point < 0x80) {
    out.push_back(static_cast<char>(point));
  } else if (point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (point >> 6)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  } else if (point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  }
}

}  // namespace vtq

#include "dos/control_characters.h"

#include "dos/utf8.h"

namespace vtq {
namespace {

bool isControlByte(unsigned char byte) {
  return byte < 32 || byte == 127 || (byte >= 0x80 && byte <= 0x9F);
}

// A whole character of `length` bytes at `text[at]` that is a control character.
bool isControlCharacter(std::string_view text, std::size_t at, std::size_t length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (length == 1) {
    return isControlByte(lead);  // a byte of 0x80 and above here is no valid sequence
  }
  // U+0080 to U+009F are the only controls encoded in more than one byte: C2 80 to C2 9F.
  return length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

}  // namespace

std::string maskControlCharacters(std::string_view text) {
  std::string masked;
  masked.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = characterLength(text, at);
    if (isControlCharacter(text, at, length)) {
      masked.push_back('?');
    } else {
      masked.append(text.substr(at, length));
    }
    at += length;
  }
  return masked;
}

}  // namespace vtq

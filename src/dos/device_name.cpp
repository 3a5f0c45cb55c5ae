#include "dos/device_name.h"

#include "dos/ascii.h"

namespace vtq {
namespace {

constexpr std::string_view kPlainDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};

// The digits that end a COM or LPT port's name: 0 to 9, and the superscripts Windows reads as
// 1, 2 and 3 (U+00B9, U+00B2, U+00B3).
constexpr std::string_view kPortDigits[] = {"0", "1", "2", "3",        "4",        "5",       "6",
                                            "7", "8", "9", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};

// The part of `name` Windows compares with the devices: up to the first ".", without the blanks
// before it.
std::string_view deviceStem(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') {
    stem.remove_suffix(1);
  }
  return stem;
}

std::string upperAsciiText(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    c = upperAscii(c);
  }
  return upper;
}

}  // namespace

std::optional<std::string> windowsDeviceName(std::string_view name) {
  const std::string_view stem = deviceStem(name);
  for (std::string_view device : kPlainDevices) {
    if (equalIgnoringAsciiCase(stem, device)) {
      return std::string(device);
    }
  }
  if (stem.size() < 4) {
    return std::nullopt;
  }
  const std::string_view port = stem.substr(0, 3);
  if (!equalIgnoringAsciiCase(port, "COM") && !equalIgnoringAsciiCase(port, "LPT")) {
    return std::nullopt;
  }
  for (std::string_view digit : kPortDigits) {
    if (stem.substr(3) == digit) {
      return upperAsciiText(stem);
    }
  }
  return std::nullopt;
}

}  // namespace vtq

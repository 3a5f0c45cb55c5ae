#include "dos/device_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vtq {
namespace {

TEST(WindowsDeviceName, NamesTheDeviceAnyCaseExtensionOrBlanksBeforeTheDotStandFor) {
  const struct {
    const char* name;
    std::optional<std::string> device;
  } cases[] = {
      {"CON", "CON"},
      {"con", "CON"},
      {"Prn", "PRN"},
      {"AUX", "AUX"},
      {"nul", "NUL"},
      {"COM0", "COM0"},
      {"com1", "COM1"},
      {"COM9", "COM9"},
      {"LPT0", "LPT0"},
      {"lpt9", "LPT9"},
      {"COM\xC2\xB9", "COM\xC2\xB9"},
      {"com\xC2\xB2.txt", "COM\xC2\xB2"},
      {"LPT\xC2\xB3", "LPT\xC2\xB3"},
      {"CONIN$", "CONIN$"},
      {"conout$.log", "CONOUT$"},
      {"con.txt", "CON"},
      {"aux.c", "AUX"},
      {"NUL.tar.gz", "NUL"},
      {"CON .txt", "CON"},
      {"com1   .x", "COM1"},
      {"CON.", "CON"},
      {"CON ", "CON"},
      // Names that only look like one.
      {"CONSOLE", std::nullopt},
      {"CO", std::nullopt},
      {"COM", std::nullopt},
      {"COM10", std::nullopt},
      {"COMa", std::nullopt},
      {"COM\xC2\xB4", std::nullopt},  // an acute accent, not a digit
      {"COM\xC2", std::nullopt},
      {"LPT1x", std::nullopt},
      {" CON", std::nullopt},
      {"xNUL", std::nullopt},
      {"CONIN", std::nullopt},
      {"CONIN$$", std::nullopt},
      {".con", std::nullopt},
      {"con_txt", std::nullopt},
      {"CON\tx", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windowsDeviceName(c.name), c.device) << "[" << c.name << "]";
  }
}

}  // namespace
}  // namespace vtq

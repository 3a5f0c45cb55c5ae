#include "console/help.h"

namespace vtq {

std::string bannerText() {
  return "\n*- Orventa V(2.0c/release) * August 10, 1993\n*- stub\n*- stub";
}

void showBanner(Platform& platform) {
  platform.write(bannerText());
}

bool isHelpWord(std::string_view) {
  return false;
}

bool checkUsage(Platform& platform, const std::vector<std::string>& words) {
  if (words.empty()) {
    platform.write("\n\nSyntax: vTQ DRIVES ; FILE-SPECS ; COMMAND\n        vTQ /? (or) vTQ Help\n");
    return true;
  }
  return false;
}

std::string helpPage(int) {
  return {};
}

void showHelp(Platform&) {}

}  // namespace vtq

// The banner that opens every run, the usage lines and the help pages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace vtq {

// The number of help pages.
inline constexpr int kHelpPageCount = 5;

// The banner text (no line break after its last line).
std::string bannerText();

// Writes the banner.
void showBanner(HostConsole& console);

// True when `word` asks for help: "Help", "?", "/?", "-?" or "--help", case ignored.
bool isHelpWord(std::string_view word);

// True for the version form: the one word "--version", case ignored.
bool isVersionForm(const std::vector<std::string>& words);

// "vtq VERSION" and a line break: the version form's whole output, as GNU tools print it.
std::string versionLine();

// The usage lines, with the query in double quotes where the host's command line needs them.
std::string usageText(CommandSyntax syntax);

// Handles the usage form (no words) and the help forms (one help word): prints them and returns
// true, meaning the process ends with status 0. False for every other command line.
bool checkUsage(Platform& platform, const std::vector<std::string>& words);

// The text of help page `index` (0 to kHelpPageCount - 1) for a host whose commands take
// `syntax`, without the trailing line break; empty for any other index.
std::string helpPage(int index, CommandSyntax syntax);

// Pages through the help: clear, page, line break, and a prompt after every page but the last.
void showHelp(Platform& platform);

}  // namespace vtq

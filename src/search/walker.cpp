#include "search/walker.h"

#include <cstdint>
#include <optional>

#include "console/prompt.h"
#include "search/match_command.h"

namespace vtq {
namespace {

constexpr std::size_t kNameColumns = 13;

// Length of the character at text[at]: a whole valid UTF-8 sequence, else one byte.
std::size_t characterLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  }
  if (length == 1 || at + length > text.size()) {
    return 1;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
      return 1;
    }
  }
  return length;
}

// Names reach the terminal only with their control characters masked.
std::string shownText(const Platform& platform, std::string_view text) {
  return platform.outputIsTerminal() ? maskControlCharacters(text) : std::string(text);
}

void stopAtUnenterable(RunState& state, Platform& platform, const std::string& path) {
  platform.write(cannotSwitchMessage(shownText(platform, path)));
  state.stopRequested = true;
  state.entryFailed = true;
}

// Writes one listing line and pauses after every page when a person is reading it. False when
// the person declined to continue.
bool listMatch(RunState& state, Platform& platform, std::string_view name,
               std::string_view shownDirectory) {
  platform.write(platform.outputIsTerminal()
                     ? listingLine(maskControlCharacters(name), shownDirectory)
                     : listingLine(name, shownDirectory));
  ++state.linesSincePrompt;
  if (state.linesSincePrompt < kLinesPerPage || !platform.outputIsTerminal()) {
    return true;
  }
  state.linesSincePrompt = 0;
  return askYesNo(platform, "Continue");
}

// Counts, lists and acts on the files of the current directory that match the spec. False when
// the search was stopped at a pause.
bool handleFiles(RunState& state, Platform& platform) {
  // Only a listed match shows the directory, so the host is asked for it at the first one.
  std::optional<std::string> shownDirectory;
  const bool runsCommand = state.commandMode && !state.byteCountOnly;
  FindRecord record;
  for (bool found = platform.findFirst(state.currentSpec, 0, record); found;
       found = platform.findNext(record)) {
    ++state.matchCount;
    state.byteTotal += record.entry.size;
    if (state.listingEnabled) {
      if (!shownDirectory) {
        shownDirectory = shownText(platform, platform.currentDirectory().value_or(""));
      }
      if (!listMatch(state, platform, record.entry.name, *shownDirectory)) {
        state.stopRequested = true;
        return false;
      }
    }
    if (runsCommand) {
      runMatchCommand(state, platform, record.entry.name);
    }
  }
  return true;
}

// Only plain directories are entered: any further attribute bit (read-only, hidden, system,
// archive) keeps the walk out. A host name beginning with "\" would read as an absolute path
// and could lead the walk back up its own tree, so such a directory is passed by.
bool isEnterable(const FoundEntry& entry) {
  return entry.attribute == kDirectory && entry.name != "." && entry.name != ".." &&
         !entry.name.empty() && entry.name.front() != '\\';
}

void walkSubdirectories(RunState& state, Platform& platform) {
  FindRecord record;  // one per level: it must survive the walks of the levels below
  for (bool found = platform.findFirst("*.*", kDirectory, record); found;
       found = platform.findNext(record)) {
    if (isEnterable(record.entry)) {
      walkDirectory(state, platform, record.entry.name);
    }
  }
}

}  // namespace

std::string cannotSwitchMessage(std::string_view path) {
  return "\a\n!! Cannot Switch to: [" + std::string(path) + "]!!\n";
}

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at += characterLength(text, at)) {
    ++count;
  }
  return count;
}

std::string listingLine(std::string_view name, std::string_view directory) {
  std::string line(name);
  const std::size_t width = characterCount(name);
  if (width < kNameColumns) {
    line.append(kNameColumns - width, ' ');
  }
  line += " | ";
  line += directory;
  line += '\n';
  return line;
}

void walkDirectory(RunState& state, Platform& platform, const std::string& path) {
  // Once stopped, every remaining call only steps back up, so the levels above wind down.
  if (state.stopRequested) {
    platform.changeDirectory("..");
    return;
  }
  if (!platform.changeDirectory(path)) {
    stopAtUnenterable(state, platform, path);
    return;
  }
  if (!handleFiles(state, platform)) {
    return;  // declined at a pause: no step back, as the search ends here
  }
  walkSubdirectories(state, platform);
  platform.changeDirectory("..");
}

}  // namespace vtq

#include "search/walker.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "console/prompt.h"
#include "platform/wildcard.h"
#include "search/match_command.h"

namespace vtq {
namespace {

constexpr std::size_t kNameColumns = 13;

// Names reach the terminal only with their control characters masked.
std::string shownText(const Platform& platform, std::string_view text) {
  return platform.outputIsTerminal() ? maskControlCharacters(text) : std::string(text);
}

// Nothing is read after a stop, so the host's readers are let go at once.
void stopSearch(RunState& state, Platform& platform) {
  state.stopRequested = true;
  platform.endWalk();
}

[[gnu::noinline]] void stopAtUnenterable(RunState& state, Platform& platform,
                                         const std::string& path) {
  stopSearch(state, platform);
  state.entryFailed = true;
  platform.write(cannotSwitchMessage(shownText(platform, path)));
}

// A match of a later spec, kept until the walk for the first spec is over.
struct KeptMatch {
  std::string name;
  std::uint64_t size = 0;
  std::size_t directory = 0;  // index into LaterSpecs::directories
};

struct KeptSpec {
  std::string spec;
  std::vector<KeptMatch> matches;  // only when matches are listed
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
};

// The specs after the first during a walk that reads the tree once for all of them.
struct LaterSpecs {
  std::vector<KeptSpec> specs;
  std::vector<std::string> directories;  // the shown directory text of every kept match
  bool keepNames = false;                // matches are listed, so their names are needed
};

void walkTree(RunState& state, Platform& platform, const std::string& path, LaterSpecs* later);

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
// the search was stopped at a pause. (Kept out of line, as the other helpers of the walk, so that
// each level of a deep walk takes little stack.)
[[gnu::noinline]] bool handleFiles(RunState& state, Platform& platform) {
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
        stopSearch(state, platform);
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

// The later specs' file passes of the current directory: counted and kept, not yet shown.
[[gnu::noinline]] void keepLaterMatches(Platform& platform, LaterSpecs& later) {
  std::optional<std::size_t> directory;
  for (KeptSpec& kept : later.specs) {
    FindRecord record;
    for (bool found = platform.findFirst(kept.spec, 0, record); found;
         found = platform.findNext(record)) {
      ++kept.count;
      kept.bytes += record.entry.size;
      if (!later.keepNames) {
        continue;
      }
      if (!directory) {
        later.directories.push_back(shownText(platform, platform.currentDirectory().value_or("")));
        directory = later.directories.size() - 1;
      }
      kept.matches.push_back({std::move(record.entry.name), record.entry.size, *directory});
    }
  }
}

// Counts and lists the kept matches spec by spec, with the pauses their own walks would make.
void handleLaterMatches(RunState& state, Platform& platform, LaterSpecs& later) {
  for (KeptSpec& kept : later.specs) {
    state.currentSpec = kept.spec;
    if (!later.keepNames) {
      state.matchCount += kept.count;
      state.byteTotal += kept.bytes;
      continue;
    }
    for (const KeptMatch& match : kept.matches) {
      ++state.matchCount;
      state.byteTotal += match.size;
      if (!listMatch(state, platform, match.name, later.directories[match.directory])) {
        stopSearch(state, platform);
        return;
      }
    }
    std::vector<KeptMatch>().swap(kept.matches);
  }
}

void walkSubdirectories(RunState& state, Platform& platform, LaterSpecs* later) {
  FindRecord record;  // one per level: it must survive the walks of the levels below
  for (bool found = platform.findFirst("*.*", kDirectory, record); found;
       found = platform.findNext(record)) {
    if (isEnterable(record.entry)) {
      walkTree(state, platform, record.entry.name, later);
    }
  }
}

void walkTree(RunState& state, Platform& platform, const std::string& path, LaterSpecs* later) {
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
  if (later != nullptr) {
    keepLaterMatches(platform, *later);
  }
  walkSubdirectories(state, platform, later);
  platform.changeDirectory("..");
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
  walkTree(state, platform, path, nullptr);
}

void searchTree(RunState& state, Platform& platform, const std::string& start) {
  const bool runsCommands = state.commandMode && !state.byteCountOnly;
  if (runsCommands || state.specList.at(1) == nullptr || state.stopRequested) {
    for (std::size_t j = 0; const std::string* spec = state.specList.at(j); ++j) {
      state.currentSpec = *spec;
      walkDirectory(state, platform, start);
    }
    return;
  }
  LaterSpecs later;
  later.keepNames = state.listingEnabled;
  for (std::size_t j = 1; const std::string* spec = state.specList.at(j); ++j) {
    later.specs.push_back({*spec, {}, 0, 0});
  }
  state.currentSpec = *state.specList.at(0);
  walkTree(state, platform, start, &later);
  if (state.stopRequested) {
    // The later specs' walks would never have started: what was kept for them is dropped, and
    // they only wind down as theirs would.
    for (const KeptSpec& kept : later.specs) {
      state.currentSpec = kept.spec;
      walkDirectory(state, platform, start);
    }
    return;
  }
  handleLaterMatches(state, platform, later);
}

}  // namespace vtq

#include "search/walker.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "console/prompt.h"
#include "dos/ascii.h"
#include "dos/display_width.h"
#include "dos/wildcard.h"
#include "search/match_command.h"
#include "search/progress.h"
#include "search/shown_text.h"

namespace vtq {
namespace {

constexpr std::size_t kNameColumns = 13;

// Names reach the terminal only with their control characters masked.
std::string shownText(const Platform& platform, std::string_view text) {
  return platform.outputIsTerminal() ? maskControlCharacters(text) : std::string(text);
}

// Nothing is read after a stop, so the host's readers are let go at once.
void stopSearch(SearchProgress& search, Platform& platform) {
  search.stopRequested = true;
  platform.endWalk();
}

// A start directory is named as the query holds it (upper-cased), as it is echoed in the plan;
// a subdirectory by its bare name as stored.
std::string nameOfUnenterable(const std::string& path) {
  if (path.empty() || path.front() != '\\') {
    return path;
  }
  std::string upper(path);
  for (char& c : upper) {
    c = upperAscii(c);
  }
  return upper;
}

void stopAtUnenterable(SearchProgress& search, Platform& platform, const std::string& path) {
  stopSearch(search, platform);
  search.entryFailed = true;
  platform.write(cannotSwitchMessage(shownText(platform, nameOfUnenterable(path))));
  if (const std::optional<EntryFailure> failure = platform.lastEntryFailure()) {
    platform.writeError(entryFailureLine(*failure));
  }
}

// A subdirectory listed a moment ago that could not be entered. One that another process removed,
// turned into a file or a link, or moved meanwhile is passed by with its reason on standard
// error, and the search goes on: the tree changed, not the machine, and the rest of it still
// stands. One the user may not enter is passed by in silence, as one the listing left out. Any
// other failure (no descriptors or memory left, an I/O error) stops the search. True when the
// walk goes on.
bool passUnenterable(SearchProgress& search, Platform& platform, const std::string& name) {
  const std::optional<EntryFailure> failure = platform.lastEntryFailure();
  const EntryFailureKind kind = failure ? failure->kind : EntryFailureKind::kFault;
  if (kind == EntryFailureKind::kDenied) {
    return true;
  }
  if (kind == EntryFailureKind::kTreeChanged) {
    platform.writeError(entryFailureLine(*failure));
    search.entryFailed = true;
    return true;
  }
  stopAtUnenterable(search, platform, name);
  return false;
}

// The directory the walk came down from cannot be found again where it was: nothing more of this
// walk can be made relative to it, so the walk ends here, naming it. The other walks go on.
void endAtLostAncestor(SearchProgress& search, Platform& platform, const std::string& name) {
  search.entryFailed = true;
  platform.write(cannotSwitchMessage(shownText(platform, nameOfUnenterable(name))));
  if (const std::optional<EntryFailure> failure = platform.lastEntryFailure()) {
    platform.writeError(entryFailureLine(*failure));
  }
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

// Writes one listing line and pauses after every page when a person is reading it. False when
// the person declined to continue or the output is lost.
bool listMatch(SearchProgress& search, Platform& platform, std::string_view name,
               std::string_view shownDirectory) {
  // One line's storage for the whole run: a listing writes a line per match.
  thread_local std::string line;
  line.clear();
  if (platform.outputIsTerminal()) {
    appendListingLine(line, maskControlCharacters(name), shownDirectory, NameMeasure::kColumns);
  } else {
    appendListingLine(line, name, shownDirectory);
  }
  platform.write(line);
  ++search.linesSincePrompt;
  if (platform.writeFailure()) {
    return false;  // the output is lost: the search stops as at a refused pause
  }
  if (search.linesSincePrompt < kLinesPerPage || !platform.outputIsTerminal()) {
    return true;
  }
  search.linesSincePrompt = 0;
  return askYesNo(platform, "Continue");
}

// How the walk of one spec acts on its matches.
enum class MatchAction { kNone, kCommandPerMatch, kCommandPerDirectory };

MatchAction matchActionOf(const Query& query, const Platform& platform) {
  if (query.action != Action::kRunCommand) {
    return MatchAction::kNone;
  }
  const TemplateUse use = checkCommandTemplate(query.commandText, platform.commandSyntax()).use;
  return use == TemplateUse::kBatch ? MatchAction::kCommandPerDirectory
                                    : MatchAction::kCommandPerMatch;
}

// Counts, lists and acts on the files of the current directory that match the spec. False when
// the search was stopped at a pause or the output is lost.
bool handleFiles(const Query& query, SearchProgress& search, Platform& platform,
                 MatchAction action) {
  // Only a listed match shows the directory, so the host is asked for it at the first one.
  std::optional<std::string> shownDirectory;
  const bool runsCommand = action == MatchAction::kCommandPerMatch;
  std::vector<std::string> batch;  // the matches one command per directory gets, in find order
  FindRecord record;
  for (bool found = platform.findFirst(search.currentSpec, 0, record); found;
       found = platform.findNext(record)) {
    ++search.matchCount;
    search.byteTotal += record.entry.size;
    if (action == MatchAction::kCommandPerDirectory) {
      batch.push_back(std::move(record.entry.name));
      continue;
    }
    if (query.action == Action::kList) {
      if (!shownDirectory) {
        shownDirectory = shownText(platform, platform.currentDirectory().value_or(""));
      }
      if (!listMatch(search, platform, record.entry.name, *shownDirectory)) {
        stopSearch(search, platform);
        return false;
      }
    }
    if (runsCommand) {
      runMatchCommand(query, search, platform, record.entry.name);
      if (platform.writeFailure()) {
        stopSearch(search, platform);  // nothing more is run once the output is lost
        return false;
      }
    }
  }
  if (!batch.empty()) {
    // Every match of the directory is known and none of its subdirectories is entered yet.
    runBatchCommands(query, search, platform, batch);
    if (platform.writeFailure()) {
      stopSearch(search, platform);
      return false;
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
void keepLaterMatches(Platform& platform, LaterSpecs& later) {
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
void handleLaterMatches(SearchProgress& search, Platform& platform, LaterSpecs& later) {
  for (KeptSpec& kept : later.specs) {
    search.currentSpec = kept.spec;
    if (!later.keepNames) {
      search.matchCount += kept.count;
      search.byteTotal += kept.bytes;
      continue;
    }
    for (const KeptMatch& match : kept.matches) {
      ++search.matchCount;
      search.byteTotal += match.size;
      if (!listMatch(search, platform, match.name, later.directories[match.directory])) {
        stopSearch(search, platform);
        return;
      }
    }
    std::vector<KeptMatch>().swap(kept.matches);
  }
}

// One directory of the walk whose subdirectories are being visited: its search for them, with
// the entry found last. The levels of a walk are kept on the heap, so that its depth is bounded
// by memory only, never by the stack.
struct OpenLevel {
  std::string name;  // as the walk entered it: the start path, or a subdirectory's name
  FindRecord subdirectories;
  bool found = false;  // subdirectories.entry holds an entry not yet visited
};

// The running count after a directory, when its line is due: the later specs' matches kept so far
// count too, as the summary will count them.
void noteDirectory(const SearchProgress& search, CountProgress& progress, const LaterSpecs* later) {
  if (!progress.directoryEntered()) {
    return;
  }
  std::uint64_t matches = search.matchCount;
  std::uint64_t bytes = search.byteTotal;
  if (later != nullptr) {
    for (const KeptSpec& kept : later->specs) {
      matches += kept.count;
      bytes += kept.bytes;
    }
  }
  progress.show(matches, bytes);
}

// Enters the directory `path` of the walk and handles its files. True when it was entered and its
// subdirectories are now to be visited (its level is then on `levels`); false when the walk goes
// no further down here: stopped before, unenterable, or stopped at a pause among its files.
bool enterLevel(const Query& query, SearchProgress& search, Platform& platform,
                const std::string& path, LaterSpecs* later, MatchAction action,
                CountProgress* progress, std::vector<OpenLevel>& levels) {
  // Once stopped, every remaining directory only steps back up, so the levels above wind down.
  if (search.stopRequested) {
    platform.changeDirectory("..");
    return false;
  }
  if (!platform.changeDirectory(path)) {
    if (progress != nullptr) {
      progress->wipe();  // a message starts on the line below "Suppressing", as without it
    }
    if (levels.empty()) {
      stopAtUnenterable(search, platform, path);  // the start directory: nothing to search
    } else {
      passUnenterable(search, platform, path);
    }
    return false;
  }
  if (!handleFiles(query, search, platform, action)) {
    return false;  // declined at a pause: no step back, as the search ends here
  }
  if (later != nullptr) {
    keepLaterMatches(platform, *later);
  }
  if (progress != nullptr) {
    noteDirectory(search, *progress, later);
  }
  OpenLevel& level = levels.emplace_back();
  level.name = path;
  level.found = platform.findFirst("*.*", kDirectory, level.subdirectories);
  return true;
}

// Steps back out of the directory on top of `levels`. False when the directory above cannot be
// found again where it was: the walk has then ended there, and `levels` is empty.
bool leaveLevel(SearchProgress& search, Platform& platform, std::vector<OpenLevel>& levels,
                CountProgress* progress) {
  levels.pop_back();
  const bool stepped = platform.changeDirectory("..");
  if (stepped || levels.empty() || search.stopRequested) {
    return true;  // at the top the walk is over anyway, and a stopped walk only winds down
  }
  if (progress != nullptr) {
    progress->wipe();
  }
  endAtLostAncestor(search, platform, levels.back().name);
  levels.clear();
  return false;
}

// Depth first, files of a directory before its subdirectories, each subdirectory in find order;
// every directory entered is stepped back out of with "..".
void walkTree(const Query& query, SearchProgress& search, Platform& platform,
              const std::string& path, LaterSpecs* later, CountProgress* progress) {
  std::vector<OpenLevel> levels;
  const MatchAction action = matchActionOf(query, platform);
  enterLevel(query, search, platform, path, later, action, progress, levels);
  while (!levels.empty()) {
    OpenLevel& level = levels.back();
    if (!level.found) {
      if (leaveLevel(search, platform, levels, progress) && !levels.empty()) {
        levels.back().found = platform.findNext(levels.back().subdirectories);
      }
      continue;
    }
    if (!isEnterable(level.subdirectories.entry)) {
      level.found = platform.findNext(level.subdirectories);
      continue;
    }
    const std::string name = std::move(level.subdirectories.entry.name);
    if (!enterLevel(query, search, platform, name, later, action, progress, levels)) {
      levels.back().found = platform.findNext(levels.back().subdirectories);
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

void appendListingLine(std::string& line, std::string_view name, std::string_view directory,
                       NameMeasure measure) {
  line += name;
  const std::size_t width =
      measure == NameMeasure::kColumns ? displayWidth(name) : characterCount(name);
  if (width < kNameColumns) {
    line.append(kNameColumns - width, ' ');
  }
  line += " | ";
  line += directory;
  line += '\n';
}

std::string listingLine(std::string_view name, std::string_view directory, NameMeasure measure) {
  std::string line;
  appendListingLine(line, name, directory, measure);
  return line;
}

void walkDirectory(const Query& query, SearchProgress& search, Platform& platform,
                   const std::string& path) {
  walkTree(query, search, platform, path, nullptr, nullptr);
}

void searchTree(const Query& query, SearchProgress& search, Platform& platform,
                const std::string& start, CountProgress* progress) {
  const bool runsCommands = query.action == Action::kRunCommand;
  if (runsCommands || query.specList.at(1) == nullptr || search.stopRequested) {
    for (const std::string& spec : query.specList) {
      search.currentSpec = spec;
      walkTree(query, search, platform, start, nullptr, progress);
    }
    return;
  }
  LaterSpecs later;
  later.keepNames = query.action == Action::kList;
  auto spec = query.specList.begin();
  search.currentSpec = *spec;
  for (++spec; spec != query.specList.end(); ++spec) {
    later.specs.push_back({*spec, {}, 0, 0});
  }
  walkTree(query, search, platform, start, &later, progress);
  if (search.stopRequested) {
    // The later specs' walks would never have started: what was kept for them is dropped, and
    // they only wind down as theirs would.
    for (const KeptSpec& kept : later.specs) {
      search.currentSpec = kept.spec;
      walkDirectory(query, search, platform, start);
    }
    return;
  }
  handleLaterMatches(search, platform, later);
}

}  // namespace vtq

#include "app/run.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "console/help.h"
#include "console/hints.h"
#include "console/plan.h"
#include "console/prompt.h"
#include "console/query_error_text.h"
#include "console/search_lines.h"
#include "console/shown_text.h"
#include "containers/out_of_memory.h"
#include "dos/ascii.h"
#include "dos/typed_name.h"
#include "query/query_parser.h"
#include "search/progress.h"
#include "search/start_directory.h"
#include "search/walker.h"

namespace vtq {
namespace {

Platform* gFailurePlatform = nullptr;

// Out of memory: the message goes through the host's writer, after what is buffered.
void writeThroughPlatform(std::string_view message) {
  if (gFailurePlatform != nullptr) {
    gFailurePlatform->write(message);
    gFailurePlatform->flush();
  }
}

void exitThroughPlatform(std::string_view message) {
  writeThroughPlatform(message);
  std::exit(kExitFailure);
}

bool isArgumentBlank(char c) {
  return c == ' ' || c == '\t';
}

// A drive that cannot be selected is reported like a directory that cannot be entered, so that
// the walks never search whichever drive happens to be current, and the search goes on with the
// next root. A letter of a range that names no drive at all is passed over in silence: ranges
// ("a-z") name every letter, and most name nothing.
// The drive and its start directory are named as the query holds them (upper-cased), as the plan
// echoes them and as the walk names a start directory it cannot enter.
void reportUnselectableDrive(SearchProgress& search, Platform& platform, const SearchRoot& root,
                             const EntryFailure& failure) {
  if (root.fromRange && failure.kind == EntryFailureKind::kNoDrive) {
    return;
  }
  const std::string named = upperCasedAsQuery(std::string(1, root.drive) + ":" + root.directory);
  platform.write(
      cannotSwitchMessage(platform.outputIsTerminal() ? maskControlCharacters(named) : named));
  platform.writeError(entryFailureLine(failure));
  search.entryFailed = true;
}

// Output that could not be written makes the run a failure, whatever else it achieved, except
// that a failed restore keeps its own status. Flushes first, so that a failure at exit counts.
int withOutputChecked(Platform& platform, int status) {
  platform.flush();
  const std::optional<std::string> failure = platform.writeFailure();
  if (!failure) {
    return status;
  }
  platform.writeError(writeFailureLine(*failure));
  return status == kExitRestoreFailed ? status : kExitFailure;
}

}  // namespace

RunState& processRunState() {
  static RunState state;
  return state;
}

std::vector<std::string> splitArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> words;
  for (const std::string& argument : arguments) {
    std::size_t at = 0;
    while (at < argument.size()) {
      while (at < argument.size() && isArgumentBlank(argument[at])) {
        ++at;
      }
      const std::size_t start = at;
      while (at < argument.size() && !isArgumentBlank(argument[at])) {
        ++at;
      }
      if (at > start) {
        words.push_back(argument.substr(start, at - start));
      }
    }
  }
  return words;
}

QueryReader joinArguments(const std::vector<std::string>& words) {
  QueryReader reader;
  bool bracketSeen = false;
  for (const std::string& word : words) {
    if (!bracketSeen && !word.empty() && word.front() == '[') {
      bracketSeen = true;
    }
    if (bracketSeen) {
      reader.queryText.push_back(' ');
      reader.typedText.push_back(' ');
    }
    for (char c : word) {
      reader.queryText.push_back(upperAscii(c));
    }
    reader.typedText += word;
  }
  return reader;  // the parse starts at the first character
}

bool saveStartLocation(RunState& state, Platform& platform) {
  std::optional<HostLocation> location = platform.startLocation();
  if (!location || location->drive < 0 || location->drive >= 26) {
    return false;
  }
  // The directory keeps its stored case, so that it names this directory and not a sibling whose
  // name differs from it only in case; the restore goes back by the names themselves.
  state.startLocation.drive = static_cast<char>('A' + location->drive);
  state.startLocation.directory.clear();
  for (const std::string& name : location->names) {
    state.startLocation.directory += "\\" + name;
  }
  if (state.startLocation.directory.empty()) {
    state.startLocation.directory = "\\";
  }
  state.startPlace = std::move(*location);
  // Held at once: "." is this directory, whatever is renamed or swapped in its place later.
  state.currentDirectory = platform.openCurrentDirectory();
  return true;
}

int runQuery(RunState& state, Platform& platform) {
  const QueryError error =
      parseQuery(state.reader, state.query, state.startLocation, platform.commandSyntax());
  if (error != QueryError::kNone) {
    platform.write(queryErrorText(error));
    return kExitFailure;
  }
  if (state.query.action == Action::kRunCommand) {
    if (const std::optional<std::string> entry = platform.unsafeSearchPathEntry()) {
      platform.write("\n");  // the banner's line ends; nothing else is shown
      platform.writeError(unsafeSearchPathLine(*entry));
      return kExitFailure;
    }
  }
  writeQueryHints(state.reader, state.query, platform);
  resolveRoots(state, platform);
  showRoots(state.query, platform);
  showSpecs(state.query, platform);
  showCommand(state.query, platform);
  platform.write("\n");
  if (!askAfterBlankLine(platform, "Proceed with scan") || platform.writeFailure()) {
    return kExitSuccess;  // with the output lost, main reports it and fails
  }
  platform.write(searchStartText(state.query.action));
  const int restored = searchAll(state, platform);
  if (restored != 0) {
    return kExitRestoreFailed;
  }
  return state.progress.entryFailed || state.progress.commandFailed ? kExitFailure : kExitSuccess;
}

void resolveRoots(RunState& state, Platform& platform) {
  state.roots.clear();
  for (const SearchRoot& root : state.query.rootList) {
    state.roots.push_back(resolveRoot(platform, root, state.currentDirectory));
  }
}

int searchAll(RunState& state, Platform& platform) {
  const double startTime = platform.secondsNow();
  // A listing and commands show their own progress, and a pipe or a file gets none.
  std::optional<CountProgress> countProgress;
  if (state.query.action == Action::kCountBytes && platform.outputIsTerminal()) {
    countProgress.emplace(platform, startTime);
  }
  CountProgress* const progress = countProgress ? &*countProgress : nullptr;
  for (const ResolvedRoot& resolved : state.roots) {
    if (state.progress.stopRequested) {
      break;
    }
    if (resolved.driveFailure) {
      if (progress != nullptr) {
        progress->wipe();
      }
      reportUnselectableDrive(state.progress, platform, *resolved.root, *resolved.driveFailure);
    } else {
      searchTree(state.query, state.progress, platform, resolved.start, progress);
    }
  }
  if (progress != nullptr) {
    progress->wipe();  // the summary's line feed then leaves the screen as a count without it
  }
  const double seconds = platform.secondsNow() - startTime;
  showSummary(state.progress.matchCount, state.progress.byteTotal, platform, seconds);
  const std::optional<EntryFailure> failure = platform.restoreStartDirectory();
  if (!failure) {
    return 0;
  }
  platform.writeError(restoreFailureLine(*failure));
  return -1;
}

int main(RunState& state, Platform& platform, const std::vector<std::string>& arguments) {
  gFailurePlatform = &platform;
  setListFailureHandler(exitThroughPlatform);
  const OutOfMemoryExit outOfMemory(writeThroughPlatform, kExitFailure);
  const std::vector<std::string> words = splitArguments(arguments);
  if (isVersionForm(words)) {
    // Only the version line, with no banner, so that scripts can read it as they read others'.
    platform.write(versionLine());
    return withOutputChecked(platform, kExitSuccess);
  }
  showBanner(platform);
  if (checkUsage(platform, words)) {
    return withOutputChecked(platform, kExitSuccess);
  }
  state.reader = joinArguments(words);
  if (!saveStartLocation(state, platform)) {
    platform.write(kNoStartDriveText);
    return withOutputChecked(platform, kExitFailure);
  }
  return withOutputChecked(platform, runQuery(state, platform));
}

}  // namespace vtq

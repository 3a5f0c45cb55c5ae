#include "search/walker.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "console/prompt.h"
#include "console/shown_text.h"
#include "dos/ascii.h"
#include "dos/wildcard.h"
#include "search/match_command.h"
#include "search/progress.h"
#include "search/start_directory.h"

namespace vtq {
namespace {

// Names reach the terminal only with their control characters masked.
std::string shownText(const Platform& platform, std::string_view text) {
  return platform.outputIsTerminal() ? maskControlCharacters(text) : std::string(text);
}

// Nothing is listed after a stop, so the host's readers are let go at once.
void stopSearch(SearchProgress& search, Platform& platform) {
  search.stopRequested = true;
  platform.endWalk();
}

// A start directory is named as the query holds it (upper-cased), as it is echoed in the plan;
// a subdirectory by its bare name as stored.
std::string nameOfUnenterable(std::string_view path) {
  if (path.empty() || path.front() != '\\') {
    return std::string(path);
  }
  std::string upper(path);
  for (char& c : upper) {
    c = upperAscii(c);
  }
  return upper;
}

void reportUnenterable(Platform& platform, std::string_view name,
                       const std::optional<EntryFailure>& failure) {
  platform.write(cannotSwitchMessage(shownText(platform, nameOfUnenterable(name))));
  if (failure) {
    platform.writeError(entryFailureLine(*failure));
  }
}

void stopAtUnenterable(SearchProgress& search, Platform& platform, std::string_view name,
                       const std::optional<EntryFailure>& failure) {
  stopSearch(search, platform);
  search.entryFailed = true;
  reportUnenterable(platform, name, failure);
}

// A subdirectory listed a moment ago that could not be entered or listed. One that another
// process removed, turned into a file or a link, or moved meanwhile is passed by with its reason
// on standard error, and the search goes on: the tree changed, not the machine, and the rest of
// it still stands. One the user may not enter is passed by in silence, as one the listing left
// out. Any other failure (no descriptors or memory left, an I/O error) stops the search.
void passUnenterable(SearchProgress& search, Platform& platform, std::string_view name,
                     const std::optional<EntryFailure>& failure) {
  const EntryFailureKind kind = failure ? failure->kind : EntryFailureKind::kFault;
  if (kind == EntryFailureKind::kDenied) {
    return;
  }
  if (kind == EntryFailureKind::kTreeChanged) {
    platform.writeError(entryFailureLine(*failure));
    search.entryFailed = true;
    return;
  }
  stopAtUnenterable(search, platform, name, failure);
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
  return askYesNo(platform, kPageQuestion);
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

// The files of one directory's listing that the spec at `spec` (an index into the walk's
// patterns) finds, in find order.
std::vector<std::uint32_t> filesFound(const DirectoryListing& listing,
                                      const std::vector<WildcardPattern>& patterns,
                                      std::size_t spec) {
  return searchListing(listing.entries, &patterns[spec], 0);
}

void showProgress(const SearchProgress& search, CountProgress& progress, const LaterSpecs* later);

// Counts, lists and acts on the files of the directory `directory` (shown as `path`) that match
// the walk's first spec, `pattern`, among `entries`, with the running count redrawn when due.
// False when the search was stopped at a pause or the output is lost.
bool handleFiles(const Query& query, SearchProgress& search, Platform& platform, MatchAction action,
                 const HostDirectory& directory, const std::string& path,
                 const FoundEntries& entries, const WildcardPattern& pattern,
                 CountProgress* progress, const LaterSpecs* later) {
  // Only a listed match shows the directory, so its text is made at the first one.
  std::optional<std::string> shownDirectory;
  const bool runsCommand = action == MatchAction::kCommandPerMatch;
  std::vector<std::uint32_t> batch;  // the matches one command per directory gets, in find order
  // One match at a time, straight over the listing: a directory of millions needs no index of
  // its matches unless a command takes them all.
  const bool visited = forEachFound(entries, &pattern, 0, [&](std::uint32_t index) {
    const EntryView file = entries[index];
    ++search.matchCount;
    search.byteTotal += file.size;
    if (progress != nullptr && progress->fileCounted()) {
      showProgress(search, *progress, later);
    }
    if (action == MatchAction::kCommandPerDirectory) {
      batch.push_back(index);
      return true;  // run on all of them below
    }
    if (query.action == Action::kList) {
      if (!shownDirectory) {
        shownDirectory = shownText(platform, path);
      }
      if (!listMatch(search, platform, file.name, *shownDirectory)) {
        stopSearch(search, platform);
        return false;
      }
    }
    if (runsCommand) {
      runMatchCommand(query, search, platform, directory, file.name);
      if (platform.writeFailure()) {
        stopSearch(search, platform);  // nothing more is run once the output is lost
        return false;
      }
    }
    return true;
  });
  if (!visited) {
    return false;
  }
  if (!batch.empty()) {
    // Every match of the directory is known and none of its subdirectories is entered yet.
    runBatchCommands(query, search, platform, directory, entries, batch);
    if (platform.writeFailure()) {
      stopSearch(search, platform);
      return false;
    }
  }
  return true;
}

// The later specs' matches in one directory's listing: counted and kept, not yet shown.
void keepLaterMatches(const Platform& platform, const DirectoryListing& listing,
                      const std::vector<WildcardPattern>& patterns, const std::string& path,
                      LaterSpecs& later) {
  std::optional<std::size_t> directory;
  for (std::size_t spec = 0; spec < later.specs.size(); ++spec) {
    KeptSpec& kept = later.specs[spec];
    for (std::uint32_t index : filesFound(listing, patterns, spec + 1)) {
      const EntryView file = listing.entries[index];
      ++kept.count;
      kept.bytes += file.size;
      if (!later.keepNames) {
        continue;
      }
      if (!directory) {
        later.directories.push_back(shownText(platform, path));
        directory = later.directories.size() - 1;
      }
      kept.matches.push_back({std::string(file.name), file.size, *directory});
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

// A subdirectory still to visit, as its parent's listing showed it.
struct Subdirectory {
  std::string name;
  DirectoryIdentity identity;
};

// One directory on the walk's path: what it is, whether its handle is held, and which of its
// subdirectories are still to visit. The levels are kept on the heap, so that the depth of a
// walk is bounded by memory only, never by the stack.
struct OpenLevel {
  DirectoryHandle handle;  // null once let go to keep the walk within its budget
  DirectoryIdentity identity;
  std::string name;                          // as stored; the start directory's is empty
  std::size_t pathLength = 0;                // of the walk's shown path down to this level
  std::vector<Subdirectory> subdirectories;  // in find order
  std::size_t next = 0;                      // the first not yet visited
};

// How many handles of the levels on its path a walk keeps: the nearest `near` levels, every
// `near`th of the nearest `near` squared, and so on, and the start directory always. With the
// default of 16 a walk of any depth holds a few dozen, and climbing back re-opens at most 15
// levels at a time. When the process may open no more, the walk keeps fewer (8, 4, 2) and at the
// last only the start directory and the level it stands in, re-opening the rest as it climbs.
class HandleBudget {
 public:
  // Whether the level at depth `level` keeps its handle while the walk is at depth `top`.
  bool keeps(std::size_t level, std::size_t top) const {
    if (level == 0 || level == top) {
      return true;
    }
    if (near_ < 2) {
      return false;
    }
    for (std::size_t stride = 1; level % stride == 0; stride *= near_) {
      if (top - level < near_ * stride) {
        return true;
      }
      if (stride > top) {
        break;
      }
    }
    return false;
  }

  // The levels that may have just stopped being kept when the walk went down to `top`: each
  // stride's window has moved on by one. Calls `visit` with each.
  template <typename Visit>
  void forEachJustLeft(std::size_t top, Visit visit) const {
    if (near_ < 2) {
      if (top >= 2) {
        visit(top - 1);
      }
      return;
    }
    for (std::size_t stride = 1; near_ * stride <= top; stride *= near_) {
      visit(top - near_ * stride);
    }
  }

  // Keeps fewer from now on. False when it keeps the fewest already.
  bool shrink() {
    if (near_ < 2) {
      return false;
    }
    near_ = near_ == 2 ? 1 : near_ / 2;
    return true;
  }

 private:
  std::size_t near_ = 16;
};

// The running count after a directory, when its line is due.
void noteDirectory(const SearchProgress& search, CountProgress& progress, const LaterSpecs* later) {
  if (progress.directoryEntered()) {
    showProgress(search, progress, later);
  }
}

// The running count: the later specs' matches kept so far count too, as the summary will count
// them.
void showProgress(const SearchProgress& search, CountProgress& progress, const LaterSpecs* later) {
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

// One walk of one root for the query's action: the levels on its path and how it lists them.
class TreeWalk {
 public:
  TreeWalk(const Query& query, SearchProgress& search, Platform& platform, LaterSpecs* later,
           CountProgress* progress)
      : query_(query),
        search_(search),
        platform_(platform),
        later_(later),
        progress_(progress),
        action_(matchActionOf(query, platform)) {
    patterns_.emplace_back(search.currentSpec);
    if (later != nullptr) {
      for (const KeptSpec& kept : later->specs) {
        patterns_.emplace_back(kept.spec);
      }
    }
  }

  // Walks the tree of the open start directory `start`, shown as `path`.
  void run(const OpenedDirectory& start, const std::string& path, std::string_view typedPath) {
    platform_.beginWalk({start.directory.get(), &patterns_, query_.action == Action::kRunCommand});
    path_ = path;
    if (!visit(start.directory, start.identity, "", typedPath)) {
      levels_.clear();
    }
    while (!levels_.empty() && !search_.stopRequested) {
      OpenLevel& level = levels_.back();
      if (level.next == level.subdirectories.size()) {
        leave();
        continue;
      }
      Subdirectory child = std::move(level.subdirectories[level.next++]);
      if (!heldHandle(levels_.size() - 1)) {
        continue;  // that subtree is lost; the walk goes on from the nearest level it holds
      }
      OpenedDirectory opened = openHeld(levels_.back().handle, child.name, child.identity);
      if (!opened.directory) {
        wipeProgress();
        passUnenterable(search_, platform_, child.name, opened.failure);
        continue;
      }
      visit(std::move(opened.directory), opened.identity, std::move(child.name), {});
    }
    if (!search_.stopRequested) {
      platform_.endWalk();  // a stop has let the host's readers go already
    }
  }

 private:
  void wipeProgress() {
    if (progress_ != nullptr) {
      progress_->wipe();  // a message starts on the line below "Suppressing", as without it
    }
  }

  // Lists the directory just opened, `name` (empty for the start directory, typed as
  // `typedStart`), handles its files and, unless the walk stops there, puts it on the path with
  // its subdirectories to visit. False when it was not put there.
  bool visit(DirectoryHandle handle, DirectoryIdentity identity, std::string name,
             std::string_view typedStart) {
    const std::size_t parentLength = path_.size();
    if (!levels_.empty()) {
      if (path_.back() != '\\') {
        path_ += '\\';
      }
      path_ += name;
    }
    DirectoryListing listing = platform_.listDirectory(*handle, patterns_);
    while (isOutOfHandles(listing.failure) && holdFewer()) {
      listing = platform_.listDirectory(*handle, patterns_);
    }
    if (listing.failure) {
      wipeProgress();
      if (levels_.empty()) {
        passUnlistedStart(typedStart, listing.failure);
      } else {
        passUnenterable(search_, platform_, name, listing.failure);
      }
      path_.resize(parentLength);
      return false;
    }
    if (!handleFiles(query_, search_, platform_, action_, *handle, path_, listing.entries,
                     patterns_[0], progress_, later_)) {
      return false;  // declined at a pause: the search ends here
    }
    if (later_ != nullptr) {
      keepLaterMatches(platform_, listing, patterns_, path_, *later_);
    }
    if (progress_ != nullptr) {
      noteDirectory(search_, *progress_, later_);
    }
    OpenLevel& level = levels_.emplace_back();
    level.handle = std::move(handle);
    level.identity = identity;
    level.name = std::move(name);
    level.pathLength = path_.size();
    for (std::uint32_t index : searchListing(listing.entries, nullptr, kDirectory)) {
      const EntryView entry = listing.entries[index];
      if (isEnteredByWalk(entry.name, entry.attribute)) {
        level.subdirectories.push_back({std::string(entry.name), entry.identity});
      }
    }
    letGoOfFarHandles();
    return true;
  }

  // The walk has gone one level deeper: the handles the budget no longer keeps are let go.
  void letGoOfFarHandles() {
    const std::size_t top = levels_.size() - 1;
    budget_.forEachJustLeft(top, [this, top](std::size_t level) {
      OpenLevel& far = levels_[level];
      if (far.handle && !budget_.keeps(level, top)) {
        far.handle.reset();
      }
    });
  }

  // The process may open no more: the walk keeps fewer handles from now on and lets go of those
  // it no longer keeps. False when it keeps the fewest already, and the failure stands.
  bool holdFewer() {
    if (!budget_.shrink()) {
      return false;
    }
    const std::size_t top = levels_.size() - 1;
    for (std::size_t level = 0; level < top; ++level) {
      if (levels_[level].handle && !budget_.keeps(level, top)) {
        levels_[level].handle.reset();
      }
    }
    return true;
  }

  // Opens `name` of the open directory `parent` as a found subdirectory of identity `identity`,
  // letting go of held handles and trying again while the process may open no more. `parent` is
  // held here, so that letting go of its level's handle cannot close it.
  OpenedDirectory openHeld(DirectoryHandle parent, std::string_view name,
                           DirectoryIdentity identity) {
    OpenedDirectory opened = platform_.openChild(*parent, name, LinkRule::kNotFollowed, identity);
    while (isOutOfHandles(opened.failure) && holdFewer()) {
      opened = platform_.openChild(*parent, name, LinkRule::kNotFollowed, identity);
    }
    return opened;
  }

  // Steps back out of the directory on top of the path.
  void leave() {
    levels_.pop_back();
    if (!levels_.empty()) {
      path_.resize(levels_.back().pathLength);
    }
  }

  // Makes sure the level at `depth` holds its handle, opening it again from the nearest
  // ancestor that holds one, name by name, each checked to be the directory it was. False when
  // one of them cannot be found again (gone, or another directory in its place): that level and
  // everything below it are passed by with the reason, as a subdirectory that changed is, and the
  // walk goes on with the next subdirectory of the level above it, which it holds. Nothing of the
  // lost part is listed, counted or run, since no handle of the walk's own leads there.
  bool heldHandle(std::size_t depth) {
    std::size_t held = depth;
    while (!levels_[held].handle) {
      --held;
    }
    for (std::size_t at = held + 1; at <= depth; ++at) {
      OpenLevel& level = levels_[at];
      OpenedDirectory opened = openHeld(levels_[at - 1].handle, level.name, level.identity);
      if (!opened.directory) {
        wipeProgress();
        std::optional<EntryFailure> failure = std::move(opened.failure);
        const std::string name = level.name;
        levels_.resize(at);
        path_.resize(levels_.back().pathLength);
        passLost(name, failure);
        return false;
      }
      level.handle = std::move(opened.directory);
      if (at - 1 > held && !budget_.keeps(at - 1, depth)) {
        levels_[at - 1].handle.reset();
      }
    }
    return true;
  }

  // A start directory that opened but cannot be listed: said as one that cannot be entered, and
  // the search goes on with the next root. One the user may not list is passed in silence.
  void passUnlistedStart(std::string_view typedStart, const std::optional<EntryFailure>& failure) {
    if (failure && failure->kind == EntryFailureKind::kDenied) {
      return;
    }
    search_.entryFailed = true;
    reportUnenterable(platform_, typedStart, failure);
  }

  // An ancestor that could not be found again. Unlike a subdirectory the user may not enter, it
  // was searched in part, so even a denial is said; a fault of the machine stops the search as it
  // does anywhere.
  void passLost(std::string_view name, const std::optional<EntryFailure>& failure) {
    if (failure && failure->kind == EntryFailureKind::kFault) {
      stopAtUnenterable(search_, platform_, name, failure);
      return;
    }
    search_.entryFailed = true;
    if (failure) {
      platform_.writeError(entryFailureLine(*failure));
    }
  }

  const Query& query_;
  SearchProgress& search_;
  Platform& platform_;
  LaterSpecs* later_;
  CountProgress* progress_;
  const MatchAction action_;
  std::vector<WildcardPattern> patterns_;  // the walk's spec first, then the later specs
  std::string path_;                       // the shown path of the directory on top
  std::vector<OpenLevel> levels_;
  HandleBudget budget_;
};

// Depth first, files of a directory before its subdirectories, each subdirectory in find order.
void walkTree(const Query& query, SearchProgress& search, Platform& platform,
              const WalkStart& start, LaterSpecs* later, CountProgress* progress) {
  if (search.stopRequested || !start.directory.directory) {
    return;  // once stopped, no walk begins; a start not open was reported once
  }
  TreeWalk walk(query, search, platform, later, progress);
  walk.run(start.directory, start.shownPath, start.typedPath);
}

// A root whose start directory could not be opened: said once, where its walks would begin, and
// the search goes on with the next root.
void reportUnopenedStart(SearchProgress& search, Platform& platform, const WalkStart& start,
                         CountProgress* progress) {
  if (progress != nullptr) {
    progress->wipe();
  }
  search.entryFailed = true;
  reportUnenterable(platform, start.typedPath, start.directory.failure);
}

}  // namespace

void walkDirectory(const Query& query, SearchProgress& search, Platform& platform,
                   const WalkStart& start) {
  if (!start.directory.directory && !search.stopRequested) {
    reportUnopenedStart(search, platform, start, nullptr);
  }
  walkTree(query, search, platform, start, nullptr, nullptr);
}

void searchTree(const Query& query, SearchProgress& search, Platform& platform,
                const WalkStart& start, CountProgress* progress) {
  if (!start.directory.directory) {
    if (!search.stopRequested) {
      reportUnopenedStart(search, platform, start, progress);
    }
    return;
  }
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
  if (!search.stopRequested) {
    handleLaterMatches(search, platform, later);
  }
}

}  // namespace vtq

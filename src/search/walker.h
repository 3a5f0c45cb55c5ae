// The directory walk: counts, lists and acts on every match of the current spec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "query/query.h"
#include "search/search_progress.h"
#include "search/start_directory.h"

namespace vtq {

class CountProgress;

// Listing lines written between two "Continue" pauses (only when output is a terminal).
inline constexpr std::uint32_t kLinesPerPage = 23;

// "\a\n!! Cannot Switch to: [PATH]!!\n": a directory or drive that cannot be entered.
std::string cannotSwitchMessage(std::string_view path);

// Walks the tree at `start` for search.currentSpec, doing the query's action with every match.
// Depth first, files before subdirectories, each directory listed once and entered by the handle
// of its parent; the depth of the tree is bounded by memory only, not by the stack.
void walkDirectory(const Query& query, SearchProgress& search, Platform& platform,
                   const WalkStart& start);

// Searches the tree at `start` for every spec of query.specList in list order: every match of a
// spec under it before any match of the next, exactly as one walkDirectory per spec would. In
// listing and byte-count modes with several specs the tree is read only once: the first spec is
// handled as the walk goes, the matches of the later specs are kept and then handled spec by
// spec. With a command every spec gets a live walk of its own. `progress`, when given, is told of
// every directory entered and shows the running count. A start that could not be opened is
// reported once ("Cannot Switch to"), the search marked failed, and the search goes on.
void searchTree(const Query& query, SearchProgress& search, Platform& platform,
                const WalkStart& start, CountProgress* progress = nullptr);

// Characters in `text`: a whole valid UTF-8 sequence is one, any other byte is one.
std::size_t characterCount(std::string_view text);

// How a listing line measures the name it pads: by characters in a pipe or a file, as it always
// has, and by the columns a terminal gives them on a terminal, where a name of wide characters
// must keep the "|" column in line.
enum class NameMeasure { kCharacters, kColumns };

// "NAME          | DIRECTORY\n": the name padded with blanks to 13 characters or columns (never
// cut).
std::string listingLine(std::string_view name, std::string_view directory,
                        NameMeasure measure = NameMeasure::kCharacters);
// listingLine(name, directory, measure) added to the end of `line`.
void appendListingLine(std::string& line, std::string_view name, std::string_view directory,
                       NameMeasure measure = NameMeasure::kCharacters);

}  // namespace vtq

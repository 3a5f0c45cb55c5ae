// The lines a search writes to standard output for a person: what it says as it starts, its
// listing and its pages, the drive or directory it could not enter, the commands it shows, and
// the running count of a byte count. Pure: search/ decides when, these say what.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "query/query.h"

namespace vtq {

// Listing lines written between two pauses (only when output is a terminal).
inline constexpr std::uint32_t kLinesPerPage = 23;

// The question of the pause after every page.
inline constexpr std::string_view kPageQuestion = "Continue";

// "Gathering files ...", then for a byte count or a command the line that says the listing is
// suppressed and why, each ended by a line break.
std::string searchStartText(Action action);

// "\a\n!! Cannot Switch to: [PATH]!!\n": a directory or drive that cannot be entered.
std::string cannotSwitchMessage(std::string_view path);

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

// "\n[LINE]\n": a command line, as shown (masked on a terminal), before it runs.
std::string commandShownLine(std::string_view shown);

// "!! Cannot run: [LINE]!!\n": after the line shown, when it was not run.
std::string cannotRunMessage(std::string_view shown);

// "12,345 match(es), 678,901,234 bytes, 4,567 directories": the running count's text.
std::string progressText(std::uint64_t matches, std::uint64_t bytes, std::uint64_t directories);

}  // namespace vtq

// The plan echo before the scan and the summary after it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "query/query.h"

namespace vtq {

// "\n\nWill search : " and the roots, or "Current Drive" when there is none.
void showRoots(const Query& query, HostConsole& console);

// "\nLooking for : " and the specs as stored.
void showSpecs(const Query& query, HostConsole& console);

// "\nPerforming  : [COMMAND]" when the query has a command.
void showCommand(const Query& query, HostConsole& console);

// `value` with a "," between every group of three digits: "1,234,567,890".
std::string formatGrouped(std::uint64_t value);

// The two summary lines with the match count, the grouped byte total and the rounded seconds.
void showSummary(std::uint64_t matchCount, std::uint64_t byteTotal, HostConsole& console,
                 double seconds);

}  // namespace vtq

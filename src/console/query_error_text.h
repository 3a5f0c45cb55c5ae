// What the user is told when a query cannot be used, or not be run at all.
#pragma once

#include <string_view>

#include "query/query_parser.h"

namespace vtq {

// The text shown for `error`, written to standard output as it stands (it opens with the line
// breaks that end the banner's row); empty for QueryError::kNone.
std::string_view queryErrorText(QueryError error);

// The text shown when the process stands in a directory that lies on no drive, where no root
// of a query could be read from.
inline constexpr std::string_view kNoStartDriveText =
    "\n\nvtq: the current directory lies on no drive\n";

}  // namespace vtq

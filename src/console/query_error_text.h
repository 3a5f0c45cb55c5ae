// What the user is told when a query cannot be used.
#pragma once

#include <string_view>

#include "query/query_parser.h"

namespace vtq {

// The text shown for `error`, written to standard output as it stands (it opens with the line
// breaks that end the banner's row); empty for QueryError::kNone.
std::string_view queryErrorText(QueryError error);

}  // namespace vtq

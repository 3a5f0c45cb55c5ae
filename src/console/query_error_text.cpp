#include "console/query_error_text.h"

namespace vtq {

std::string_view queryErrorText(QueryError error) {
  switch (error) {
    case QueryError::kNone:
      return "";
    case QueryError::kNoSpecs:
      return "\n\nPlease define file specs to search for!\n"
             "Type vTQ /? (or) vTQ HELP, if you need assistance\n";
    case QueryError::kBadCommand:
      return "\n\nError in Dos Command!\n"
             "Make sure it was surrounded by brackets, ie: [DO THIS #1]\n";
    case QueryError::kBatchNotAWord:
      return "\n\nError in Dos Command!\n"
             "#* must stand alone as a word, outside quotes, ie: [DO THIS #*]\n";
    case QueryError::kBothTokens:
      return "\n\nError in Dos Command!\n"
             "Use #1 (a command per file) or #* (a command per directory), not both\n";
  }
  return "";
}

}  // namespace vtq

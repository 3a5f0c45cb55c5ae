#include "console/query_error_text.h"

#include <gtest/gtest.h>

namespace vtq {
namespace {

TEST(QueryErrorText, EachReasonHasItsExactText) {
  const struct {
    QueryError error;
    std::string_view text;
  } cases[] = {
      {QueryError::kNone, ""},
      {QueryError::kNoSpecs,
       "\n\nPlease define file specs to search for!\n"
       "Type vTQ /? (or) vTQ HELP, if you need assistance\n"},
      {QueryError::kBadCommand,
       "\n\nError in Dos Command!\n"
       "Make sure it was surrounded by brackets, ie: [DO THIS #1]\n"},
      {QueryError::kBatchNotAWord,
       "\n\nError in Dos Command!\n"
       "#* must stand alone as a word, outside quotes, ie: [DO THIS #*]\n"},
      {QueryError::kBothTokens,
       "\n\nError in Dos Command!\n"
       "Use #1 (a command per file) or #* (a command per directory), not both\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(queryErrorText(c.error), c.text) << static_cast<int>(c.error);
  }
}

}  // namespace
}  // namespace vtq

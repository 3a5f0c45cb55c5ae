#include "console/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vtq {
namespace {

TEST(EntryFailureLine, NamesThePathAndTheReason) {
  EXPECT_EQ(entryFailureLine({"/home/u/src/a", "Too many open files"}),
            "vtq: cannot enter /home/u/src/a: Too many open files\n");
  EXPECT_EQ(entryFailureLine({"/t/\x1b[2J\xC2\x9B", "Permission denied"}),
            "vtq: cannot enter /t/?[2J?: Permission denied\n");
}

}  // namespace
}  // namespace vtq

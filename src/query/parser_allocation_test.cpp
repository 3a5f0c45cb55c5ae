// What the parsers do when memory runs out. The program's handler ends the process; here a
// recording handler returns instead, and the parse must go on without a crash or a leak.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "app/run_state.h"
#include "query/query_parser.h"
#include "query/root_parser.h"

namespace {

// Every nothrow allocation of exactly this many bytes fails while it is not 0. The parsers make
// their roots and spec copies with nothrow allocations; a size picks which of them fail.
std::size_t gFailingSize = 0;

}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (gFailingSize != 0 && size == gFailingSize) {
    return nullptr;
  }
  return ::operator new(size);
}

namespace vtq {
namespace {

std::vector<std::string> gReports;

void recordReport(std::string_view message) {
  gReports.emplace_back(message);
}

// Makes nothrow allocations of `size` bytes fail and records list failures while it lives.
class FailingAllocations {
 public:
  explicit FailingAllocations(std::size_t size) : previous_(setListFailureHandler(recordReport)) {
    gReports.clear();
    gFailingSize = size;
  }
  ~FailingAllocations() {
    gFailingSize = 0;
    setListFailureHandler(previous_);
  }

 private:
  ListFailureHandler previous_;
};

std::size_t countRoots(const RunState& state) {
  std::size_t count = 0;
  while (state.query.rootList.at(count) != nullptr) {
    ++count;
  }
  return count;
}

TEST(ParserAllocation, EveryRootThatCannotBeMadeIsReported) {
  static_assert(sizeof(SearchRoot) != sizeof(std::string));
  static_assert(sizeof(SearchRoot) != sizeof(ListNode<SearchRoot>));
  RunState state;
  state.reader.queryText = "A,B-C,D:\\WORK;*.X";
  {
    FailingAllocations failing(sizeof(SearchRoot));
    EXPECT_TRUE(parseRoots(state.reader, state.query, state.startLocation));
    addDefaultRoot(state.query, state.startLocation);
  }
  EXPECT_EQ(countRoots(state), 0u);
  EXPECT_EQ(gReports, std::vector<std::string>(5, std::string(kErrorCreatingNode)));
  EXPECT_EQ(state.reader.queryText.substr(state.reader.parseCursor),
            "*.X");  // the clause is still read
}

TEST(ParserAllocation, EverySpecCopyThatCannotBeMadeIsReported) {
  static_assert(sizeof(std::string) != sizeof(ListNode<std::string>));
  static_assert(sizeof(std::string) != sizeof(SearchRoot));
  RunState state;
  state.startLocation.drive = 'C';
  state.reader.queryText = "*.A,*.B;[X]";
  {
    FailingAllocations failing(sizeof(std::string));
    EXPECT_EQ(
        parseQuery(state.reader, state.query, state.startLocation, CommandSyntax::kPosixShell),
        QueryError::kNone);
  }
  EXPECT_EQ(state.query.specList.at(0), nullptr);
  EXPECT_EQ(gReports, std::vector<std::string>(2, std::string(kErrorCreatingNode)));
  EXPECT_EQ(state.query.commandText, "X");
  ASSERT_NE(state.query.rootList.at(0), nullptr);
  EXPECT_EQ(state.query.rootList.at(0)->drive, 'C');
}

}  // namespace
}  // namespace vtq

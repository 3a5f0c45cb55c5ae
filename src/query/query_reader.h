// The parser's own state: the text it reads and its one read position.
#pragma once

#include <cstddef>
#include <string>

namespace vtq {

// The joined command line the parsers read, and where they are in it. Every parser reads at
// parseCursor and moves it past what it consumed.
struct QueryReader {
  std::string queryText;        // the joined command line, upper-cased
  std::string typedText;        // the same text with the case as typed, position for position
  std::size_t parseCursor = 0;  // the one read position of all parsers, in queryText
};

}  // namespace vtq

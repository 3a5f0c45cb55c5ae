#include "query/query_parser.h"

#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "dos/ascii.h"
#include "query/root_parser.h"

namespace vtq {
namespace {

constexpr std::string_view kByteCountKeyword = "BYTECOUNT";

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool equalsIgnoringCase(std::string_view text, std::string_view upperWord) {
  if (text.size() != upperWord.size()) {
    return false;
  }
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (upperAscii(text[at]) != upperWord[at]) {
      return false;
    }
  }
  return true;
}

// Reads one spec at the cursor into `spec`: up to the end of the text, or up to and including a
// ";" or ",". True when a "," asked for another spec.
bool readSpec(QueryReader& reader, std::string& spec) {
  const std::string& text = reader.queryText;
  while (reader.parseCursor < text.size()) {
    const char c = text[reader.parseCursor++];
    if (c == ';') {
      return false;
    }
    if (c == ',') {
      return true;
    }
    spec.push_back(upperAscii(c));
  }
  return false;
}

// The case as typed, where the caller kept it at the same positions as the upper-cased text.
const std::string& caseKeepingText(const QueryReader& reader) {
  return reader.typedText.size() == reader.queryText.size() ? reader.typedText : reader.queryText;
}

// Refuses a template whose names could not be put in as it reads: a "#*" glued to other text or
// in quotes, or "#1" and "#*" together.
QueryError checkTemplate(const Query& query, CommandSyntax syntax) {
  if (query.action != Action::kRunCommand) {
    return QueryError::kNone;
  }
  switch (checkCommandTemplate(query.commandText, syntax).use) {
    case TemplateUse::kBatchNotAWord:
      return QueryError::kBatchNotAWord;
    case TemplateUse::kBothTokens:
      return QueryError::kBothTokens;
    case TemplateUse::kPerMatch:
    case TemplateUse::kBatch:
      break;
  }
  return QueryError::kNone;
}

}  // namespace

QueryError parseQuery(QueryReader& reader, Query& query, const SearchRoot& start,
                      CommandSyntax syntax) {
  const std::size_t first = reader.parseCursor;
  if (!parseRoots(reader, query, start)) {
    addDefaultRoot(query, start);
    reader.parseCursor = first;
  }
  if (!parseSpecs(reader, query)) {
    return QueryError::kNoSpecs;
  }
  if (!parseCommand(reader, query)) {
    return QueryError::kBadCommand;
  }
  return checkTemplate(query, syntax);
}

// The specs read as a chain like the roots: a spec, then after a "," the rest of the list. A
// loop reads them, so a long list cannot exhaust the stack, and each spec is inserted at the
// front once every spec behind it has been read, which leaves them in the order written. Empty
// items add nothing; only the first one decides the result.
bool parseSpecs(QueryReader& reader, Query& query) {
  std::vector<std::string> specs;
  bool more = true;
  while (more) {
    specs.emplace_back();
    more = readSpec(reader, specs.back());
  }
  const bool firstIsSpec = !specs.front().empty();
  for (auto spec = specs.rbegin(); spec != specs.rend(); ++spec) {
    if (spec->empty()) {
      continue;
    }
    std::unique_ptr<std::string> copy(new (std::nothrow) std::string(std::move(*spec)));
    if (copy == nullptr) {
      reportListFailure(kErrorCreatingNode);
      continue;
    }
    query.specList.insertFront(copy.release(), -1);
  }
  return firstIsSpec;
}

// The clause is found in the upper-cased text, but its characters come from the text as typed:
// a host whose commands and names are case-sensitive must get them as the user wrote them.
bool parseCommand(QueryReader& reader, Query& query) {
  query.commandText.clear();
  const std::string& text = reader.queryText;
  while (reader.parseCursor < text.size() && isBlank(text[reader.parseCursor])) {
    ++reader.parseCursor;
  }
  if (reader.parseCursor >= text.size()) {
    return true;
  }
  // Whatever stands before the "[" and after the "]" is ignored; brackets are not required.
  const std::size_t open = text.find('[', reader.parseCursor);
  const std::size_t begin = open == std::string::npos ? reader.parseCursor : open + 1;
  const std::size_t close = text.find(']', begin);
  const std::size_t end = close == std::string::npos ? text.size() : close;
  if (begin == end) {
    query.action = Action::kList;
    return false;
  }
  query.commandText = caseKeepingText(reader).substr(begin, end - begin);
  query.action = equalsIgnoringCase(query.commandText, kByteCountKeyword) ? Action::kCountBytes
                                                                          : Action::kRunCommand;
  return true;
}

}  // namespace vtq

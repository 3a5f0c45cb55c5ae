#include "console/hints.h"

#include <string_view>

#include "dos/wildcard.h"

namespace vtq {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The case as typed, where the caller kept it at the same positions as the upper-cased text.
const std::string& caseKeepingText(const QueryReader& reader) {
  return reader.typedText.size() == reader.queryText.size() ? reader.typedText : reader.queryText;
}

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

bool anySpecHoldsSlash(const Query& query) {
  for (const std::string& spec : query.specList) {
    if (spec.find('/') != std::string::npos) {
      return true;
    }
  }
  return false;
}

// The command's first word, up to a blank or to a separator of the spec clause, which a user
// who meant the word as a spec may have typed after it.
std::string_view firstWord(std::string_view command) {
  std::size_t end = 0;
  while (end < command.size() && !isBlank(command[end]) && command[end] != ';' &&
         command[end] != ',') {
    ++end;
  }
  return command.substr(0, end);
}

// A command word that looks like one more spec: a wildcard, or a name the query looks for.
bool looksLikeASpec(std::string_view word, const Query& query) {
  if (word.find_first_of("*?") != std::string_view::npos) {
    return true;
  }
  for (const std::string& spec : query.specList) {
    if (!word.empty() && WildcardPattern(spec).matches(word)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<std::string> queryHints(const QueryReader& reader, const Query& query) {
  std::vector<std::string> hints;
  if (anySpecHoldsSlash(query)) {
    hints.push_back(
        "vtq: note: no file name holds \"/\"; a start directory goes in the first clause, as in "
        "\".\\src; *.log\"\n");
  }
  const std::string& text = reader.queryText;
  const std::string& typed = caseKeepingText(reader);
  const std::size_t cursor = reader.parseCursor;
  if (cursor >= text.size()) {
    return hints;  // no command clause
  }
  const std::size_t open = text.find('[', cursor);
  if (open != std::string::npos && open > cursor) {
    hints.push_back("vtq: note: " + quoted(typed.substr(cursor, open - cursor)) +
                    " before \"[\" is not part of the query\n");
  }
  if (open == std::string::npos && query.action == Action::kRunCommand &&
      looksLikeASpec(firstWord(query.commandText), query)) {
    hints.push_back("vtq: note: " + quoted(query.commandText) +
                    " is run as a command for every match; a command goes in brackets\n");
  }
  const std::size_t begin = open == std::string::npos ? cursor : open + 1;
  const std::size_t close = text.find(']', begin);
  if (close != std::string::npos) {
    std::size_t after = close + 1;
    while (after < text.size() && isBlank(text[after])) {
      ++after;
    }
    if (after < text.size()) {
      hints.push_back("vtq: note: " + quoted(typed.substr(after)) +
                      " after \"]\" is not part of the query\n");
    }
  }
  return hints;
}

void writeQueryHints(const QueryReader& reader, const Query& query, HostConsole& console) {
  const std::vector<std::string> hints = queryHints(reader, query);
  if (hints.empty()) {
    return;
  }
  std::string lines = "\n";
  for (const std::string& hint : hints) {
    lines += hint;
  }
  console.writeError(lines);
}

}  // namespace vtq

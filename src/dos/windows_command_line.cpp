#include "dos/windows_command_line.h"

#include <cstddef>

namespace vtq {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// The command line after the program's name and the blanks that follow it.
std::string_view afterProgramName(std::string_view line) {
  std::size_t at = 0;
  if (!line.empty() && line.front() == '"') {
    const std::size_t close = line.find('"', 1);
    at = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    while (at < line.size() && !isBlank(line[at])) {
      ++at;
    }
  }
  while (at < line.size() && isBlank(line[at])) {
    ++at;
  }
  return line.substr(at);
}

// True when a quote of `inner` that closes a quoted word stands before a blank: where the first
// quoted argument of several ends ("a" "b" has "a\" \"b" between its outer quotes).
bool endsAQuotedArgument(std::string_view inner) {
  bool closing = true;  // the outer quote opened a word, so the first inner quote closes it
  for (std::size_t at = 0; at < inner.size(); ++at) {
    if (inner[at] != '"') {
      continue;
    }
    if (closing && at + 1 < inner.size() && isBlank(inner[at + 1])) {
      return true;
    }
    closing = !closing;
  }
  return false;
}

// True when a quote of `inner` has no backslash escaping it (an odd run of them before it),
// so that the C runtime would take it for a quote of its own and drop it.
bool holdsBareQuote(std::string_view inner) {
  std::size_t backslashes = 0;
  for (char c : inner) {
    if (c == '"' && backslashes % 2 == 0) {
      return true;
    }
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  return false;
}

}  // namespace

std::optional<std::string> windowsQueryText(std::string_view commandLine) {
  std::string_view rest = afterProgramName(commandLine);
  while (!rest.empty() && isBlank(rest.back())) {
    rest.remove_suffix(1);
  }
  if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') {
    return std::nullopt;
  }
  const std::string_view inner = rest.substr(1, rest.size() - 2);
  if (endsAQuotedArgument(inner) || !holdsBareQuote(inner)) {
    return std::nullopt;
  }
  return std::string(inner);
}

}  // namespace vtq

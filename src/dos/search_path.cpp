#include "dos/search_path.h"

namespace vtq {
namespace {

bool isSlash(char c) {
  return c == '\\' || c == '/';
}

bool isDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// cmd.exe takes an entry in double quotes as the text inside them, so that it may hold a ";".
std::string_view unquoted(std::string_view entry) {
  if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') {
    return entry.substr(1, entry.size() - 2);
  }
  return entry;
}

}  // namespace

bool isAbsolutePosixPath(std::string_view entry) {
  return !entry.empty() && entry.front() == '/';
}

bool isAbsoluteWindowsPath(std::string_view entry) {
  entry = unquoted(entry);
  if (entry.size() >= 3 && isDriveLetter(entry[0]) && entry[1] == ':' && isSlash(entry[2])) {
    return true;
  }
  return entry.size() >= 3 && isSlash(entry[0]) && isSlash(entry[1]) && !isSlash(entry[2]);
}

std::optional<std::string> firstRelativeSearchPathEntry(std::string_view searchPath,
                                                        const SearchPathRules& rules) {
  while (true) {
    const std::size_t end = searchPath.find(rules.separator);
    const std::string_view entry = searchPath.substr(0, end);
    if (entry.empty() ? rules.emptyEntryIsCurrentDirectory : !rules.isAbsolute(entry)) {
      return std::string(entry);
    }
    if (end == std::string_view::npos) {
      return std::nullopt;
    }
    searchPath.remove_prefix(end + 1);
  }
}

}  // namespace vtq

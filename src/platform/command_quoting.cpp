#include "platform/command_quoting.h"

#include "platform/ascii.h"

namespace vtq {
namespace {

bool isAsciiAlnum(char c) {
  return isAsciiLetter(c) || (c >= '0' && c <= '9');
}

bool onlyAlnumOr(std::string_view name, std::string_view allowed) {
  for (char c : name) {
    if (!isAsciiAlnum(c) && allowed.find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string quoteForPosixShell(std::string_view name) {
  std::string guarded = (!name.empty() && name.front() == '-') ? "./" : "";
  guarded += name;
  if (!guarded.empty() && onlyAlnumOr(guarded, "._+-,:@%/")) {
    return guarded;
  }
  std::string quoted = "'";
  for (char c : guarded) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('\'');
  return quoted;
}

std::string quoteForCmd(std::string_view name) {
  if (!name.empty() && onlyAlnumOr(name, "._-")) {
    return std::string(name);
  }
  std::string quoted;
  quoted.reserve(name.size() + 2);
  quoted.push_back('"');
  quoted.append(name);
  quoted.push_back('"');
  return quoted;
}

}  // namespace vtq

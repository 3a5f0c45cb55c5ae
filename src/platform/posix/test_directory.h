// For the host's unit tests only: a directory of a test's own under TMPDIR (/tmp when unset),
// and its removal whatever the test left in it.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace vtq {

// A new empty directory "PREFIX-XXXXXX" under TMPDIR, or /tmp when TMPDIR is unset or empty;
// empty when it cannot be made.
inline std::string makeTestDirectory(const std::string& prefix) {
  const char* setting = std::getenv("TMPDIR");
  std::string base = setting != nullptr && *setting != '\0' ? setting : "/tmp";
  while (base.size() > 1 && base.back() == '/') {
    base.pop_back();
  }
  const std::string pattern = base + "/" + prefix + "-XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  return mkdtemp(path.data()) != nullptr ? std::string(path.data()) : std::string();
}

// Removes `path` and everything below it, modes a test took away given back first; true when
// nothing is left (or there was nothing to remove).
inline bool removeTestDirectory(const std::string& path) {
  if (path.empty()) {
    return true;
  }
  std::string quoted = "'";
  for (const char c : path) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  quoted += "'";
  const std::string command =
      "chmod -R u+rwx " + quoted + " 2>/dev/null; rm -rf " + quoted + " && test ! -e " + quoted;
  return std::system(command.c_str()) == 0;
}

}  // namespace vtq

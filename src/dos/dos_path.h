// A path as the user types it on a DOS command line, read once into the names it stands for.
#pragma once

#include <string_view>
#include <vector>

namespace vtq {

// The names of a path absolute on the current drive ("\WORK\..\SRC\.\x"), from the root down:
// "\" separates names, an empty name (from "\\") and "." count for nothing, and ".." drops the
// name before it but never leads above the root. The names point into `path`.
std::vector<std::string_view> typedPathNames(std::string_view path);

}  // namespace vtq

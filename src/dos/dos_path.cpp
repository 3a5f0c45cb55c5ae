#include "dos/dos_path.h"

namespace vtq {

std::vector<std::string_view> typedPathNames(std::string_view path) {
  std::vector<std::string_view> names;
  while (!path.empty()) {
    const std::size_t end = path.find('\\');
    const std::string_view name = path.substr(0, end);
    path = end == std::string_view::npos ? std::string_view() : path.substr(end + 1);
    if (name.empty() || name == ".") {
      continue;
    }
    if (name != "..") {
      names.push_back(name);
    } else if (!names.empty()) {
      names.pop_back();  // never above the root
    }
  }
  return names;
}

}  // namespace vtq

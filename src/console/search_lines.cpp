#include "console/search_lines.h"

#include "console/plan.h"
#include "dos/display_width.h"
#include "dos/utf8.h"

namespace vtq {
namespace {

constexpr std::size_t kNameColumns = 13;

}  // namespace

std::string searchStartText(Action action) {
  switch (action) {
    case Action::kCountBytes:
      return "Gathering files ...\nSuppressing file listing - finding byte count only\n";
    case Action::kRunCommand:
      return "Gathering files ...\nSuppressing file listing - Performing DOS Command\n";
    case Action::kList:
      break;
  }
  return "Gathering files ...\n";
}

std::string cannotSwitchMessage(std::string_view path) {
  return "\a\n!! Cannot Switch to: [" + std::string(path) + "]!!\n";
}

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at += characterLength(text, at)) {
    ++count;
  }
  return count;
}

void appendListingLine(std::string& line, std::string_view name, std::string_view directory,
                       NameMeasure measure) {
  line += name;
  const std::size_t width =
      measure == NameMeasure::kColumns ? displayWidth(name) : characterCount(name);
  if (width < kNameColumns) {
    line.append(kNameColumns - width, ' ');
  }
  line += " | ";
  line += directory;
  line += '\n';
}

std::string listingLine(std::string_view name, std::string_view directory, NameMeasure measure) {
  std::string line;
  appendListingLine(line, name, directory, measure);
  return line;
}

std::string commandShownLine(std::string_view shown) {
  return "\n[" + std::string(shown) + "]\n";
}

std::string cannotRunMessage(std::string_view shown) {
  return "!! Cannot run: [" + std::string(shown) + "]!!\n";
}

std::string progressText(std::uint64_t matches, std::uint64_t bytes, std::uint64_t directories) {
  return formatGrouped(matches) + " match(es), " + formatGrouped(bytes) + " bytes, " +
         formatGrouped(directories) + " directories";
}

}  // namespace vtq

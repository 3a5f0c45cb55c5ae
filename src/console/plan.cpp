#include "console/plan.h"

#include <cinttypes>
#include <cstdio>

#include "dos/ascii.h"
#include "dos/control_characters.h"

namespace vtq {
namespace {

std::string upperAsciiText(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    c = upperAscii(c);
  }
  return upper;
}

// An item of the plan as it is shown: on a terminal its control characters are masked as the
// listing masks them, since the root "." stands for names of directories found on disk; a pipe
// or a file gets the text as it is.
std::string shownItem(const HostConsole& console, std::string_view text) {
  return console.outputIsTerminal() ? maskControlCharacters(text) : std::string(text);
}

// Each item is followed by ", "; the caller then backs over the last one with "\b\b ".
constexpr std::string_view kItemSeparator = ", ";
constexpr std::string_view kEraseLastSeparator = "\b\b ";

}  // namespace

void showRoots(const Query& query, HostConsole& console) {
  console.write("\n\nWill search : ");
  bool anyRoot = false;
  for (const SearchRoot& root : query.rootList) {
    console.write(shownItem(
        console, std::string(1, upperAscii(root.drive)) + ":" + upperAsciiText(root.directory)));
    console.write(kItemSeparator);
    anyRoot = true;
  }
  console.write(anyRoot ? kEraseLastSeparator : std::string_view("Current Drive"));
}

void showSpecs(const Query& query, HostConsole& console) {
  console.write("\nLooking for : ");
  for (const std::string& spec : query.specList) {
    console.write(shownItem(console, spec));
    console.write(kItemSeparator);
  }
  console.write(kEraseLastSeparator);
}

void showCommand(const Query& query, HostConsole& console) {
  if (!query.commandText.empty()) {
    console.write("\nPerforming  : [" + shownItem(console, query.commandText) + "]");
  }
}

std::string formatGrouped(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  grouped.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator goes before every digit that starts a full group of three from the right.
    if (i > 0 && (digits.size() - i) % 3 == 0) {
      grouped.push_back(',');
    }
    grouped.push_back(digits[i]);
  }
  return grouped;
}

void showSummary(std::uint64_t matchCount, std::uint64_t byteTotal, HostConsole& console,
                 double seconds) {
  // Room for the fixed text, a 20-digit count, a 26-character total and the widest "%0.0f".
  char summary[640];
  std::snprintf(summary, sizeof summary,
                "\n*- %" PRIu64
                " match(es) found occupying %s bytes\n*- Running time: %0.0f second(s)\n",
                matchCount, formatGrouped(byteTotal).c_str(), seconds);
  console.write(summary);
}

}  // namespace vtq

#include "search/shown_text.h"

namespace vtq {

std::string entryFailureLine(const EntryFailure& failure) {
  return "vtq: cannot enter " + maskControlCharacters(failure.hostPath) + ": " + failure.reason +
         "\n";
}

std::string restoreFailureLine(const EntryFailure& failure) {
  return "vtq: cannot return to " + maskControlCharacters(failure.hostPath) + ": " +
         failure.reason + "\n";
}

std::string commandFailureLine(std::string_view line, std::string_view reason) {
  return "vtq: cannot run " + maskControlCharacters(line) + ": " + std::string(reason) + "\n";
}

}  // namespace vtq

#include "console/shown_text.h"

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

std::string writeFailureLine(std::string_view reason) {
  return "vtq: write error: " + std::string(reason) + "\n";
}

std::string unsafeSearchPathLine(std::string_view entry) {
  const std::string which =
      entry.empty() ? std::string("an empty entry") : "\"" + maskControlCharacters(entry) + "\"";
  return "vtq: PATH holds " + which +
         ", which is not an absolute directory: commands run in each found file's directory, "
         "where the program would then be looked for; remove it from PATH to run commands\n";
}

}  // namespace vtq

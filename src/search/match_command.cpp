#include "search/match_command.h"

#include <optional>

namespace vtq {
namespace {

// Shows `line` and runs it, unless `refusal` says why it must not run: then, or when it cannot
// be started, "!! Cannot run: [LINE]!!" follows and standard error gets the reason.
void showAndRun(SearchProgress& search, Platform& platform, const HostDirectory& directory,
                const std::string& line, std::optional<std::string> refusal) {
  // The line shown is the line run; only a terminal gets its control characters masked.
  const std::string shown = platform.outputIsTerminal() ? maskControlCharacters(line) : line;
  platform.write("\n[" + shown + "]\n");
  if (!refusal) {
    if (platform.runCommand(line, directory)) {
      return;
    }
    refusal = platform.lastCommandFailure();
    if (!refusal && platform.writeFailure()) {
      return;  // the output is lost and the run ends; main says why
    }
    if (!refusal) {
      refusal = "the command interpreter could not be started";
    }
  }
  platform.write("!! Cannot run: [" + shown + "]!!\n");
  platform.writeError(commandFailureLine(line, *refusal));
  search.commandFailed = true;
}

// Why a line of a batch must not run, if it must not.
std::optional<std::string> batchLineRefusal(const BatchLine& batchLine, std::size_t limit) {
  if (!batchLine.command.runnable) {
    return std::string("#* stands where no quoting keeps this name one word");
  }
  if (!batchLine.fits) {
    return "the line is longer than the " + std::to_string(limit) +
           " bytes a command line can have here";
  }
  return std::nullopt;
}

// The lines for names none of which the host refuses. False once the output is lost.
bool runBatchLines(const Query& query, SearchProgress& search, Platform& platform,
                   const HostDirectory& directory, std::span<const std::string> names,
                   std::size_t limit) {
  const CommandSyntax syntax = platform.commandSyntax();
  for (const BatchLine& batchLine : splitBatch(query.commandText, names, syntax, limit)) {
    showAndRun(search, platform, directory, batchLine.command.line,
               batchLineRefusal(batchLine, limit));
    if (platform.writeFailure()) {
      return false;
    }
  }
  return true;
}

}  // namespace

ExpandedCommand expandCommand(std::string_view templateText, std::string_view name,
                              CommandSyntax syntax) {
  return expandCommandText(templateText, name, syntax);
}

ExpandedCommand expandBatchCommand(std::string_view templateText,
                                   std::span<const std::string> names, CommandSyntax syntax) {
  return expandBatchCommandText(templateText, names, syntax);
}

std::vector<BatchLine> splitBatch(std::string_view templateText, std::span<const std::string> names,
                                  CommandSyntax syntax, std::size_t limit) {
  // Each "#*" is a word of its own, so every name adds its own text at each of them and, after
  // the first name, a blank before it: a line's length is the sum of its names' costs.
  const std::size_t base = expandBatchCommand(templateText, {}, syntax).line.size();
  const std::size_t tokens = checkCommandTemplate(templateText, syntax).batchTokens;
  std::vector<BatchLine> lines;
  std::size_t first = 0;   // the names of the line being filled: [first, first + count)
  std::size_t count = 0;   // none while 0; its text is made once it is full
  std::size_t length = 0;  // of that line
  const auto closeLine = [&] {
    if (count > 0) {
      lines.push_back(
          {expandBatchCommand(templateText, names.subspan(first, count), syntax), first, count});
      count = 0;
    }
  };
  for (std::size_t i = 0; i < names.size(); ++i) {
    ExpandedCommand alone = expandBatchCommand(templateText, names.subspan(i, 1), syntax);
    if (!alone.runnable || alone.line.size() > limit) {
      closeLine();
      const bool fits = alone.line.size() <= limit;
      lines.push_back({std::move(alone), i, 1, fits});
      continue;
    }
    const std::size_t added = alone.line.size() - base + tokens;  // with its blank(s)
    if (count > 0 && length + added <= limit) {
      length += added;
      ++count;
      continue;
    }
    closeLine();
    first = i;
    count = 1;
    length = alone.line.size();
  }
  closeLine();
  return lines;
}

void runMatchCommand(const Query& query, SearchProgress& search, Platform& platform,
                     const HostDirectory& directory, std::string_view name) {
  const ExpandedCommand command = expandCommand(query.commandText, name, platform.commandSyntax());
  std::optional<std::string> refusal;
  if (!command.runnable) {
    refusal = "#1 stands where no quoting keeps this name one word";
  } else {
    refusal = platform.commandNameFault(name);
  }
  showAndRun(search, platform, directory, command.line, std::move(refusal));
}

void runBatchCommands(const Query& query, SearchProgress& search, Platform& platform,
                      const HostDirectory& directory, std::span<const std::string> names) {
  const std::size_t limit = platform.commandLineLimit();
  std::size_t start = 0;  // the first name not yet handed to a line
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::optional<std::string> fault = platform.commandNameFault(names[i]);
    if (!fault) {
      continue;
    }
    if (!runBatchLines(query, search, platform, directory, names.subspan(start, i - start),
                       limit)) {
      return;
    }
    const ExpandedCommand alone =
        expandBatchCommand(query.commandText, names.subspan(i, 1), platform.commandSyntax());
    showAndRun(search, platform, directory, alone.line, std::move(fault));
    if (platform.writeFailure()) {
      return;
    }
    start = i + 1;
  }
  runBatchLines(query, search, platform, directory, names.subspan(start), limit);
}

}  // namespace vtq

#include "search/match_command.h"

#include <optional>
#include <utility>

#include "console/search_lines.h"

namespace vtq {
namespace {

// The line as shown: the line run, with its control characters masked on a terminal only.
std::string shownLine(Platform& platform, const std::string& line) {
  return platform.outputIsTerminal() ? maskControlCharacters(line) : line;
}

// "!! Cannot run: [LINE]!!" after the line shown, and the reason on standard error.
void reportNotRun(SearchProgress& search, Platform& platform, const std::string& line,
                  const std::string& reason) {
  platform.write(cannotRunMessage(shownLine(platform, line)));
  platform.writeError(commandFailureLine(line, reason));
  search.commandFailed = true;
}

// Why the last runCommand, which returned false, did not run its line; nothing when the output
// is lost (the run ends and main says why).
std::optional<std::string> notStartedReason(Platform& platform) {
  std::optional<std::string> reason = platform.lastCommandFailure();
  if (!reason && platform.writeFailure()) {
    return std::nullopt;
  }
  return reason ? reason : std::string("the command interpreter could not be started");
}

// Shows `line` and runs it, unless `refusal` says why it must not run: then, or when it cannot
// be started, "!! Cannot run: [LINE]!!" follows and standard error gets the reason.
void showAndRun(SearchProgress& search, Platform& platform, const HostDirectory& directory,
                const std::string& line, std::optional<std::string> refusal) {
  platform.write(commandShownLine(shownLine(platform, line)));
  if (!refusal) {
    if (platform.runCommand(line, directory)) {
      return;
    }
    refusal = notStartedReason(platform);
    if (!refusal) {
      return;
    }
  }
  reportNotRun(search, platform, line, *refusal);
}

// Why a line of a batch must not run, if it must not.
std::optional<std::string> batchLineRefusal(const BatchLine& batchLine,
                                            const CommandLineMeasure& measure) {
  if (!batchLine.command.runnable) {
    return std::string("#* stands where no quoting keeps this name one word");
  }
  if (!batchLine.fits) {
    const std::string room = std::to_string(measure.room);
    if (measure.wordCost > 0) {
      return "the line takes more than the " + room +
             " bytes a command line can have here, with a pointer for each word";
    }
    return "the line is longer than the " + room + (measure.utf16 ? " characters" : " bytes") +
           " a command line can have here";
  }
  return std::nullopt;
}

// The names of a batch by position: a span of names, or the names of found entries, which are
// copied only a line's worth at a time.
class BatchNames {
 public:
  explicit BatchNames(std::span<const std::string> names) : names_(names) {}
  BatchNames(const FoundEntries& entries, std::span<const std::uint32_t> files)
      : entries_(&entries), files_(files), byFile_(true) {}

  std::size_t size() const { return byFile_ ? files_.size() : names_.size(); }
  std::string_view operator[](std::size_t i) const {
    return byFile_ ? (*entries_)[files_[i]].name : std::string_view(names_[i]);
  }

  // The name at `i` alone, valid until the next call.
  std::span<const std::string> one(std::size_t i) {
    if (!byFile_) {
      return names_.subspan(i, 1);
    }
    one_.assign((*this)[i]);
    return {&one_, 1};
  }

  // The names [first, first + count) side by side, valid until the next call.
  std::span<const std::string> range(std::size_t first, std::size_t count) {
    if (!byFile_) {
      return names_.subspan(first, count);
    }
    copies_.clear();
    copies_.shrink_to_fit();
    copies_.reserve(count);
    for (std::size_t i = first; i < first + count; ++i) {
      copies_.emplace_back((*this)[i]);
    }
    return copies_;
  }

  // The names [first, first + count), or [first, end) without a count, as a batch of their own.
  BatchNames slice(std::size_t first, std::size_t count = std::dynamic_extent) const {
    return byFile_ ? BatchNames(*entries_, files_.subspan(first, count))
                   : BatchNames(names_.subspan(first, count));
  }

 private:
  std::span<const std::string> names_;
  const FoundEntries* entries_ = nullptr;
  std::span<const std::uint32_t> files_;
  bool byFile_ = false;
  std::vector<std::string> copies_;
  std::string one_;
};

// nextBatchLine for names by position.
BatchLine nextLineOf(std::string_view templateText, BatchNames& names, std::size_t first,
                     CommandSyntax syntax, const CommandLineMeasure& measure) {
  // Each "#*" is a word of its own, so every name adds its own text at each of them and, after
  // the first name, a blank before it: a line's units are the template's and the names' own.
  const std::string base = expandBatchCommand(templateText, {}, syntax).line;
  const std::size_t baseUnits = lineUnits(base, measure);
  const std::size_t baseWords = blankSeparatedWords(base);
  const std::size_t tokens = checkCommandTemplate(templateText, syntax).batchTokens;
  std::size_t units = baseUnits;  // of the line of names [first, end)
  std::size_t words = baseWords;
  std::size_t end = first;
  for (; end < names.size(); ++end) {
    ExpandedCommand alone = expandBatchCommand(templateText, names.one(end), syntax);
    const std::size_t nameUnits = lineUnits(alone.line, measure) - baseUnits;
    const std::size_t moreUnits = units + nameUnits + (end > first ? tokens : 0);
    const std::size_t moreWords = words + tokens;
    const bool fits =
        moreUnits <= measure.longest && lineCost(moreUnits, moreWords, measure) <= measure.room;
    if (end == first && (!alone.runnable || !fits)) {
      return {std::move(alone), first, 1, fits};
    }
    if (!alone.runnable || !fits) {
      break;
    }
    units = moreUnits;
    words = moreWords;
  }
  return {expandBatchCommand(templateText, names.range(first, end - first), syntax), first,
          end - first};
}

// The lines of one directory's batch, run one after another.
class BatchRun {
 public:
  BatchRun(const Query& query, SearchProgress& search, Platform& platform,
           const HostDirectory& directory)
      : query_(query),
        search_(search),
        platform_(platform),
        directory_(directory),
        syntax_(platform.commandSyntax()),
        measure_(platform.commandLineMeasure()) {}

  // Runs the lines for `names`, none of which the host refuses. False once the output is lost.
  bool runLines(BatchNames names) {
    for (std::size_t first = 0; first < names.size();) {
      BatchLine line = nextLineOf(query_.commandText, names, first, syntax_, measure_);
      first += line.count;
      if (!runLine(names, std::move(line))) {
        return false;
      }
    }
    return true;
  }

  // Shows and runs one name the host refuses, with `fault`. False once the output is lost.
  bool refuseName(std::string_view name, std::string fault) {
    const std::string copy(name);
    const ExpandedCommand alone =
        expandBatchCommand(query_.commandText, std::span<const std::string>(&copy, 1), syntax_);
    showAndRun(search_, platform_, directory_, alone.line, std::move(fault));
    return !platform_.writeFailure();
  }

 private:
  // Shows and runs `line` of `names`; when the host finds it too long, its two halves in its
  // place instead. False once the output is lost.
  bool runLine(BatchNames& names, BatchLine line) {
    platform_.write(commandShownLine(shownLine(platform_, line.command.line)));
    if (std::optional<std::string> refusal = batchLineRefusal(line, measure_)) {
      reportNotRun(search_, platform_, line.command.line, *refusal);
      return !platform_.writeFailure();
    }
    const bool ran = platform_.runCommand(line.command.line, directory_);
    const Platform::LineLength length = platform_.lastCommandLength();
    const bool tooLong = length == Platform::LineLength::kTooLong ||
                         (length == Platform::LineLength::kPerhapsTooLong && !statusIsOwn_);
    if (tooLong && line.count > 1) {
      return runHalves(names, std::move(line));
    }
    if (length == Platform::LineLength::kPerhapsTooLong) {
      // A single name's line failed too: the status is the program's own (it is not there, or
      // cannot be run), and further lines of this batch are not split for it.
      statusIsOwn_ = true;
    }
    if (ran) {
      return true;
    }
    if (std::optional<std::string> reason = notStartedReason(platform_)) {
      reportNotRun(search_, platform_, line.command.line, *reason);
    }
    return !platform_.writeFailure();
  }

  // The two halves of the names of `line`, each as a line of its own.
  bool runHalves(BatchNames& names, BatchLine line) {
    const std::size_t first = line.first;
    const std::size_t half = line.count / 2;
    const std::size_t rest = line.count - half;
    line = {};  // only one line's text at a time
    return runLine(names, lineOf(names, first, half)) &&
           runLine(names, lineOf(names, first + half, rest));
  }

  BatchLine lineOf(BatchNames& names, std::size_t first, std::size_t count) {
    return {expandBatchCommand(query_.commandText, names.range(first, count), syntax_), first,
            count};
  }

  const Query& query_;
  SearchProgress& search_;
  Platform& platform_;
  const HostDirectory& directory_;
  const CommandSyntax syntax_;
  const CommandLineMeasure measure_;
  bool statusIsOwn_ = false;  // a shell's 126 or 127 no longer taken for a line too long
};

}  // namespace

ExpandedCommand expandCommand(std::string_view templateText, std::string_view name,
                              CommandSyntax syntax) {
  return expandCommandText(templateText, name, syntax);
}

ExpandedCommand expandBatchCommand(std::string_view templateText,
                                   std::span<const std::string> names, CommandSyntax syntax) {
  return expandBatchCommandText(templateText, names, syntax);
}

BatchLine nextBatchLine(std::string_view templateText, std::span<const std::string> names,
                        std::size_t first, CommandSyntax syntax,
                        const CommandLineMeasure& measure) {
  BatchNames byPosition(names);
  return nextLineOf(templateText, byPosition, first, syntax, measure);
}

std::vector<BatchLine> splitBatch(std::string_view templateText, std::span<const std::string> names,
                                  CommandSyntax syntax, const CommandLineMeasure& measure) {
  std::vector<BatchLine> lines;
  for (std::size_t first = 0; first < names.size(); first += lines.back().count) {
    lines.push_back(nextBatchLine(templateText, names, first, syntax, measure));
  }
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

namespace {

void runBatch(const Query& query, SearchProgress& search, Platform& platform,
              const HostDirectory& directory, const BatchNames& names) {
  BatchRun run(query, search, platform, directory);
  std::size_t start = 0;  // the first name not yet handed to a line
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::optional<std::string> fault = platform.commandNameFault(names[i]);
    if (!fault) {
      continue;
    }
    if (!run.runLines(names.slice(start, i - start)) ||
        !run.refuseName(names[i], std::move(*fault))) {
      return;
    }
    start = i + 1;
  }
  run.runLines(names.slice(start));
}

}  // namespace

void runBatchCommands(const Query& query, SearchProgress& search, Platform& platform,
                      const HostDirectory& directory, std::span<const std::string> names) {
  runBatch(query, search, platform, directory, BatchNames(names));
}

void runBatchCommands(const Query& query, SearchProgress& search, Platform& platform,
                      const HostDirectory& directory, const FoundEntries& entries,
                      std::span<const std::uint32_t> files) {
  runBatch(query, search, platform, directory, BatchNames(entries, files));
}

}  // namespace vtq

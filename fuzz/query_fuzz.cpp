// Fuzzes the join of the command-line words and the parse sequence (roots, specs, command).
// The input's NUL-separated parts are the words. Besides surviving every input under the
// sanitizers, the parse must leave a sound state, and its specs, command, flags, messages and
// cursor must agree with a plain model of the spec and command clauses, read from wherever the
// root clause ended. The notes on an accepted query are whole lines of their own kind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.h"
#include "console/hints.h"
#include "console/query_error_text.h"
#include "dos/command_quoting.h"
#include "fuzz_support.h"
#include "platform/fake/fake_platform.h"
#include "query/query_parser.h"
#include "query/root_parser.h"

namespace vtq {
namespace {

using fuzz::escaped;
using fuzz::reportFinding;

char upperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    c = upperAscii(c);
  }
  return upper;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string describeWords(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    text += (text.empty() ? "{" : ", ") + escaped(word);
  }
  return text + "}";
}

// What the spec and command clauses must give, read from `at` in the joined text.
struct ClauseModel {
  std::vector<std::string> specs;  // front to back, upper-case, empty items dropped
  bool firstSpecFound = false;
  bool commandPresent = false;  // anything but blanks after the specs
  std::string command;          // with its typed case
  bool byteCount = false;
  std::size_t cursor = 0;  // where the parse leaves parseCursor
};

// Specs: items up to ";" or the end, separated by ","; only the first item decides.
std::size_t modelSpecs(const std::string& query, std::size_t at, ClauseModel& model) {
  std::string item;
  bool first = true;
  while (true) {
    const bool atEnd = at >= query.size();
    const char c = atEnd ? ';' : query[at++];
    if (c != ',' && c != ';') {
      item.push_back(c);
      continue;
    }
    if (first) {
      model.firstSpecFound = !item.empty();
      first = false;
    }
    if (!item.empty()) {
      model.specs.push_back(upperAscii(item));
    }
    item.clear();
    if (c == ';') {
      return at;
    }
  }
}

// The command: blanks skipped; the text after the first "[" (or all of it) up to the first "]".
void modelCommand(const std::string& query, const std::string& typed, std::size_t at,
                  ClauseModel& model) {
  while (at < query.size() && isBlank(query[at])) {
    ++at;
  }
  model.cursor = at;
  if (at >= query.size()) {
    return;
  }
  model.commandPresent = true;
  const std::size_t open = query.find('[', at);
  const std::size_t begin = open == std::string::npos ? at : open + 1;
  const std::size_t close = query.find(']', begin);
  model.command = typed.substr(begin, (close == std::string::npos ? query.size() : close) - begin);
  model.byteCount = upperAscii(model.command) == "BYTECOUNT";
}

ClauseModel modelClauses(const RunState& joined, std::size_t specsStart) {
  ClauseModel model;
  const std::size_t afterSpecs = modelSpecs(joined.reader.queryText, specsStart, model);
  model.cursor = afterSpecs;
  if (model.firstSpecFound) {
    modelCommand(joined.reader.queryText, joined.reader.typedText, afterSpecs, model);
  }
  return model;
}

// Where the root clause ends: parseRoots' own cursor, or the start when it read no root.
std::size_t rootClauseEnd(const RunState& joined) {
  RunState state;
  state.reader.queryText = joined.reader.queryText;
  state.reader.typedText = joined.reader.typedText;
  state.startLocation = joined.startLocation;
  return parseRoots(state.reader, state.query, state.startLocation) ? state.reader.parseCursor : 0;
}

// The joined text: the words run together, a blank before each word from the first one that
// begins with "[" on; the query text is the same, upper-cased.
void checkJoin(const RunState& state, const std::vector<std::string>& words) {
  std::string typed;
  bool bracketSeen = false;
  for (const std::string& word : words) {
    bracketSeen = bracketSeen || (!word.empty() && word.front() == '[');
    typed += (bracketSeen ? " " : "") + word;
  }
  if (state.reader.typedText != typed || state.reader.queryText != upperAscii(typed)) {
    reportFinding("the joined text is not the words run together",
                  {{"words", describeWords(words)},
                   {"typed", escaped(state.reader.typedText)},
                   {"query", escaped(state.reader.queryText)}});
  }
}

// Takes the specs out front to back; every key is -1, so removing by key removes the front.
std::vector<std::string> takeSpecs(RunState& state) {
  std::vector<std::string> specs;
  while (const std::string* spec = state.query.specList.at(0)) {
    specs.push_back(*spec);
    state.query.specList.removeByKey(-1);
  }
  return specs;
}

std::string describeList(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    text += (text.empty() ? "{" : ", ") + escaped(item);
  }
  return text + "}";
}

// Takes the roots out, front to back: each must name a drive from A to Z and a directory from
// its root. False when one does not, or when an accepted query has none.
bool takeSoundRoots(RunState& state, bool accepted, std::string& roots) {
  bool sound = !accepted || !state.query.rootList.empty();
  while (const SearchRoot* root = state.query.rootList.at(0)) {
    const std::string& directory = root->directory;
    roots += std::string(1, root->drive) + ":" + directory + " ";
    sound = sound && root->drive >= 'A' && root->drive <= 'Z' && !directory.empty() &&
            directory.front() == '\\';
    state.query.rootList.removeByKey(-1);
  }
  return sound;
}

// Every note on an accepted query is one "vtq: note: " line ending in its line feed.
void checkHints(const RunState& state, const std::vector<std::string>& words) {
  constexpr std::string_view kLead = "vtq: note: ";
  for (const std::string& hint : queryHints(state.reader, state.query)) {
    if (hint.size() <= kLead.size() || hint.compare(0, kLead.size(), kLead) != 0 ||
        hint.back() != '\n') {
      reportFinding("a note is not a whole note line",
                    {{"words", describeWords(words)}, {"note", escaped(hint)}});
    }
  }
}

void checkParse(const std::vector<std::string>& words) {
  RunState state;
  FakePlatform platform;
  state.startLocation.drive = 'S';
  state.startLocation.directory = "\\START";
  state.reader = joinArguments(words);
  checkJoin(state, words);
  const ClauseModel model = modelClauses(state, rootClauseEnd(state));
  const QueryError error =
      parseQuery(state.reader, state.query, state.startLocation, platform.commandSyntax());
  const bool accepted = error == QueryError::kNone;
  platform.write(queryErrorText(error));  // as a run shows it

  const bool commandRefused = model.commandPresent && model.command.empty();
  // A template whose names could not be put in as it reads ("#*" glued or quoted, "#1" with
  // "#*") is refused with its own message, the clause read as it stands; the template rules
  // have tests and a fuzzer of their own, so the model asks them.
  const TemplateUse use =
      model.firstSpecFound && !commandRefused && !model.byteCount && !model.command.empty()
          ? checkCommandTemplate(model.command, platform.commandSyntax()).use
          : TemplateUse::kPerMatch;
  const bool templateRefused =
      use == TemplateUse::kBatchNotAWord || use == TemplateUse::kBothTokens;
  const bool expectAccepted = model.firstSpecFound && !commandRefused && !templateRefused;
  const std::string_view expectOutput =
      queryErrorText(!model.firstSpecFound                ? QueryError::kNoSpecs
                     : commandRefused                     ? QueryError::kBadCommand
                     : use == TemplateUse::kBatchNotAWord ? QueryError::kBatchNotAWord
                     : use == TemplateUse::kBothTokens    ? QueryError::kBothTokens
                                                          : QueryError::kNone);
  const bool expectCommandMode = (expectAccepted || templateRefused) && !model.command.empty();
  if (accepted) {
    checkHints(state, words);  // while the lists still hold the query
  }
  const std::vector<std::string> specs = takeSpecs(state);
  std::string roots;
  const bool soundRoots = takeSoundRoots(state, accepted, roots);
  const bool agrees =
      accepted == expectAccepted && platform.output == expectOutput && specs == model.specs &&
      state.reader.parseCursor == model.cursor &&
      state.query.commandText == (accepted || templateRefused ? model.command : "") &&
      state.query.action == (!expectCommandMode ? Action::kList
                             : model.byteCount  ? Action::kCountBytes
                                                : Action::kRunCommand) &&
      soundRoots;
  if (!agrees) {
    reportFinding("the parse disagrees with the model of its clauses",
                  {{"words", describeWords(words)},
                   {"query", escaped(state.reader.queryText)},
                   {"accepted", accepted ? "yes" : "no"},
                   {"output", escaped(platform.output)},
                   {"roots", roots},
                   {"specs", describeList(specs)},
                   {"model specs", describeList(model.specs)},
                   {"cursor", std::to_string(state.reader.parseCursor)},
                   {"model cursor", std::to_string(model.cursor)},
                   {"command", escaped(state.query.commandText)},
                   {"model command", escaped(model.command)},
                   {"action (list 0, command 1, byte count 2)",
                    std::to_string(static_cast<int>(state.query.action))}});
  }
}

}  // namespace
}  // namespace vtq

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vtq::checkParse(vtq::fuzz::splitAtNul(data, size));
  return 0;
}

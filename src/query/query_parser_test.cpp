#include "query/query_parser.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include "app/run.h"
#include "console/query_error_text.h"
#include "platform/fake/fake_platform.h"
#include "query/root_parser.h"

namespace vtq {
namespace {

// The messages as the user must see them, written out here so that the constants are checked.
const std::string kNoSpecs =
    "\n\nPlease define file specs to search for!\n"
    "Type vTQ /? (or) vTQ HELP, if you need assistance\n";
const std::string kBadCommand =
    "\n\nError in Dos Command!\n"
    "Make sure it was surrounded by brackets, ie: [DO THIS #1]\n";

std::string upperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

// A run state holding `typed` as the join leaves it: upper-cased, with the typed copy beside it.
// The start drive is S, so that the default root stands out from the roots a query names.
void load(RunState& state, const std::string& typed) {
  state.reader.typedText = typed;
  state.reader.queryText = upperAscii(typed);
  state.reader.parseCursor = 0;
  state.startLocation.drive = 'S';
  state.startLocation.directory = "\\START";
}

// What parsing `state` came to, as a run shows it: whether it was accepted, and the text the
// user is told.
struct Outcome {
  bool accepted;
  std::string output;
};

Outcome parse(RunState& state, CommandSyntax syntax = CommandSyntax::kPosixShell) {
  const QueryError error = parseQuery(state.reader, state.query, state.startLocation, syntax);
  return {error == QueryError::kNone, std::string(queryErrorText(error))};
}

// Take every root ("D:\DIR") or spec out of its list, front to back. Every key is -1, so
// removing by key removes the front node: a long list is read in one pass.
std::vector<std::string> takeRoots(RunState& state) {
  std::vector<std::string> roots;
  while (const SearchRoot* root = state.query.rootList.at(0)) {
    roots.push_back(std::string(1, root->drive) + ":" + root->directory);
    state.query.rootList.removeByKey(-1);
  }
  return roots;
}

std::vector<std::string> takeSpecs(RunState& state) {
  std::vector<std::string> specs;
  while (const std::string* spec = state.query.specList.at(0)) {
    specs.push_back(*spec);
    state.query.specList.removeByKey(-1);
  }
  return specs;
}

struct Flags {
  bool commandMode;
  bool listingEnabled;
  bool byteCountOnly;
  bool operator==(const Flags&) const = default;
};
constexpr Flags kListing{false, true, false};
constexpr Flags kCommand{true, false, false};
constexpr Flags kByteCount{true, false, true};

std::ostream& operator<<(std::ostream& out, const Flags& flags) {
  return out << "{command " << flags.commandMode << ", listing " << flags.listingEnabled
             << ", byte count " << flags.byteCountOnly << "}";
}

struct QueryCase {
  std::string typed;               // the joined text with its typed case
  bool accepted;                   // whether parseQuery took it
  std::vector<std::string> roots;  // rootList, front to back
  std::vector<std::string> specs;  // specList, front to back
  std::string command;             // commandText
  Flags flags;
  std::string rest;    // the typed text left at parseCursor
  std::string output;  // what was printed
};

void expectQuery(const QueryCase& c) {
  RunState state;
  load(state, c.typed);
  const Outcome outcome = parse(state);
  const std::string where = "query: «" + c.typed + "»";
  EXPECT_EQ(outcome.accepted, c.accepted) << where;
  EXPECT_EQ(takeRoots(state), c.roots) << where;
  EXPECT_EQ(takeSpecs(state), c.specs) << where;
  EXPECT_EQ(state.query.commandText, c.command) << where;
  const Action action = state.query.action;
  EXPECT_EQ(
      (Flags{action != Action::kList, action == Action::kList, action == Action::kCountBytes}),
      c.flags)
      << where;
  ASSERT_LE(state.reader.parseCursor, state.reader.typedText.size()) << where;
  EXPECT_EQ(state.reader.typedText.substr(state.reader.parseCursor), c.rest) << where;
  EXPECT_EQ(outcome.output, c.output) << where;
}

TEST(QueryParser, SpecLists) {
  const std::vector<QueryCase> cases = {
      {"*.BAT,*.EXE,WIN??.EMT,S*.GIF",
       true,
       {"S:\\"},
       {"*.BAT", "*.EXE", "WIN??.EMT", "S*.GIF"},
       "",
       kListing,
       "",
       ""},
      {"*.exe;", true, {"S:\\"}, {"*.EXE"}, "", kListing, "", ""},
      {"C:\\WORK\\*.EXE", true, {"C:\\WORK"}, {"*.EXE"}, "", kListing, "", ""},
      {"C:\\*.EXE", true, {"C:\\"}, {"*.EXE"}, "", kListing, "", ""},
      {"C:*.EXE", true, {"C:\\"}, {"*.EXE"}, "", kListing, "", ""},
      {"*.EXE,,*.COM", true, {"S:\\"}, {"*.EXE", "*.COM"}, "", kListing, "", ""},
      {"*.EXE,", true, {"S:\\"}, {"*.EXE"}, "", kListing, "", ""},
      {"*.X ,*.Y", true, {"S:\\"}, {"*.X ", "*.Y"}, "", kListing, "", ""},  // blanks belong
      {"A-B.TXT", true, {"A:\\", "B:\\"}, {".TXT"}, "", kListing, "", ""},
      {"C:\\WORK.OLD;*.TXT", true, {"C:\\WORK.OLD"}, {"*.TXT"}, "", kListing, "", ""},
      {"c:\\my_dir\\*.exe", true, {"C:\\my_dir"}, {"*.EXE"}, "", kListing, "", ""},
      {"c:\\src\\my-app;*.o", true, {"C:\\src\\my-app"}, {"*.O"}, "", kListing, "", ""},
      {"caf\xC3\xA9*.txt", true, {"S:\\"}, {"CAF\xC3\xA9*.TXT"}, "", kListing, "", ""},
      // A bracket without a ";" before it is part of the spec; a leading blank too.
      {"*.EXE [DEL #1]", true, {"S:\\"}, {"*.EXE [DEL #1]"}, "", kListing, "", ""},
      {" [DEL #1]", true, {"S:\\"}, {" [DEL #1]"}, "", kListing, "", ""},
      // Equal range letters name one drive; a range then a list.
      {"D-D;*.X", true, {"D:\\"}, {"*.X"}, "", kListing, "", ""},
      {"D-D,A;*.X", true, {"A:\\", "D:\\"}, {"*.X"}, "", kListing, "", ""},
      {"D-F,A;*.GIF", true, {"A:\\", "D:\\", "E:\\", "F:\\"}, {"*.GIF"}, "", kListing, "", ""},
      {"1,C;*.X", true, {"S:\\"}, {"1", "C"}, "*.X", kCommand, "*.X", ""},
  };
  for (const QueryCase& c : cases) {
    expectQuery(c);
  }
}

TEST(QueryParser, CommandClauses) {
  const std::vector<QueryCase> cases = {
      {"*.BAK; [DEL #1]", true, {"S:\\"}, {"*.BAK"}, "DEL #1", kCommand, "[DEL #1]", ""},
      {"*.BAK; [DEL #1] NOW", true, {"S:\\"}, {"*.BAK"}, "DEL #1", kCommand, "[DEL #1] NOW", ""},
      {"*.BAK; [DEL #1", true, {"S:\\"}, {"*.BAK"}, "DEL #1", kCommand, "[DEL #1", ""},
      {"*.BAK; [ ]", true, {"S:\\"}, {"*.BAK"}, " ", kCommand, "[ ]", ""},
      {"*.BAK; [ COPY #1 A: ]",
       true,
       {"S:\\"},
       {"*.BAK"},
       " COPY #1 A: ",
       kCommand,
       "[ COPY #1 A: ]",
       ""},
      {"*.X;;[Y]", true, {"S:\\"}, {"*.X"}, "Y", kCommand, ";[Y]", ""},
      {"*.X; Y [Z] W", true, {"S:\\"}, {"*.X"}, "Z", kCommand, "Y [Z] W", ""},
      {"*.X;[A]B]", true, {"S:\\"}, {"*.X"}, "A", kCommand, "[A]B]", ""},
      {"*.X;[[A]", true, {"S:\\"}, {"*.X"}, "[A", kCommand, "[[A]", ""},
      // No brackets needed.
      {"d:\\my_dir;*.txt", true, {"D:\\my_dir"}, {"*.TXT"}, "", kListing, "", ""},
      {"*.X;DEL#1", true, {"S:\\"}, {"*.X"}, "DEL#1", kCommand, "DEL#1", ""},
      // The command keeps its typed case and its bytes; specs and roots are upper-cased.
      {"c,d;*.bak; [rm #1]", true, {"C:\\", "D:\\"}, {"*.BAK"}, "rm #1", kCommand, "[rm #1]", ""},
      {"*.txt;[echo \xC3\xA9 #1]",
       true,
       {"S:\\"},
       {"*.TXT"},
       "echo \xC3\xA9 #1",
       kCommand,
       "[echo \xC3\xA9 #1]",
       ""},
      // The byte-count keyword, in any case, as the whole text only.
      {"*.GIF; [BYTECOUNT]", true, {"S:\\"}, {"*.GIF"}, "BYTECOUNT", kByteCount, "[BYTECOUNT]", ""},
      {"*.gif; [ByteCount]", true, {"S:\\"}, {"*.GIF"}, "ByteCount", kByteCount, "[ByteCount]", ""},
      {"*.gif;bytecount", true, {"S:\\"}, {"*.GIF"}, "bytecount", kByteCount, "bytecount", ""},
      {"*.GIF; [BYTECOUNTS]",
       true,
       {"S:\\"},
       {"*.GIF"},
       "BYTECOUNTS",
       kCommand,
       "[BYTECOUNTS]",
       ""},
      {"*.GIF; [BYTECOUNT ]",
       true,
       {"S:\\"},
       {"*.GIF"},
       "BYTECOUNT ",
       kCommand,
       "[BYTECOUNT ]",
       ""},
      {"*.GIF; [ BYTECOUNT]",
       true,
       {"S:\\"},
       {"*.GIF"},
       " BYTECOUNT",
       kCommand,
       "[ BYTECOUNT]",
       ""},
      // Nothing but blanks is no command: every blank is skipped.
      {"*.X;", true, {"S:\\"}, {"*.X"}, "", kListing, "", ""},
      {"*.X", true, {"S:\\"}, {"*.X"}, "", kListing, "", ""},
      {"*.X; \t\n\v\f\r", true, {"S:\\"}, {"*.X"}, "", kListing, "", ""},
      {"*.X;\t[Y]", true, {"S:\\"}, {"*.X"}, "Y", kCommand, "[Y]", ""},
  };
  for (const QueryCase& c : cases) {
    expectQuery(c);
  }
}

TEST(QueryParser, RefusedQueriesPrintTheirMessage) {
  const std::vector<QueryCase> cases = {
      // No spec, or an empty first one.
      {"", false, {"S:\\"}, {}, "", kListing, "", kNoSpecs},
      {"C", false, {"C:\\"}, {}, "", kListing, "", kNoSpecs},
      {"C:", false, {"C:\\"}, {}, "", kListing, "", kNoSpecs},
      {"D-D", false, {"D:\\"}, {}, "", kListing, "", kNoSpecs},
      {"C:\\WORK;", false, {"C:\\WORK"}, {}, "", kListing, "", kNoSpecs},
      {";*.X", false, {"S:\\"}, {}, "", kListing, "*.X", kNoSpecs},
      {",*.EXE", false, {"S:\\"}, {"*.EXE"}, "", kListing, "", kNoSpecs},
      {",,,", false, {"S:\\"}, {}, "", kListing, "", kNoSpecs},
      // An empty command.
      {"*.BAK; []", false, {"S:\\"}, {"*.BAK"}, "", kListing, "[]", kBadCommand},
      {"*.BAK;]", false, {"S:\\"}, {"*.BAK"}, "", kListing, "]", kBadCommand},
      {"*.BAK; [", false, {"S:\\"}, {"*.BAK"}, "", kListing, "[", kBadCommand},
      {"*.BAK; x []", false, {"S:\\"}, {"*.BAK"}, "", kListing, "x []", kBadCommand},
      {"*.BAK; []ByteCount", false, {"S:\\"}, {"*.BAK"}, "", kListing, "[]ByteCount", kBadCommand},
  };
  for (const QueryCase& c : cases) {
    expectQuery(c);
  }
}

TEST(QueryParser, ABatchTokenMustBeAWordOutsideQuotesAndAloneOfItsKind) {
  const std::string notAWord =
      "\n\nError in Dos Command!\n"
      "#* must stand alone as a word, outside quotes, ie: [DO THIS #*]\n";
  const std::string both =
      "\n\nError in Dos Command!\n"
      "Use #1 (a command per file) or #* (a command per directory), not both\n";
  const struct {
    CommandSyntax syntax;
    const char* command;
    const std::string& printed;  // empty: accepted
  } cases[] = {
      {CommandSyntax::kPosixShell, "rm #*", ""},
      {CommandSyntax::kPosixShell, "mv #* ../old", ""},
      {CommandSyntax::kPosixShell, "tar rf ../all.tar #*", ""},
      {CommandSyntax::kPosixShell, "rm -f #*;echo done", ""},
      {CommandSyntax::kPosixShell, "(rm #*)|cat", ""},
      {CommandSyntax::kPosixShell, "ls #*\nwc -c #*", ""},
      {CommandSyntax::kPosixShell, "echo # #2 #1", ""},
      {CommandSyntax::kPosixShell, "echo '#' \"*\"", ""},
      {CommandSyntax::kPosixShell, "rm '#*'", notAWord},
      {CommandSyntax::kPosixShell, "rm \"#*\"", notAWord},
      {CommandSyntax::kPosixShell, "rm x#*", notAWord},
      {CommandSyntax::kPosixShell, "rm #*.bak", notAWord},
      {CommandSyntax::kPosixShell, "rm ''#*", notAWord},
      {CommandSyntax::kPosixShell, "rm \\#*", notAWord},
      {CommandSyntax::kPosixShell, "rm $#*", notAWord},
      {CommandSyntax::kPosixShell, "rm #*#*", notAWord},
      {CommandSyntax::kPosixShell, "echo \"$(rm #*)\"", notAWord},
      {CommandSyntax::kPosixShell, "rm #* #1", both},
      {CommandSyntax::kPosixShell, "mv '#1' \"#*\"", both},
      {CommandSyntax::kCmd, "del #*", ""},
      {CommandSyntax::kCmd, "del /q #*&echo done", ""},
      {CommandSyntax::kCmd, "del \"#*\"", notAWord},
      {CommandSyntax::kCmd, "del ^#*", notAWord},
      {CommandSyntax::kCmd, "echo %#*%", notAWord},
      {CommandSyntax::kCmd, "copy #*.old x", notAWord},
      {CommandSyntax::kCmd, "copy #* #1.old", both},
  };
  for (const auto& c : cases) {
    RunState state;
    load(state, std::string("*.X; [") + c.command + "]");
    const std::string where = std::string("command [") + c.command + "]";
    const Outcome outcome = parse(state, c.syntax);
    EXPECT_EQ(outcome.accepted, c.printed.empty()) << where;
    EXPECT_EQ(outcome.output, c.printed) << where;
  }
  // The byte-count keyword is no template.
  RunState state;
  load(state, "*.X; [bytecount]");
  EXPECT_TRUE(parse(state).accepted);
}

TEST(QueryParser, MessagesAreExact) {
  // What the whole program prints, from the arguments to its status.
  const struct {
    std::vector<std::string> arguments;
    const char* printed;
  } cases[] = {
      {{"c:\\work;"},
       "\n\nPlease define file specs to search for!\n"
       "Type vTQ /? (or) vTQ HELP, if you need assistance\n"},
      {{"*.bak;", "[]"},
       "\n\nError in Dos Command!\n"
       "Make sure it was surrounded by brackets, ie: [DO THIS #1]\n"},
      {{"*.bak;", "[rm", "'#*']"},
       "\n\nError in Dos Command!\n"
       "#* must stand alone as a word, outside quotes, ie: [DO THIS #*]\n"},
      {{"*.bak;", "[mv", "#*", "#1.old]"},
       "\n\nError in Dos Command!\n"
       "Use #1 (a command per file) or #* (a command per directory), not both\n"},
  };
  for (const auto& c : cases) {
    FakePlatform fake;
    fake.addDrive('C');
    fake.setCurrent('C', "\\");
    RunState state;
    EXPECT_EQ(main(state, fake, c.arguments), 1) << c.arguments.front();
    const std::string printed(c.printed);
    ASSERT_GE(fake.output.size(), printed.size()) << fake.output;
    EXPECT_EQ(fake.output.substr(fake.output.size() - printed.size()), printed) << fake.output;
  }
}

// The join and the parse together, from the words a shell hands over.
TEST(QueryParser, JoinedArguments) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> roots;
    std::vector<std::string> specs;
    std::string command;
  };
  const std::vector<Case> cases = {
      {{"c,d;", "*.bak;", "[rm", "#1]"}, {"C:\\", "D:\\"}, {"*.BAK"}, "rm #1"},
      {{"a,b,", "h-j;", "*.exe,", "*.com"},
       {"A:\\", "B:\\", "H:\\", "I:\\", "J:\\"},
       {"*.EXE", "*.COM"},
       ""},
      // Without brackets the blanks between the command's words are lost.
      {{"*.bak;", "del", "#1"}, {"S:\\"}, {"*.BAK"}, "del#1"},
      {{"*.bak;", "x[y", "[z"}, {"S:\\"}, {"*.BAK"}, "y [z"},
      {{"[Del", "#1]"}, {"S:\\"}, {" [DEL #1]"}, ""},
  };
  for (const Case& c : cases) {
    RunState state;
    state.startLocation.drive = 'S';
    state.reader = joinArguments(c.words);
    std::string where = "words:";
    for (const std::string& word : c.words) {
      where += " «" + word + "»";
    }
    const Outcome outcome = parse(state);
    EXPECT_TRUE(outcome.accepted) << where;
    EXPECT_EQ(takeRoots(state), c.roots) << where;
    EXPECT_EQ(takeSpecs(state), c.specs) << where;
    EXPECT_EQ(state.query.commandText, c.command) << where;
    EXPECT_EQ(outcome.output, "") << where;
  }
}

TEST(QueryParser, NothingIsCutShort) {
  const std::string spec = std::string(20000, 'S') + "*.X";
  const std::string command = "echo " + std::string(20000, 'c') + " #1";
  const std::string directory = "\\" + std::string(20000, 'D');
  RunState state;
  load(state, "C:" + directory + ";" + spec + ";[" + command + "]");
  ASSERT_TRUE(parse(state).accepted);
  EXPECT_EQ(takeRoots(state), std::vector<std::string>{"C:" + directory});
  EXPECT_EQ(takeSpecs(state), std::vector<std::string>{upperAscii(spec)});
  EXPECT_EQ(state.query.commandText, command);
}

TEST(QueryParser, ParseCommandWithoutTypedCopyUsesTheQueryText) {
  RunState state;
  state.reader.queryText = "[DEL #1]";
  EXPECT_TRUE(parseCommand(state.reader, state.query));
  EXPECT_EQ(state.query.commandText, "DEL #1");
}

// The spec list written as its definition reads: one call per spec, each inserted at the front
// once the call for the rest has returned.
class RecursiveSpecModel {
 public:
  explicit RecursiveSpecModel(std::string text) : text_(std::move(text)) {}
  bool parse() {
    std::string spec;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == ';') {
        break;
      }
      if (c == ',') {
        parse();
        break;
      }
      spec.push_back(c);
    }
    if (spec.empty()) {
      return false;
    }
    specs.push_front(spec);
    return true;
  }
  std::size_t position() const { return pos_; }
  std::deque<std::string> specs;

 private:
  std::string text_;
  std::size_t pos_ = 0;
};

TEST(QueryParser, SpecsReadLikeTheRecursiveDefinition) {
  const std::string alphabet = "AB*.,; [";
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t length = random() % 12;
    for (std::size_t i = 0; i < length; ++i) {
      text.push_back(alphabet[random() % alphabet.size()]);
    }
    RecursiveSpecModel model(text);
    const bool expected = model.parse();
    RunState state;
    state.reader.queryText = text;
    EXPECT_EQ(parseSpecs(state.reader, state.query), expected) << "specs: «" << text << "»";
    EXPECT_EQ(takeSpecs(state), std::vector<std::string>(model.specs.begin(), model.specs.end()))
        << "specs: «" << text << "»";
    EXPECT_EQ(state.reader.parseCursor, model.position()) << "specs: «" << text << "»";
    if (HasFailure()) {
      break;
    }
  }
}

// What every parse must leave behind, whatever it was fed.
void expectSoundResult(const std::string& typed) {
  RunState state;
  load(state, typed);
  const Outcome outcome = parse(state);
  const bool accepted = outcome.accepted;
  const std::string where = "query of " + std::to_string(typed.size()) + " bytes: «" +
                            typed.substr(0, 80) + (typed.size() > 80 ? "…" : "") + "»";
  ASSERT_LE(state.reader.parseCursor, state.reader.queryText.size()) << where;
  if (!accepted) {
    const TemplateUse use =
        checkCommandTemplate(state.query.commandText, CommandSyntax::kPosixShell).use;
    const std::string& output = outcome.output;
    EXPECT_TRUE(
        output == kNoSpecs || output == kBadCommand ||
        (output == queryErrorText(QueryError::kBatchNotAWord) &&
         use == TemplateUse::kBatchNotAWord) ||
        (output == queryErrorText(QueryError::kBothTokens) && use == TemplateUse::kBothTokens))
        << where;
    return;
  }
  EXPECT_EQ(outcome.output, "") << where;
  // One action: listing without a command, a byte count or a command with one.
  EXPECT_EQ(state.query.action != Action::kList, !state.query.commandText.empty()) << where;
  const std::vector<std::string> roots = takeRoots(state);
  ASSERT_FALSE(roots.empty()) << where;
  for (const std::string& root : roots) {
    ASSERT_TRUE(root[0] >= 'A' && root[0] <= 'Z') << where << " root " << root;
    ASSERT_EQ(root.substr(1, 2), ":\\") << where << " root " << root;
  }
  const std::vector<std::string> specs = takeSpecs(state);
  ASSERT_FALSE(specs.empty()) << where;
  for (const std::string& spec : specs) {
    ASSERT_FALSE(spec.empty()) << where;
  }
}

std::string randomText(std::mt19937& random, std::size_t length) {
  static const std::string common = ",;-:\\[] \tAZaz09*.?#";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    if (random() % 5 == 0) {
      text.push_back(static_cast<char>(128 + random() % 128));
    } else {
      text.push_back(common[random() % common.size()]);
    }
  }
  return text;
}

std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) {
    text += piece;
  }
  return text;
}

TEST(QueryParser, SurvivesRandomAndAdversarialQueries) {
  std::mt19937 random(1234);
  for (int round = 0; round < 5000; ++round) {
    expectSoundResult(randomText(random, random() % 48));
  }
  for (int round = 0; round < 20; ++round) {
    expectSoundResult(randomText(random, 5000 + random() % 20000));
  }
  const std::size_t kLong = 100000;
  for (const std::string piece :
       {",", ";", "-", ":", "\\", "[", "]", "\xFF", "A,", "A-B,", "C:,", "C:\\,", "*,", "*;"}) {
    expectSoundResult(repeated(piece, kLong));
    expectSoundResult("C," + repeated(piece, kLong));
    expectSoundResult("*.X;" + repeated(piece, kLong));
  }
  expectSoundResult("C:" + repeated("\\", kLong) + ";*.X");
  expectSoundResult(repeated("A-Z,", kLong / 4) + "*.X");
  expectSoundResult(repeated("*.X,", kLong) + "[" + repeated("]", kLong));
}

}  // namespace
}  // namespace vtq

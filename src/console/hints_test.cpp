#include "console/hints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run.h"
#include "platform/fake/fake_platform.h"
#include "query/query_parser.h"

namespace vtq {
namespace {

constexpr const char* kSlash =
    "vtq: note: no file name holds \"/\"; a start directory goes in the first clause, as in "
    "\".\\src; *.log\"\n";

// The query as the shell hands it over in one argument, joined and parsed as a run does.
struct Parsed {
  RunState state;
  bool accepted = false;
};

void parse(Parsed& parsed, const std::string& argument) {
  parsed.state.startLocation.drive = 'C';
  parsed.state.reader = joinArguments(splitArguments({argument}));
  parsed.accepted = parseQuery(parsed.state.reader, parsed.state.query, parsed.state.startLocation,
                               CommandSyntax::kPosixShell) == QueryError::kNone;
}

std::vector<std::string> hintsFor(const std::string& argument) {
  Parsed parsed;
  parse(parsed, argument);
  EXPECT_TRUE(parsed.accepted) << argument;
  return queryHints(parsed.state.reader, parsed.state.query);
}

TEST(QueryHints, NotesThePartsThatCannotMeanWhatTheyLookLike) {
  struct Case {
    std::string argument;
    std::vector<std::string> hints;
  };
  const std::vector<Case> cases = {
      // Meant as two start directories: they are read as specs, and the real specs are dropped.
      {"logs, src; *.log; [rm #1]",
       {"vtq: note: \"*.log; \" before \"[\" is not part of the query\n"}},
      {"*.x;;[y]", {"vtq: note: \";\" before \"[\" is not part of the query\n"}},
      {"*.Bak; [del #1] Now", {"vtq: note: \"Now\" after \"]\" is not part of the query\n"}},
      {"*.bak; x [del #1] y]",
       {"vtq: note: \"x \" before \"[\" is not part of the query\n",
        "vtq: note: \"y]\" after \"]\" is not part of the query\n"}},
      // Start directories written with "/": the first clause is no root, so they become specs,
      // and what follows runs as the command.
      {"./src; *.log",
       {kSlash,
        "vtq: note: \"*.log\" is run as a command for every match; a command goes in brackets\n"}},
      {"~/src; *.log",
       {kSlash,
        "vtq: note: \"*.log\" is run as a command for every match; a command goes in brackets\n"}},
      {"d:/sub; *.bak",
       {kSlash,
        "vtq: note: \"*.bak\" is run as a command for every match; a command goes in brackets\n"}},
      {"*.txt, notes/*.txt", {kSlash}},
      {"a/b, c/d; [wc #1]", {kSlash}},
      // A command without brackets whose first word is a wildcard or a name the specs match.
      {"*.c; *.H; *.txt",
       {"vtq: note: \"*.H;*.txt\" is run as a command for every match; a command goes in "
        "brackets\n"}},
      {"*.c; Main.c",
       {"vtq: note: \"Main.c\" is run as a command for every match; a command goes in brackets\n"}},
      {"*.c, *.h; x.H",
       {"vtq: note: \"x.H\" is run as a command for every match; a command goes in brackets\n"}},
      {"*.c; ma?n.o",
       {"vtq: note: \"ma?n.o\" is run as a command for every match; a command goes in brackets\n"}},
      {"*.c; *.h]",
       {"vtq: note: \"*.h\" is run as a command for every match; a command goes in "
        "brackets\n"}},
      // Ordinary queries earn none.
      {"*.txt", {}},
      {"c:\\src; *.c, *.h; [wc #1]", {}},
      {"*.*; [ByteCount]", {}},
      {"*.*; ByteCount", {}},
      {".\\src; *.log", {}},
      {"*.bak; [del #1]   ", {}},
      {"*.bak; [del #1", {}},
      {"*.bak; del #1", {}},  // a bracketless command that is no spec is the grammar's own
      {"*.c; make.exe", {}},
      {"*.bak; [cp #1 /tmp/x]", {}},  // a "/" in the command is no spec's
      {"[del #1]", {}},               // one spec, " [DEL #1]": the clause is never reached
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hintsFor(c.argument), c.hints) << "query: «" << c.argument << "»";
  }
}

TEST(QueryHints, AreWrittenToStandardErrorAfterALineBreak) {
  Parsed parsed;
  parse(parsed, "./src; *.log");
  ASSERT_TRUE(parsed.accepted);
  FakePlatform platform;
  writeQueryHints(parsed.state.reader, parsed.state.query, platform);
  EXPECT_EQ(platform.output, "");
  EXPECT_EQ(platform.errors,
            std::string("\n") + kSlash +
                "vtq: note: \"*.log\" is run as a command for every match; a command goes in "
                "brackets\n");

  Parsed ordinary;
  parse(ordinary, "*.txt");
  ASSERT_TRUE(ordinary.accepted);
  FakePlatform quiet;
  writeQueryHints(ordinary.state.reader, ordinary.state.query, quiet);
  EXPECT_EQ(quiet.errors, "");
  EXPECT_EQ(quiet.output, "");
}

}  // namespace
}  // namespace vtq

#include "query/root_parser.h"
#include "app/run_state.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vtq {
namespace {

// Takes every root out of the list, front to back, as "D:\DIR". Every key is -1, so removing
// by key removes the front node: a long list is read in one pass, not one walk per position.
std::vector<std::string> takeRoots(RunState& state) {
  std::vector<std::string> roots;
  while (const SearchRoot* root = state.query.rootList.at(0)) {
    roots.push_back(std::string(1, root->drive) + ":" + root->directory);
    state.query.rootList.removeByKey(-1);
  }
  return roots;
}

struct RootCase {
  std::string text;                // queryText, upper-case as the join leaves it
  bool accepted;                   // what parseRoots returns
  std::vector<std::string> roots;  // rootList, front to back
  std::string rest;                // the text left at parseCursor
};

TEST(RootParser, ReadsTheRootClause) {
  const std::vector<RootCase> cases = {
      // Letters and lists.
      {"C,D,E;*.EXE", true, {"C:\\", "D:\\", "E:\\"}, "*.EXE"},
      {"X", true, {"X:\\"}, ""},
      {"C;D", true, {"C:\\"}, "D"},
      {"C,*.EXE", true, {"C:\\"}, "*.EXE"},  // a "," may stand for the ";"
      {"C,", true, {"C:\\"}, ""},
      {"C,,D", true, {"C:\\"}, ",D"},
      {"C,\xC9", true, {"C:\\"}, "\xC9"},
      // Ranges, in either direction, and what comes after them.
      {"D-F", true, {"D:\\", "E:\\", "F:\\"}, ""},
      {"F-D", true, {"D:\\", "E:\\", "F:\\"}, ""},
      {"A,B,H-J;*.EXE,*.COM", true, {"A:\\", "B:\\", "H:\\", "I:\\", "J:\\"}, "*.EXE,*.COM"},
      {"D-F,A;*.GIF", true, {"A:\\", "D:\\", "E:\\", "F:\\"}, "*.GIF"},
      {"A-B,D-E;*.X", true, {"D:\\", "E:\\", "A:\\", "B:\\"}, "*.X"},
      {"A-B,C-D,E;*.X", true, {"E:\\", "C:\\", "D:\\", "A:\\", "B:\\"}, "*.X"},
      {"A:\\X,B-C,D;S", true, {"A:\\X", "D:\\", "B:\\", "C:\\"}, "S"},
      {"A-B.TXT", true, {"A:\\", "B:\\"}, ".TXT"},
      {"A-B;C", true, {"A:\\", "B:\\"}, "C"},
      {"C-E D", true, {"C:\\", "D:\\", "E:\\"}, " D"},
      {"D-D", true, {"D:\\"}, ""},
      {"D-D,A", true, {"A:\\", "D:\\"}, ""},
      {"C-1", false, {}, "C-1"},
      {"C-", false, {}, "C-"},
      {"C-;", false, {}, "C-;"},
      {"A,C-1", true, {"A:\\"}, "C-1"},
      // A drive and a colon.
      {"C:", true, {"C:\\"}, ""},
      {"C:,D", true, {"C:\\", "D:\\"}, ""},
      {"C:;X", true, {"C:\\"}, "X"},
      {"C:*.EXE", true, {"C:\\"}, "*.EXE"},
      {"C:.", true, {"C:\\"}, "."},
      {"A,C:*.EXE", true, {"A:\\", "C:\\"}, "*.EXE"},
      // Start directories: names of letters, digits, bytes of 128 and above and the punctuation
      // DOS names hold, with "\" between them; no trailing "\".
      {"A:\\GAMES,B:\\FUN,C:\\GIFS;*.*", true, {"A:\\GAMES", "B:\\FUN", "C:\\GIFS"}, "*.*"},
      {"D:\\WORK", true, {"D:\\WORK"}, ""},
      {"D:\\WORK\\", true, {"D:\\WORK"}, ""},
      {"D:\\", true, {"D:\\"}, ""},
      {"C:\\\\", true, {"C:\\"}, ""},
      {"C:\\WORK\\*.EXE", true, {"C:\\WORK"}, "*.EXE"},
      {"C:\\MY_DIR\\*.EXE", true, {"C:\\MY_DIR"}, "*.EXE"},
      {"C:\\*.EXE", true, {"C:\\"}, "*.EXE"},
      {"D:\\MY_DIR", true, {"D:\\MY_DIR"}, ""},
      {"C:\\SRC\\MY-APP;*.O", true, {"C:\\SRC\\MY-APP"}, "*.O"},
      {"C:\\WORK.OLD;*.TXT", true, {"C:\\WORK.OLD"}, "*.TXT"},
      {"C:\\!#$%&'()+-.=@^_`{}~;X", true, {"C:\\!#$%&'()+-.=@^_`{}~"}, "X"},
      {"C:\\W0RK2\\SUB9;X", true, {"C:\\W0RK2\\SUB9"}, "X"},
      {"C:\\A\xC9\x80\xFF;X", true, {"C:\\A\xC9\x80\xFF"}, "X"},
      {"D:\\WORK,*.TXT", true, {"D:\\WORK"}, "*.TXT"},
      {"A,B,C:\\X\\Y", true, {"A:\\", "B:\\", "C:\\X\\Y"}, ""},
      // What ends a start directory, left for the spec parser.
      {"C:\\A B", true, {"C:\\A"}, " B"},
      {"C:\\A\tB", true, {"C:\\A"}, "\tB"},
      {"C:\\A?", true, {"C:\\A"}, "?"},
      {"C:\\A[B]", true, {"C:\\A"}, "[B]"},
      {"C:\\A]", true, {"C:\\A"}, "]"},
      {"C:\\A<B", true, {"C:\\A"}, "<B"},
      {"C:\\A>B", true, {"C:\\A"}, ">B"},
      {"C:\\A:B", true, {"C:\\A"}, ":B"},
      {"C:\\A\"B", true, {"C:\\A"}, "\"B"},
      {"C:\\A/B", true, {"C:\\A"}, "/B"},
      {"C:\\A|B", true, {"C:\\A"}, "|B"},
      {"C:\\A\x7F", true, {"C:\\A"}, "\x7F"},
      {"C:\\A\x01", true, {"C:\\A"}, "\x01"},
      {std::string("C:\\A\0B", 6), true, {"C:\\A"}, std::string("\0B", 2)},
      // Empty names, "." and "..": never above the root.
      {"C:\\\\B", true, {"C:\\B"}, ""},
      {"C:\\A\\\\\\B\\\\", true, {"C:\\A\\B"}, ""},
      {"C:\\.", true, {"C:\\"}, ""},
      {"C:\\A\\.\\B\\.", true, {"C:\\A\\B"}, ""},
      {"C:\\A\\..", true, {"C:\\"}, ""},
      {"C:\\A\\B\\..\\C", true, {"C:\\A\\C"}, ""},
      {"C:\\..\\..\\A", true, {"C:\\A"}, ""},
      {"C:\\A\\..\\..\\..\\B;X", true, {"C:\\B"}, "X"},
      {"C:\\...\\.A\\A..", true, {"C:\\...\\.A\\A.."}, ""},  // other dotted names are names
      {"C:\\..*.EXE", true, {"C:\\"}, "*.EXE"},
      // Not a root: nothing consumed.
      {"", false, {}, ""},
      {"*.EXE", false, {}, "*.EXE"},
      {"WIN??.EMT", false, {}, "WIN??.EMT"},
      {"1,C;*.X", false, {}, "1,C;*.X"},
      {"\xC9,D", false, {}, "\xC9,D"},
      {" C", false, {}, " C"},
      {std::string("C\0D", 3), false, {}, std::string("C\0D", 3)},
  };
  for (const RootCase& c : cases) {
    RunState state;
    state.reader.queryText = c.text;
    const bool accepted = parseRoots(state.reader, state.query, state.startLocation);
    EXPECT_EQ(accepted, c.accepted) << "query: «" << c.text << "»";
    EXPECT_EQ(takeRoots(state), c.roots) << "query: «" << c.text << "»";
    ASSERT_LE(state.reader.parseCursor, c.text.size()) << "query: «" << c.text << "»";
    EXPECT_EQ(c.text.substr(state.reader.parseCursor), c.rest) << "query: «" << c.text << "»";
  }
}

TEST(RootParser, ReadsFromTheCursorNotTheStart) {
  RunState state;
  state.reader.queryText = "*.X;C:\\A;B";
  state.reader.parseCursor = 4;
  EXPECT_TRUE(parseRoots(state.reader, state.query, state.startLocation));
  EXPECT_EQ(takeRoots(state), std::vector<std::string>{"C:\\A"});
  EXPECT_EQ(state.reader.parseCursor, 9u);
}

TEST(RootParser, LowerCaseTextStillGivesUpperCaseDrives) {
  RunState state;
  state.reader.queryText = "c:\\work,b-a";
  EXPECT_TRUE(parseRoots(state.reader, state.query, state.startLocation));
  EXPECT_EQ(takeRoots(state), (std::vector<std::string>{"C:\\WORK", "A:\\", "B:\\"}));
}

TEST(RootParser, StartDirectoriesKeepTheCaseAsTyped) {
  const struct {
    const char* typed;
    const char* roots;  // front to back, joined by blanks
  } cases[] = {
      {"c:\\Projects\\dup;*.c", "C:\\Projects\\dup"},
      {"a:\\x,b:\\Y\\..\\z\xC3\xA9;*", "A:\\x B:\\z\xC3\xA9"},
      {"d:\\MiXeD\\*.txt", "D:\\MiXeD"},
  };
  for (const auto& c : cases) {
    RunState state;
    state.reader.typedText = c.typed;
    state.reader.queryText = c.typed;
    for (char& letter : state.reader.queryText) {
      letter = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
    }
    EXPECT_TRUE(parseRoots(state.reader, state.query, state.startLocation)) << c.typed;
    std::string roots;
    for (const std::string& root : takeRoots(state)) {
      roots += (roots.empty() ? "" : " ") + root;
    }
    EXPECT_EQ(roots, c.roots) << c.typed;
  }
}

TEST(RootParser, WholeAlphabetRange) {
  RunState state;
  state.reader.queryText = "Z-A";
  EXPECT_TRUE(parseRoots(state.reader, state.query, state.startLocation));
  const std::vector<std::string> roots = takeRoots(state);
  ASSERT_EQ(roots.size(), 26u);
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    EXPECT_EQ(roots[letter - 'A'], std::string(1, letter) + ":\\");
  }
}

TEST(RootParser, StartDirectoryHasNoLengthLimit) {
  const std::string directory = "\\" + std::string(5000, 'A') + "\\" + std::string(5000, '7');
  RunState state;
  state.reader.queryText = "C:" + directory + "\\;*.X";
  EXPECT_TRUE(parseRoots(state.reader, state.query, state.startLocation));
  ASSERT_NE(state.query.rootList.at(0), nullptr);
  EXPECT_EQ(state.query.rootList.at(0)->directory, directory);
  EXPECT_EQ(state.reader.queryText.substr(state.reader.parseCursor), "*.X");
}

TEST(RootParser, ThousandsOfItemsKeepTheirOrder) {
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; i < 40000; ++i) {
    const char letter = static_cast<char>('A' + i % 26);
    text += std::string(1, letter) + ",";
    expected.push_back(std::string(1, letter) + ":\\");
  }
  text += "X-Y;*.Z";
  expected.push_back("X:\\");
  expected.push_back("Y:\\");
  RunState state;
  state.reader.queryText = text;
  EXPECT_TRUE(parseRoots(state.reader, state.query, state.startLocation));
  EXPECT_EQ(takeRoots(state), expected);
  EXPECT_EQ(text.substr(state.reader.parseCursor), "*.Z");
}

TEST(RootParser, DefaultRootIsTheWholeStartDrive) {
  RunState state;
  state.startLocation.drive = 'S';
  state.startLocation.directory = "\\WORK\\SUB";
  state.reader.queryText = "A";
  ASSERT_TRUE(parseRoots(state.reader, state.query, state.startLocation));
  addDefaultRoot(state.query, state.startLocation);
  EXPECT_EQ(takeRoots(state), (std::vector<std::string>{"S:\\", "A:\\"}));
}

// "." is the start directory as the host gave it, names with blanks and separators included; a
// directory typed below it is read as any typed directory is, in the case typed.
TEST(RootParser, DotIsTheStartDirectoryOfTheStartDrive) {
  struct Case {
    std::string typed;               // as typed; the query text is its upper-case form
    std::vector<std::string> roots;  // rootList, front to back
    std::string rest;                // the typed text left at parseCursor
  };
  const std::vector<Case> cases = {
      {".", {"S:\\Work\\My Dir; a,b"}, ""},
      {".;*.txt", {"S:\\Work\\My Dir; a,b"}, "*.txt"},
      {".,d;*.bak", {"S:\\Work\\My Dir; a,b", "D:\\"}, "*.bak"},
      {"d,.;*.bak", {"D:\\", "S:\\Work\\My Dir; a,b"}, "*.bak"},
      {"a-b,.,c:\\x;*", {"S:\\Work\\My Dir; a,b", "C:\\x", "A:\\", "B:\\"}, "*"},
      {".,*.txt", {"S:\\Work\\My Dir; a,b"}, "*.txt"},
      {".\\;x", {"S:\\Work\\My Dir; a,b"}, "x"},
      {".\\.;x", {"S:\\Work\\My Dir; a,b"}, "x"},
      {".\\sub\\Dir;x", {"S:\\Work\\My Dir; a,b\\sub\\Dir"}, "x"},
      {".\\sub\\;x", {"S:\\Work\\My Dir; a,b\\sub"}, "x"},
      {".\\*.exe", {"S:\\Work\\My Dir; a,b"}, "*.exe"},
      {".\\sub\\*.exe", {"S:\\Work\\My Dir; a,b\\sub"}, "*.exe"},
      {".\\..;x", {"S:\\Work"}, "x"},
      {".\\..\\X;x", {"S:\\Work\\X"}, "x"},
      {".\\..\\Other,.;x", {"S:\\Work\\Other", "S:\\Work\\My Dir; a,b"}, "x"},
      {".\\..\\..\\..\\..;x", {"S:\\"}, "x"},
      {".\\sub.old;x", {"S:\\Work\\My Dir; a,b\\sub.old"}, "x"},
      // A dot that does not stand alone is part of a spec.
      {". x", {}, ". x"},  // as "C x" is no drive
      {".txt", {}, ".txt"},
      {"..;x", {}, "..;x"},
      {"..\\x;y", {}, "..\\x;y"},
      {".*", {}, ".*"},
      {".?", {}, ".?"},
      {".:;x", {}, ".:;x"},
      {"*.", {}, "*."},
  };
  for (const Case& c : cases) {
    RunState state;
    state.startLocation = {'S', "\\Work\\My Dir; a,b"};
    state.reader.typedText = c.typed;
    for (char typed : c.typed) {
      state.reader.queryText.push_back(typed >= 'a' && typed <= 'z' ? char(typed - 'a' + 'A')
                                                                    : typed);
    }
    EXPECT_EQ(parseRoots(state.reader, state.query, state.startLocation), !c.roots.empty())
        << "typed: «" << c.typed << "»";
    EXPECT_EQ(takeRoots(state), c.roots) << "typed: «" << c.typed << "»";
    EXPECT_EQ(c.typed.substr(state.reader.parseCursor), c.rest) << "typed: «" << c.typed << "»";
  }
}

// At the root of its drive, "." is that whole drive.
TEST(RootParser, DotAtTheRootOfTheStartDriveIsTheWholeDrive) {
  RunState state;
  state.startLocation = {'D', "\\"};
  state.reader.queryText = ".,.\\SUB;*.X";
  EXPECT_TRUE(parseRoots(state.reader, state.query, state.startLocation));
  EXPECT_EQ(takeRoots(state), (std::vector<std::string>{"D:\\", "D:\\SUB"}));
}

TEST(RootParser, CopyStartDirectoryStopsAtTheFirstOtherCharacter) {
  struct Case {
    std::string text;       // starting on the "\"
    std::string directory;  // what the copy gives
    std::string rest;       // what it leaves
  };
  const std::vector<Case> cases = {
      {"\\", "\\", ""},
      {"\\\\", "\\", ""},
      {"\\A\\\\", "\\A", ""},
      {"\\WORK\\", "\\WORK", ""},
      {"\\WORK\\*.EXE", "\\WORK", "*.EXE"},
      {"\\MY_DIR", "\\MY_DIR", ""},
      {"\\A B", "\\A", " B"},
      {"\\A-B", "\\A-B", ""},
      {"\\A:B", "\\A", ":B"},
      {"\\A,B", "\\A", ",B"},
      {"\\A;B", "\\A", ";B"},
      {"\\A*B", "\\A", "*B"},
  };
  for (const Case& c : cases) {
    RunState state;
    state.reader.queryText = c.text;
    SearchRoot target;
    target.drive = 'C';
    copyStartDirectory(state.reader, target);
    EXPECT_EQ(target.directory, c.directory) << "text: «" << c.text << "»";
    EXPECT_EQ(c.text.substr(state.reader.parseCursor), c.rest) << "text: «" << c.text << "»";
    EXPECT_EQ(target.drive, 'C') << "text: «" << c.text << "»";
  }
}

// The root clause written as its definition reads: one call per item, each single root inserted
// at the front after the call for the rest has returned, a range before it. The parser is a
// loop; this keeps it honest about order and cursor on every short combination.
class RecursiveRootModel {
 public:
  explicit RecursiveRootModel(std::string text) : text_(std::move(text)) {}

  bool parse() {
    const int c0 = at(pos_);
    const int c1 = at(pos_ + 1);
    const int c2 = at(pos_ + 2);
    if (c0 == '.' && (c1 == kEnd || c1 == ',' || c1 == ';' || c1 == '\\')) {
      ++pos_;
      std::string directory = kStartDirectory;
      if (c1 == '\\') {
        directory = readDirectory({"HOME", "ME"});
        follow();
      } else if (c1 == ',') {
        ++pos_;
        parse();
      } else if (c1 == ';') {
        ++pos_;
      }
      roots.push_front(std::string(1, kStartDrive) + ":" + directory);
      return true;
    }
    if (!letter(c0)) {
      return false;
    }
    std::string directory = "\\";
    bool range = false;
    if (c1 == kEnd) {
      pos_ += 1;
    } else if (c1 == ',') {
      pos_ += 2;
      parse();
    } else if (c1 == ';') {
      pos_ += 2;
    } else if (c1 == '-') {
      if (!letter(c2)) {
        return false;
      }
      range = true;
      for (int l = std::max(c0, c2); l >= std::min(c0, c2); --l) {
        roots.push_front(std::string(1, static_cast<char>(l)) + ":\\");
      }
      pos_ += 3;
      follow();
    } else if (c1 == ':') {
      pos_ += 2;
      if (c2 == ',') {
        ++pos_;
        parse();
      } else if (c2 == ';') {
        ++pos_;
      } else if (c2 == '\\') {
        directory = readDirectory({});
        follow();
      }
    } else {
      return false;
    }
    if (!range) {
      roots.push_front(std::string(1, static_cast<char>(c0)) + ":" + directory);
    }
    return true;
  }

  std::size_t position() const { return pos_; }
  std::deque<std::string> roots;

  // Where "." leads: the start location the parser is given.
  static constexpr char kStartDrive = 'S';
  static constexpr const char* kStartDirectory = "\\HOME\\ME";

 private:
  static constexpr int kEnd = -1;

  // The typed names at the cursor, after the names `start` already leads through.
  std::string readDirectory(std::vector<std::string> names) {
    names.emplace_back();
    for (; nameChar(at(pos_)) || at(pos_) == '\\'; ++pos_) {
      if (at(pos_) == '\\') {
        names.emplace_back();
      } else {
        names.back().push_back(text_[pos_]);
      }
    }
    // Resolved from the last name backwards: each ".." skips one name before it.
    std::deque<std::string> kept;
    int skip = 0;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
      if (*name == "..") {
        ++skip;
      } else if (name->empty() || *name == ".") {
        continue;
      } else if (skip > 0) {
        --skip;
      } else {
        kept.push_front(*name);
      }
    }
    std::string directory = "\\";
    for (const std::string& name : kept) {
      directory += (directory == "\\" ? "" : "\\") + name;
    }
    return directory;
  }
  static bool letter(int c) { return c >= 'A' && c <= 'Z'; }
  static bool nameChar(int c) {
    return c >= 128 || letter(c) || (c >= '0' && c <= '9') ||
           (c > 0 &&
            std::string_view("!#$%&'()+-.=@^_`{}~").find(char(c)) != std::string_view::npos);
  }
  int at(std::size_t i) const {
    return i < text_.size() ? static_cast<unsigned char>(text_[i]) : kEnd;
  }
  void follow() {
    if (at(pos_) == ',') {
      ++pos_;
      parse();
    } else if (at(pos_) == ';') {
      ++pos_;
    }
  }

  std::string text_;
  std::size_t pos_ = 0;
};

TEST(RootParser, ReadsLikeTheRecursiveDefinition) {
  const std::string alphabet = "ABCD-:,;\\\\*..1 _\xC9";
  std::mt19937 random(20240229);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t length = random() % 13;
    for (std::size_t i = 0; i < length; ++i) {
      text.push_back(alphabet[random() % alphabet.size()]);
    }
    RecursiveRootModel model(text);
    const bool expected = model.parse();
    RunState state;
    state.startLocation = {RecursiveRootModel::kStartDrive, RecursiveRootModel::kStartDirectory};
    state.reader.queryText = text;
    EXPECT_EQ(parseRoots(state.reader, state.query, state.startLocation), expected)
        << "query: «" << text << "»";
    EXPECT_EQ(takeRoots(state), std::vector<std::string>(model.roots.begin(), model.roots.end()))
        << "query: «" << text << "»";
    EXPECT_EQ(state.reader.parseCursor, model.position()) << "query: «" << text << "»";
    if (HasFailure()) {
      break;
    }
  }
}

}  // namespace
}  // namespace vtq

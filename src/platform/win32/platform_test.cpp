// The Win32 host against a real temporary tree (under Wine in CI).
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/win32/console.h"
#include "platform/win32/drives.h"
#include "platform/win32/process.h"
#include "platform/win32/text.h"

namespace vtq {
namespace {

using win32::toUtf16;
using win32::toUtf8;

std::vector<FoundEntry> findAll(Platform& platform, std::string_view pattern, std::uint8_t mask) {
  std::vector<FoundEntry> found;
  FindRecord record;
  for (bool more = platform.findFirst(pattern, mask, record); more;
       more = platform.findNext(record)) {
    found.push_back(record.entry);
  }
  return found;
}

// "name:attribute:size" for every entry, so a failed comparison shows everything at once.
std::string describe(const std::vector<FoundEntry>& entries) {
  std::ostringstream text;
  for (const FoundEntry& entry : entries) {
    text << entry.name << ":" << std::hex << int(entry.attribute) << std::dec << ":" << entry.size
         << " ";
  }
  return text.str();
}

void removeTree(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &data);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") {
        continue;
      }
      const std::wstring child = path + L"\\" + name;
      SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        removeTree(child);
      } else {
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(search, &data));
    FindClose(search);
  }
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_DIRECTORY);
  RemoveDirectoryW(path.c_str());
}

// The long form of the absolute path `path`, which Windows takes as it is, trailing dots and all.
std::wstring longForm(const std::wstring& path) {
  return L"\\\\?\\" + path;
}

// A tree in the temporary folder; the process's directory, COMSPEC and PATH are put back
// afterwards.
class Win32HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t buffer[MAX_PATH + 1];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, buffer), 0u);
    savedDirectory_ = buffer;
    ASSERT_GT(GetTempPathW(MAX_PATH, buffer), 0u);
    wchar_t longName[MAX_PATH + 1];
    ASSERT_GT(GetLongPathNameW(buffer, longName, MAX_PATH), 0u);
    std::wstring temp = longName;
    if (temp.back() != L'\\') {
      temp += L'\\';
    }
    base_ = temp + L"vtqtest" + std::to_wstring(GetCurrentProcessId()) + L"x" +
            std::to_wstring(GetTickCount());
    ASSERT_TRUE(CreateDirectoryW(base_.c_str(), nullptr));
    savedComspec_ = variable(L"COMSPEC");
    savedPath_ = variable(L"PATH");
  }

  void TearDown() override {
    SetCurrentDirectoryW(savedDirectory_.c_str());
    SetEnvironmentVariableW(L"COMSPEC", savedComspec_.empty() ? nullptr : savedComspec_.c_str());
    SetEnvironmentVariableW(L"PATH", savedPath_.empty() ? nullptr : savedPath_.c_str());
    removeTree(longForm(base_));
  }

  static std::wstring variable(const wchar_t* name) {
    std::wstring value(32768, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), 32768));
    return value;
  }

  std::wstring at(const std::string& relative) const { return base_ + L"\\" + toUtf16(relative); }

  // The tree's directory in DOS form on its drive ("\users\...\vtqtest1"), and the drive.
  std::string baseDos() const { return toUtf8(base_.substr(2)); }
  char baseDrive() const { return static_cast<char>(towupper(base_[0])); }
  std::string full(const std::string& relative) const {
    return std::string(1, baseDrive()) + ":" + baseDos() + (relative.empty() ? "" : "\\") +
           relative;
  }

  void makeDirectory(const std::string& relative, DWORD attributes = 0) {
    ASSERT_TRUE(CreateDirectoryW(longForm(at(relative)).c_str(), nullptr)) << relative;
    if (attributes != 0) {
      ASSERT_TRUE(SetFileAttributesW(at(relative).c_str(), attributes)) << relative;
    }
  }

  // The file is made by its long form, so that its names may end in a dot or a blank.
  void makeFile(const std::string& relative, const std::string& content = "",
                DWORD attributes = 0) {
    HANDLE file = CreateFileW(longForm(at(relative)).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << relative;
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    if (attributes != 0) {
      ASSERT_TRUE(SetFileAttributesW(at(relative).c_str(), attributes)) << relative;
    }
  }

  std::string readFile(const std::string& relative) const {
    HANDLE file = CreateFileW(at(relative).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      return "<missing>";
    }
    std::string text;
    char buffer[4096];
    DWORD count = 0;
    while (ReadFile(file, buffer, sizeof buffer, &count, nullptr) && count > 0) {
      text.append(buffer, count);
    }
    CloseHandle(file);
    return text;
  }

  // A host started in the tree's `relative` directory, typed in `typed` case.
  std::unique_ptr<Platform> startIn(const std::string& typed) {
    const std::wstring directory = typed.empty() ? base_ : at(typed);
    EXPECT_TRUE(SetCurrentDirectoryW(directory.c_str())) << typed;
    return makeHostPlatform();
  }

  std::wstring base_;
  std::wstring savedDirectory_;
  std::wstring savedComspec_;
  std::wstring savedPath_;
};

TEST_F(Win32HostTest, StartsInTheProcessDirectoryWithTheStoredCase) {
  makeDirectory("Mixed");
  makeDirectory("Mixed\\Sub");
  auto platform = startIn("MIXED\\sub");
  EXPECT_EQ(platform->currentDirectory(), full("Mixed\\Sub"));
}

TEST_F(Win32HostTest, ChangesDirectoryIgnoringCaseAndNeverThroughWildcards) {
  makeDirectory("Docs");
  makeDirectory("Docs\\Inner");
  makeDirectory("Dir.ext");
  makeFile("data");
  auto platform = startIn("");
  const std::string base = baseDos();
  const struct {
    std::string path;
    bool changes;
    std::string result;
  } steps[] = {
      {"DOCS", true, full("Docs")},
      {"..", true, full("")},
      {"docs", true, full("Docs")},
      {"inner", true, full("Docs\\Inner")},
      {".", true, full("Docs\\Inner")},
      {"\\", true, std::string(1, baseDrive()) + ":\\"},
      {"..", false, std::string(1, baseDrive()) + ":\\"},   // the root has no parent
      {"\\..", true, std::string(1, baseDrive()) + ":\\"},  // never above the root
      {base + "\\DOCS\\INNER\\", true, full("Docs\\Inner")},
      {base + "\\docs\\..\\DIR.EXT", true, full("Dir.ext")},
      {"..", true, full("")},
      {"DATA", false, full("")},  // a file
      {"nope", false, full("")},
      {"D?CS", false, full("")},  // the host's wildcards never reach a lookup
      {"*", false, full("")},
      {"Docs\\Inner", false, full("")},  // one name, which holds a backslash
      {"Docs/Inner", false, full("")},
      {"", false, full("")},
      {base + "\\NOPE", false, full("")},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(platform->changeDirectory(step.path), step.changes) << step.path;
    EXPECT_EQ(platform->currentDirectory(), step.result) << step.path;
  }
}

TEST_F(Win32HostTest, TheRememberedLocationComesBackAsItWas) {
  makeDirectory("Start");
  makeDirectory("Start\\Deeper");
  makeDirectory("Other");
  auto platform = startIn("START");
  EXPECT_FALSE(platform->restoreLocation());  // nothing remembered yet
  platform->saveLocation();
  ASSERT_TRUE(platform->changeDirectory(baseDos() + "\\Other"));
  ASSERT_TRUE(platform->restoreLocation());
  EXPECT_EQ(platform->currentDirectory(), full("Start"));
  // Once the directory is gone, the restore fails and changes nothing.
  ASSERT_TRUE(platform->changeDirectory(baseDos() + "\\Other"));
  removeTree(at("Start"));
  EXPECT_FALSE(platform->restoreLocation());
  EXPECT_EQ(platform->currentDirectory(), full("Other"));
}

TEST_F(Win32HostTest, FindsInVtqOrderWithDosAttributesAndOwnMatching) {
  makeFile("b.txt", "abc");
  makeFile("A.TXT");
  makeFile("_under.txt");
  makeFile("x.htm", "12345");
  makeFile("x.html");
  makeFile("ro.txt", "r", FILE_ATTRIBUTE_READONLY);
  makeFile("secret.txt", "", FILE_ATTRIBUTE_HIDDEN);
  makeFile("os.txt", "", FILE_ATTRIBUTE_SYSTEM);
  makeDirectory("Dir.ext");
  makeDirectory("RoDir", FILE_ATTRIBUTE_READONLY);
  makeDirectory("ArcDir", FILE_ATTRIBUTE_ARCHIVE);
  makeDirectory("HidDir", FILE_ATTRIBUTE_HIDDEN);
  auto platform = startIn("");

  std::vector<FoundEntry> files = findAll(*platform, "*.*", 0);
  std::string names;
  for (const FoundEntry& entry : files) {
    names += entry.name + " ";
  }
  EXPECT_EQ(names, "_under.txt A.TXT b.txt ro.txt x.htm x.html ") << describe(files);
  ASSERT_EQ(files.size(), 6u);
  EXPECT_EQ(files[2].size, 3u);
  EXPECT_EQ(files[3].attribute & (kReadOnly | kDirectory), kReadOnly) << describe(files);

  // The host's own pattern would also match the 8.3 name of x.html.
  std::vector<FoundEntry> htm = findAll(*platform, "*.HTM", 0);
  ASSERT_EQ(htm.size(), 1u) << describe(htm);
  EXPECT_EQ(htm[0].name, "x.htm");
  EXPECT_EQ(htm[0].size, 5u);

  // A directory search returns the directories only. Read-only and archive bits mean nothing on
  // a Windows directory: both are entered.
  EXPECT_EQ(describe(findAll(*platform, "*.*", kDirectory)),
            "ArcDir:10:0 Dir.ext:10:0 RoDir:10:0 ");
}

TEST_F(Win32HostTest, ReportsSizesBeyondFourGigabytes) {
  makeFile("big.bin");
  HANDLE file = CreateFileW(at("big.bin").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD returned = 0;
  DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  LARGE_INTEGER size;
  size.QuadPart = (5LL << 30) + 7;
  ASSERT_TRUE(SetFilePointerEx(file, size, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(file));
  CloseHandle(file);
  auto platform = startIn("");
  std::vector<FoundEntry> found = findAll(*platform, "BIG.BIN", 0);
  ASSERT_EQ(found.size(), 1u) << describe(found);
  EXPECT_EQ(found[0].size, (5ULL << 30) + 7);
}

TEST_F(Win32HostTest, ASearchIsASnapshotTakenAtItsStart) {
  makeFile("a.txt");
  makeFile("b.txt");
  auto platform = startIn("");
  FindRecord record;
  ASSERT_TRUE(platform->findFirst("*.TXT", 0, record));
  makeFile("c.txt");
  std::string seen = record.entry.name;
  while (platform->findNext(record)) {
    seen += " " + record.entry.name;
  }
  EXPECT_EQ(seen, "a.txt b.txt");
}

TEST_F(Win32HostTest, EveryDriveKeepsItsOwnDirectory) {
  makeDirectory("Work");
  auto platform = startIn("WORK");
  const int home = baseDrive() - 'A';
  const DWORD drives = GetLogicalDrives();
  int missing = -1;
  int other = -1;
  for (int drive = 25; drive >= 0; --drive) {
    const bool present = (drives >> drive) & 1;
    if (!present && missing < 0) {
      missing = drive;
    }
    if (present && drive != home && other < 0) {
      other = drive;
    }
  }
  ASSERT_GE(missing, 0);
  EXPECT_FALSE(platform->selectDrive(missing));
  EXPECT_EQ(platform->currentDirectory(), full("Work")) << "a failed select changes nothing";
  EXPECT_FALSE(platform->selectDrive(26));
  if (other < 0) {
    GTEST_SKIP() << "no second drive";
  }
  ASSERT_TRUE(platform->selectDrive(other));
  EXPECT_EQ(platform->currentDirectory(), std::string(1, char('A' + other)) + ":\\");
  ASSERT_TRUE(platform->selectDrive(home));
  EXPECT_EQ(platform->currentDirectory(), full("Work"));
}

TEST_F(Win32HostTest, RunsCommandsInTheCurrentDirectoryThroughTheInterpreter) {
  makeDirectory("Sub");
  makeFile("my file,1;x=y+z.txt", "payload");
  // A batch file whose name needs quotes, so that the line starts with a quote: cmd.exe must
  // still see both quoted words.
  makeFile("run me.bat", "@echo %~1> ran.txt\r\n");
  auto platform = startIn("");
  const std::string name = "my file,1;x=y+z.txt";
  ASSERT_TRUE(platform->runCommand("type " + quoteForCmd(name) + " > copy.txt"));
  EXPECT_EQ(readFile("copy.txt"), "payload");
  ASSERT_TRUE(platform->runCommand(quoteForCmd("run me.bat") + " \"two words\""));
  EXPECT_EQ(readFile("ran.txt"), "two words\r\n");

  ASSERT_TRUE(platform->changeDirectory("SUB"));
  ASSERT_TRUE(platform->runCommand("cd > where.txt"));
  EXPECT_EQ(readFile("Sub\\where.txt"), full("Sub") + "\r\n");
}

TEST_F(Win32HostTest, ReportsAnInterpreterThatCannotStartWithWindowsReason) {
  auto platform = startIn("");
  SetEnvironmentVariableW(L"COMSPEC", at("no-such-interpreter.exe").c_str());
  EXPECT_FALSE(platform->runCommand("echo never"));
  EXPECT_EQ(platform->lastCommandFailure(), win32::systemErrorText(ERROR_FILE_NOT_FOUND));
  SetEnvironmentVariableW(L"COMSPEC", savedComspec_.c_str());
  EXPECT_TRUE(platform->runCommand("echo ran > ran.txt"));
  EXPECT_EQ(platform->lastCommandFailure(), std::nullopt);
}

TEST_F(Win32HostTest, RunsTheLongestLineTheInterpreterTakesAndRefusesALongerOne) {
  auto platform = startIn("");
  const std::size_t around = win32::interpreterCommandLine(win32::commandInterpreter(), "").size();
  const std::string fits =
      "echo x> fits.txt & rem " + std::string(win32::kInterpreterLineLimit - around - 23, 'x');
  ASSERT_TRUE(platform->runCommand(fits));
  EXPECT_EQ(readFile("fits.txt"), "x \r\n");
  EXPECT_FALSE(platform->runCommand("echo x> long.txt & rem " + fits.substr(23) + "x"));
  EXPECT_EQ(platform->lastCommandFailure(),
            "the command line is longer than the 8191 characters cmd.exe takes");
  EXPECT_EQ(readFile("long.txt"), "<missing>");
}

TEST_F(Win32HostTest, CommandsNeverLookForAProgramInTheirDirectory) {
  auto platform = startIn("");
  SetEnvironmentVariableW(L"NoDefaultCurrentDirectoryInExePath", L"0");
  ASSERT_TRUE(platform->runCommand("set NoDefaultCurrentDirectoryInExePath> env.txt"));
  EXPECT_EQ(readFile("env.txt"), "NoDefaultCurrentDirectoryInExePath=1\r\n");
  SetEnvironmentVariableW(L"NoDefaultCurrentDirectoryInExePath", nullptr);
  ASSERT_TRUE(platform->runCommand("set NoDefaultCurrentDirectoryInExePath> env.txt"));
  EXPECT_EQ(readFile("env.txt"), "NoDefaultCurrentDirectoryInExePath=1\r\n");
}

TEST_F(Win32HostTest, ADirectoryEndingInADotIsListedAsItselfAndRunsNoCommand) {
  makeDirectory("keep");
  makeFile("keep\\in.dat", "keep");
  makeDirectory("keep.");
  makeFile("keep.\\in.dat", "dot");
  makeFile("keep.\\own.dat", "own");
  makeDirectory("keep.\\sub");
  auto platform = startIn("");
  ASSERT_TRUE(platform->changeDirectory("keep."));
  EXPECT_EQ(platform->currentDirectory(), full("keep."));
  EXPECT_EQ(describe(findAll(*platform, "*.*", 0)), "in.dat:20:3 own.dat:20:3 ");
  const std::string fault = "the directory " + full("keep.") +
                            " ends in a dot or a blank, which Windows drops from a path: the "
                            "command would run in another directory";
  EXPECT_FALSE(platform->runCommand("del in.dat"));
  EXPECT_EQ(platform->lastCommandFailure(), fault);
  ASSERT_TRUE(platform->changeDirectory("sub"));
  EXPECT_FALSE(platform->runCommand("del ..\\..\\keep\\in.dat"));
  EXPECT_EQ(platform->lastCommandFailure(), fault);
  EXPECT_EQ(readFile("keep\\in.dat"), "keep");
  ASSERT_TRUE(platform->changeDirectory(baseDos() + "\\keep"));
  EXPECT_EQ(describe(findAll(*platform, "*.*", 0)), "in.dat:20:4 ");
}

TEST_F(Win32HostTest, NamesWindowsWouldShortenAreRefusedForCommands) {
  auto platform = startIn("");
  for (const char* name : {"report.doc.", "notes ", "a. ."}) {
    EXPECT_EQ(platform->commandNameFault(name),
              "the name ends in a dot or a blank, which Windows drops from a path: the command "
              "would act on another file")
        << name;
  }
  for (const char* name : {"report.doc", ".profile", " x", "a.b"}) {
    EXPECT_EQ(platform->commandNameFault(name), std::nullopt) << name;
  }
}

TEST_F(Win32HostTest, APathEntryThatReachesTheCommandsDirectoryIsNamed) {
  auto platform = startIn("");
  const struct {
    const wchar_t* path;
    std::optional<std::string> entry;
  } cases[] = {
      {L"C:\\windows;.;D:\\x", "."},
      {L"C:\\windows;;D:\\x;", std::nullopt},  // cmd.exe skips empty entries
      {L"C:\\windows;bin", "bin"},
      {L"\\\\server\\share;C:/x;\"C:\\y\"", std::nullopt},
      {L"\\bin", "\\bin"},
      {L"C:bin", "C:bin"},
  };
  for (const auto& c : cases) {
    SetEnvironmentVariableW(L"PATH", c.path);
    EXPECT_EQ(platform->unsafeSearchPathEntry(), c.entry) << toUtf8(c.path);
  }
  SetEnvironmentVariableW(L"PATH", nullptr);
  EXPECT_EQ(platform->unsafeSearchPathEntry(), std::nullopt);
}

// Another process changes the tree between a directory's read and the entry of a subdirectory
// it showed: the entry fails, says where and why, and tells the walk the tree changed, whether
// the name was known from the read or had to be looked up.
TEST_F(Win32HostTest, ADirectoryThatChangedSinceItsParentWasReadIsNotEntered) {
  for (const bool readFirst : {true, false}) {
    makeDirectory("gone");
    makeDirectory("became");
    makeDirectory("kept");
    makeFile("kept\\in.txt", "k");
    auto platform = startIn("");
    if (readFirst) {
      ASSERT_EQ(describe(findAll(*platform, "*.*", kDirectory)),
                "became:10:0 gone:10:0 kept:10:0 ");
    }
    removeTree(at("gone"));
    removeTree(at("became"));
    makeFile("became", "now a file");
    const struct {
      const char* name;
      std::string reason;  // empty: Windows' text for a missing file, which Wine words its way
    } cases[] = {{"gone", ""}, {"became", win32::systemErrorText(ERROR_DIRECTORY)}};
    for (const auto& c : cases) {
      EXPECT_FALSE(platform->changeDirectory(c.name)) << c.name << " read first " << readFirst;
      EXPECT_EQ(platform->currentDirectory(), full("")) << c.name;
      const std::optional<EntryFailure> failure = platform->lastEntryFailure();
      ASSERT_TRUE(failure.has_value()) << c.name;
      EXPECT_EQ(failure->hostPath, full(c.name)) << c.name;
      EXPECT_EQ(int(failure->kind), int(EntryFailureKind::kTreeChanged)) << c.name;
      EXPECT_FALSE(failure->reason.empty()) << c.name;
      if (!c.reason.empty()) {
        EXPECT_EQ(failure->reason, c.reason) << c.name;
      }
    }
    ASSERT_TRUE(platform->changeDirectory("kept"));
    EXPECT_FALSE(platform->lastEntryFailure().has_value());
    EXPECT_EQ(describe(findAll(*platform, "*.*", 0)), "in.txt:20:1 ");
    platform.reset();
    removeTree(at("kept"));
    DeleteFileW(at("became").c_str());
  }
}

// The walk steps back up by "..": a parent moved away meanwhile is not taken for the directory
// now at its old place, nor for nothing: the step fails, names it, and nothing changes.
TEST_F(Win32HostTest, AParentMovedAwayEndsTheClimbNamingIt) {
  makeDirectory("Up");
  makeDirectory("Up\\Down");
  makeFile("Up\\Down\\deep.txt");
  auto platform = startIn("");
  findAll(*platform, "*.*", kDirectory);
  ASSERT_TRUE(platform->changeDirectory("Up"));
  findAll(*platform, "*.*", kDirectory);
  ASSERT_TRUE(platform->changeDirectory("Down"));
  ASSERT_TRUE(MoveFileW(at("Up").c_str(), at("Moved").c_str()));
  EXPECT_FALSE(platform->changeDirectory(".."));
  EXPECT_EQ(platform->currentDirectory(), full("Up\\Down"));
  const std::optional<EntryFailure> failure = platform->lastEntryFailure();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->hostPath, full("Up"));
  EXPECT_EQ(int(failure->kind), int(EntryFailureKind::kTreeChanged));
  // Back where it was, the step succeeds again.
  ASSERT_TRUE(MoveFileW(at("Moved").c_str(), at("Up").c_str()));
  EXPECT_TRUE(platform->changeDirectory(".."));
  EXPECT_EQ(platform->currentDirectory(), full("Up"));
  EXPECT_FALSE(platform->lastEntryFailure().has_value());
}

// In a walk that runs commands, a directory of the path moved away and another made in its place
// under the same name is not taken for it: no command runs there and the climb stops at it.
TEST_F(Win32HostTest, ADirectoryPutInPlaceOfOneTheWalkEnteredRunsNoCommand) {
  makeDirectory("Up");
  makeDirectory("Up\\Down");
  auto platform = startIn("");
  const std::vector<std::string> specs = {"*.*"};
  const std::string root = baseDos();
  platform->beginWalk({root, &specs, true});
  ASSERT_TRUE(platform->changeDirectory(root));
  findAll(*platform, "*.*", kDirectory);
  ASSERT_TRUE(platform->changeDirectory("Up"));
  findAll(*platform, "*.*", kDirectory);
  ASSERT_TRUE(platform->changeDirectory("Down"));
  ASSERT_TRUE(platform->runCommand("echo real> ran.txt"));
  ASSERT_TRUE(MoveFileW(at("Up").c_str(), at("Moved").c_str()));
  makeDirectory("Up");
  makeDirectory("Up\\Down");
  const std::string reason = "another directory took its place since the walk entered it";
  EXPECT_FALSE(platform->runCommand("echo planted> ran.txt"));
  EXPECT_EQ(platform->lastCommandFailure(), reason);
  EXPECT_EQ(readFile("Up\\Down\\ran.txt"), "<missing>");
  EXPECT_EQ(readFile("Moved\\Down\\ran.txt"), "real\r\n");
  // Nor is the stand-in of Up the parent the climb returns to.
  EXPECT_FALSE(platform->changeDirectory(".."));
  const std::optional<EntryFailure> failure = platform->lastEntryFailure();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->hostPath, full("Up"));
  EXPECT_EQ(failure->reason, reason);
  EXPECT_EQ(platform->currentDirectory(), full("Up\\Down"));
  platform->endWalk();
}

TEST(Win32Attributes, KeepTheDosMeaning) {
  const struct {
    DWORD host;
    std::uint8_t dos;
  } cases[] = {
      {FILE_ATTRIBUTE_NORMAL, 0},
      {FILE_ATTRIBUTE_ARCHIVE, kArchive},
      {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, kReadOnly | kArchive},
      {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, kHidden | kSystem},
      {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_COMPRESSED, kArchive},
      {FILE_ATTRIBUTE_DIRECTORY, kDirectory},
      {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, kDirectory},
      {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, kDirectory},
      {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN, kDirectory | kHidden},
      {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, kDirectory | kSystem},
      {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY,
       kDirectory | kSystem},
      {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT, kArchive | kSystem},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(int(win32::dosAttribute(c.host)), int(c.dos)) << std::hex << "host " << c.host;
  }
}

}  // namespace
}  // namespace vtq

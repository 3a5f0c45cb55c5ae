// The Win32 host against a real temporary tree (under Wine in CI).
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "dos/dos_path.h"
#include "dos/typed_name.h"
#include "dos/windows_interpreter.h"
#include "platform/host.h"
#include "platform/win32/console.h"
#include "platform/win32/directory.h"
#include "platform/win32/drives.h"
#include "platform/win32/process.h"
#include "platform/win32/text.h"

namespace vtq {
namespace {

using win32::toUtf16;
using win32::toUtf8;

// "name:attribute:size" for every entry in find order, so a failed comparison shows everything
// at once.
std::string describe(std::vector<FoundEntry> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const FoundEntry& a, const FoundEntry& b) { return nameLess(a.name, b.name); });
  std::ostringstream text;
  for (const FoundEntry& entry : entries) {
    text << entry.name << ":" << std::hex << int(entry.attribute) << std::dec << ":" << entry.size
         << " ";
  }
  return text.str();
}

// What a walk makes of `listing` with `spec`: the files it matches, then the directories.
std::string searched(const DirectoryListing& listing, std::string_view spec) {
  const WildcardPattern pattern(spec);
  const std::vector<FoundEntry> entries = listing.entries.expanded();
  std::vector<FoundEntry> files;
  for (const FoundEntry* entry : searchListing(entries, &pattern, 0)) {
    files.push_back(*entry);
  }
  std::vector<FoundEntry> directories;
  for (const FoundEntry* entry : searchListing(entries, nullptr, kDirectory)) {
    directories.push_back(*entry);
  }
  return describe(files) + "| " + describe(directories);
}

std::vector<WildcardPattern> patterns(std::initializer_list<std::string_view> specs) {
  std::vector<WildcardPattern> compiled;
  for (std::string_view spec : specs) {
    compiled.emplace_back(spec);
  }
  return compiled;
}

// The entry `name` of `listing`; an empty one when it holds none.
FoundEntry entryNamed(const DirectoryListing& listing, std::string_view name) {
  for (const FoundEntry& entry : listing.entries.expanded()) {
    if (entry.name == name) {
      return entry;
    }
  }
  return {};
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

  // The tree's `relative` directory ("" for the tree itself), opened as a walk opens a typed
  // start directory: from the drive's root, each name found as typed.
  DirectoryHandle open(Platform& platform, const std::string& relative = "") {
    OpenedDirectory at = platform.openDriveRoot(baseDrive() - 'A');
    std::string path = baseDos() + (relative.empty() ? "" : "\\" + relative);
    for (std::string_view typed : typedPathNames(path)) {
      if (!at.directory) {
        break;
      }
      TypedNameChooser chooser(typed);
      for (const std::string& stored : platform.entryNames(*at.directory)) {
        chooser.offer(stored);
      }
      at = platform.openChild(*at.directory, chooser.found() ? chooser.best() : std::string(typed),
                              LinkRule::kFollowed);
    }
    EXPECT_TRUE(at.directory != nullptr)
        << relative << ": " << (at.failure ? at.failure->hostPath + " " + at.failure->reason : "");
    return at.directory;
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
  const std::optional<HostLocation> start = platform->startLocation();
  ASSERT_TRUE(start.has_value());
  EXPECT_EQ(start->drive, baseDrive() - 'A');
  std::string path = std::string(1, char('A' + start->drive)) + ":";
  for (const std::string& name : start->names) {
    path += "\\" + name;
  }
  EXPECT_EQ(path, full("Mixed\\Sub"));
  EXPECT_EQ(start->throughLink, std::vector<bool>(start->names.size(), false));
}

// The walk hands openChild the names a listing or a location holds: a directory opens by exactly
// such a name, and nothing else opens, whatever Windows would make of it.
TEST_F(Win32HostTest, OpensADirectoryByItsStoredNameOnly) {
  makeDirectory("Docs");
  makeDirectory("Docs\\Inner");
  makeFile("data");
  auto platform = startIn("");
  DirectoryHandle base = open(*platform);
  ASSERT_TRUE(base);
  std::vector<std::string> names = platform->entryNames(*base);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Docs", "data"}));
  const OpenedDirectory docs = platform->openChild(*base, "Docs", LinkRule::kNotFollowed);
  ASSERT_TRUE(docs.directory) << docs.failure->reason;
  EXPECT_FALSE(docs.failure.has_value());
  EXPECT_TRUE(docs.identity.known());
  EXPECT_TRUE(platform->openChild(*docs.directory, "Inner", LinkRule::kNotFollowed).directory);
  const struct {
    const char* name;
    EntryFailureKind kind;
  } refused[] = {
      {"data", EntryFailureKind::kTreeChanged},  // a file
      {"nope", EntryFailureKind::kTreeChanged},
      {"D?CS", EntryFailureKind::kFault},  // the host's wildcards never reach a lookup
      {"*", EntryFailureKind::kFault},
      {"Docs\\Inner", EntryFailureKind::kFault},  // one name, which holds a backslash
      {"Docs/Inner", EntryFailureKind::kFault},
      {"..", EntryFailureKind::kFault},
      {".", EntryFailureKind::kFault},
      {"", EntryFailureKind::kFault},
  };
  for (const auto& c : refused) {
    const OpenedDirectory opened = platform->openChild(*base, c.name, LinkRule::kFollowed);
    EXPECT_FALSE(opened.directory) << c.name;
    ASSERT_TRUE(opened.failure.has_value()) << c.name;
    EXPECT_EQ(int(opened.failure->kind), int(c.kind)) << c.name;
    EXPECT_EQ(opened.failure->hostPath, full("") + "\\" + c.name) << c.name;
  }
  EXPECT_EQ(platform->openChild(*base, "data", LinkRule::kFollowed).failure->reason,
            win32::systemErrorText(ERROR_DIRECTORY));
}

TEST_F(Win32HostTest, ADriveWithoutARootDoesNotOpen) {
  auto platform = startIn("");
  const DWORD drives = GetLogicalDrives();
  int missing = -1;
  for (int drive = 25; drive >= 0 && missing < 0; --drive) {
    if (!((drives >> drive) & 1)) {
      missing = drive;
    }
  }
  ASSERT_GE(missing, 0);
  const OpenedDirectory none = platform->openDriveRoot(missing);
  EXPECT_FALSE(none.directory);
  ASSERT_TRUE(none.failure.has_value());
  EXPECT_EQ(none.failure->hostPath, std::string(1, char('A' + missing)) + ":\\");
  EXPECT_EQ(none.failure->reason, win32::systemErrorText(ERROR_INVALID_DRIVE));
  EXPECT_EQ(int(none.failure->kind), int(EntryFailureKind::kNoDrive));
  EXPECT_FALSE(platform->openDriveRoot(26).directory);
  EXPECT_TRUE(platform->openDriveRoot(baseDrive() - 'A').directory);
}

// One listing answers every spec: the directories whatever their names, hidden and system ones
// with their bits for the walk to leave out, and the files any spec matches, by vtq's matching.
TEST_F(Win32HostTest, ListsOnceForEverySpecWithDosAttributesAndOwnMatching) {
  makeFile("b.txt", "abc");
  makeFile("A.TXT");
  makeFile("_under.txt");
  makeFile("x.htm", "12345");
  makeFile("x.html");
  makeFile("other.dat");
  makeFile("ro.txt", "r", FILE_ATTRIBUTE_READONLY);
  makeFile("secret.txt", "", FILE_ATTRIBUTE_HIDDEN);
  makeFile("os.txt", "", FILE_ATTRIBUTE_SYSTEM);
  makeDirectory("Dir.ext");
  makeDirectory("RoDir", FILE_ATTRIBUTE_READONLY);
  makeDirectory("ArcDir", FILE_ATTRIBUTE_ARCHIVE);
  makeDirectory("HidDir", FILE_ATTRIBUTE_HIDDEN);
  auto platform = startIn("");
  DirectoryHandle base = open(*platform);
  ASSERT_TRUE(base);
  const DirectoryListing listing = platform->listDirectory(*base, patterns({"*.txt", "*.HTM"}));
  ASSERT_FALSE(listing.failure.has_value());
  // other.dat matches no spec, and x.html matches "*.HTM" only by its 8.3 name, as Windows' own
  // pattern would take it.
  EXPECT_EQ(describe(listing.entries.expanded()),
            "_under.txt:20:0 A.TXT:20:0 ArcDir:10:0 b.txt:20:3 Dir.ext:10:0 HidDir:12:0 "
            "os.txt:24:0 ro.txt:21:1 RoDir:10:0 secret.txt:22:0 x.htm:20:5 ");
  // Read-only and archive bits mean nothing on a Windows directory: both are entered.
  EXPECT_EQ(searched(listing, "*.txt"),
            "_under.txt:20:0 A.TXT:20:0 b.txt:20:3 ro.txt:21:1 | ArcDir:10:0 Dir.ext:10:0 "
            "RoDir:10:0 ");
  // Every subdirectory comes with its identity, the one it opens with.
  const FoundEntry dir = entryNamed(listing, "Dir.ext");
  const OpenedDirectory opened =
      platform->openChild(*base, "Dir.ext", LinkRule::kNotFollowed, dir.identity);
  ASSERT_TRUE(opened.directory);
  EXPECT_TRUE(dir.identity.known());
  EXPECT_TRUE(win32::sameDirectory(opened.identity, dir.identity));
  EXPECT_FALSE(win32::sameDirectory(entryNamed(listing, "RoDir").identity, dir.identity));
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
  DirectoryHandle base = open(*platform);
  ASSERT_TRUE(base);
  EXPECT_EQ(entryNamed(platform->listDirectory(*base, patterns({"BIG.BIN"})), "big.bin").size,
            (5ULL << 30) + 7);
}

// A handle is read from its first entry every time: the names a typed path looked up there do
// not use up its listing. (Wine answers a handle's second read from its first one.)
TEST_F(Win32HostTest, EveryReadOfAHandleIsWhole) {
  makeFile("a.txt", "a");
  for (int i = 0; i < 1500; ++i) {  // more than one call into the file system returns
    makeFile("many" + std::to_string(i) + ".dat");
  }
  auto platform = startIn("");
  DirectoryHandle base = open(*platform);
  ASSERT_TRUE(base);
  EXPECT_EQ(platform->entryNames(*base).size(), 1501u);
  EXPECT_EQ(platform->entryNames(*base).size(), 1501u);
  EXPECT_EQ(describe(platform->listDirectory(*base, patterns({"*.txt"})).entries.expanded()),
            "a.txt:20:1 ");
  EXPECT_EQ(platform->listDirectory(*base, patterns({"*.*"})).entries.size(), 1501u);
}

TEST_F(Win32HostTest, RunsCommandsInTheGivenDirectoryThroughTheInterpreter) {
  makeDirectory("Sub");
  makeFile("my file,1;x=y+z.txt", "payload");
  // A batch file whose name needs quotes, so that the line starts with a quote: cmd.exe must
  // still see both quoted words.
  makeFile("run me.bat", "@echo %~1> ran.txt\r\n");
  auto platform = startIn("");
  DirectoryHandle base = open(*platform);
  ASSERT_TRUE(base);
  const std::string name = "my file,1;x=y+z.txt";
  ASSERT_TRUE(platform->runCommand("type " + quoteForCmd(name) + " > copy.txt", *base));
  EXPECT_EQ(readFile("copy.txt"), "payload");
  ASSERT_TRUE(platform->runCommand(quoteForCmd("run me.bat") + " \"two words\"", *base));
  EXPECT_EQ(readFile("ran.txt"), "two words\r\n");

  const OpenedDirectory sub = platform->openChild(*base, "Sub", LinkRule::kNotFollowed);
  ASSERT_TRUE(sub.directory);
  ASSERT_TRUE(platform->runCommand("cd > where.txt", *sub.directory));
  EXPECT_EQ(readFile("Sub\\where.txt"), full("Sub") + "\r\n");
  ASSERT_TRUE(platform->runCommand("cd > where.txt", *base));
  EXPECT_EQ(readFile("where.txt"), full("") + "\r\n");
}

TEST_F(Win32HostTest, ReportsAnInterpreterThatCannotStartWithWindowsReason) {
  auto platform = startIn("");
  DirectoryHandle base = open(*platform);
  ASSERT_TRUE(base);
  SetEnvironmentVariableW(L"COMSPEC", at("no-such-interpreter.exe").c_str());
  EXPECT_FALSE(platform->runCommand("echo never", *base));
  EXPECT_EQ(platform->lastCommandFailure(), win32::systemErrorText(ERROR_FILE_NOT_FOUND));
  SetEnvironmentVariableW(L"COMSPEC", savedComspec_.c_str());
  EXPECT_TRUE(platform->runCommand("echo ran > ran.txt", *base));
  EXPECT_EQ(platform->lastCommandFailure(), std::nullopt);
}

TEST_F(Win32HostTest, RunsTheLongestLineTheInterpreterTakesAndRefusesALongerOne) {
  auto platform = startIn("");
  DirectoryHandle base = open(*platform);
  ASSERT_TRUE(base);
  const std::size_t room = windowsInterpreterRoom(win32::toUtf8(win32::commandInterpreter()));
  const std::string fits = "echo x> fits.txt & rem " + std::string(room - 23, 'x');
  ASSERT_TRUE(platform->runCommand(fits, *base));
  EXPECT_EQ(readFile("fits.txt"), "x \r\n");
  EXPECT_FALSE(platform->runCommand("echo x> long.txt & rem " + fits.substr(23) + "x", *base));
  EXPECT_EQ(platform->lastCommandFailure(),
            "the command line is longer than the 8191 characters cmd.exe takes");
  EXPECT_EQ(platform->lastCommandLength(), Platform::LineLength::kTooLong);
  EXPECT_EQ(readFile("long.txt"), "<missing>");
}

TEST_F(Win32HostTest, CommandsNeverLookForAProgramInTheirDirectory) {
  auto platform = startIn("");
  DirectoryHandle base = open(*platform);
  ASSERT_TRUE(base);
  SetEnvironmentVariableW(L"NoDefaultCurrentDirectoryInExePath", L"0");
  ASSERT_TRUE(platform->runCommand("set NoDefaultCurrentDirectoryInExePath> env.txt", *base));
  EXPECT_EQ(readFile("env.txt"), "NoDefaultCurrentDirectoryInExePath=1\r\n");
  SetEnvironmentVariableW(L"NoDefaultCurrentDirectoryInExePath", nullptr);
  ASSERT_TRUE(platform->runCommand("set NoDefaultCurrentDirectoryInExePath> env.txt", *base));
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
  DirectoryHandle base = open(*platform);
  ASSERT_TRUE(base);
  const OpenedDirectory dotted = platform->openChild(*base, "keep.", LinkRule::kNotFollowed);
  ASSERT_TRUE(dotted.directory);
  EXPECT_EQ(
      describe(platform->listDirectory(*dotted.directory, patterns({"*.*"})).entries.expanded()),
      "in.dat:20:3 own.dat:20:3 sub:10:0 ");
  const std::string fault = "the directory " + full("keep.") +
                            " ends in a dot or a blank, which Windows drops from a path: the "
                            "command would run in another directory";
  EXPECT_FALSE(platform->runCommand("del in.dat", *dotted.directory));
  EXPECT_EQ(platform->lastCommandFailure(), fault);
  const OpenedDirectory sub = platform->openChild(*dotted.directory, "sub", LinkRule::kNotFollowed);
  ASSERT_TRUE(sub.directory);
  EXPECT_FALSE(platform->runCommand("del ..\\..\\keep\\in.dat", *sub.directory));
  EXPECT_EQ(platform->lastCommandFailure(), fault);
  EXPECT_EQ(readFile("keep\\in.dat"), "keep");
  const OpenedDirectory plain = platform->openChild(*base, "keep", LinkRule::kNotFollowed);
  ASSERT_TRUE(plain.directory);
  EXPECT_EQ(
      describe(platform->listDirectory(*plain.directory, patterns({"*.*"})).entries.expanded()),
      "in.dat:20:4 ");
}

TEST_F(Win32HostTest, NamesWindowsWouldShortenAreRefusedForCommands) {
  auto platform = startIn("");
  for (const char* name : {"report.doc.", "notes ", "a. ."}) {
    EXPECT_EQ(platform->commandNameFault(name),
              "the name ends in a dot or a blank, which Windows drops from a path: the command "
              "would act on another file")
        << name;
  }
  for (const char* name : {"report.doc", ".profile", " x", "a.b", "console.txt", "COM10"}) {
    EXPECT_EQ(platform->commandNameFault(name), std::nullopt) << name;
  }
  // The device names themselves are the rule's (dos/device_name_test.cpp).
  EXPECT_EQ(platform->commandNameFault("Con .txt"),
            "Windows takes the name for the device CON: the command would act on the device, "
            "not on the file");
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

// Another process changes the tree between a directory's listing and the entry of a
// subdirectory it showed: the entry fails, says where and why, and tells the walk the tree
// changed.
TEST_F(Win32HostTest, ADirectoryThatChangedSinceItsParentWasListedIsNotEntered) {
  for (const char* name : {"gone", "became", "replaced", "kept"}) {
    makeDirectory(name);
  }
  makeFile("kept\\in.txt", "k");
  auto platform = startIn("");
  DirectoryHandle base = open(*platform);
  ASSERT_TRUE(base);
  const std::vector<WildcardPattern> specs = patterns({"*.*"});
  const DirectoryListing listing = platform->listDirectory(*base, specs);
  ASSERT_EQ(searched(listing, "*.*"), "| became:10:0 gone:10:0 kept:10:0 replaced:10:0 ");
  removeTree(at("gone"));
  removeTree(at("became"));
  makeFile("became", "now a file");
  ASSERT_TRUE(MoveFileW(at("replaced").c_str(), at("kept\\moved").c_str()));
  makeDirectory("replaced");
  const struct {
    const char* name;
    std::string reason;  // empty: Windows' text for a missing file, which Wine words its way
  } cases[] = {{"gone", ""},
               {"became", win32::systemErrorText(ERROR_DIRECTORY)},
               {"replaced", std::string(win32::kReplacedReason)}};
  for (const auto& c : cases) {
    const OpenedDirectory opened = platform->openChild(*base, c.name, LinkRule::kNotFollowed,
                                                       entryNamed(listing, c.name).identity);
    EXPECT_FALSE(opened.directory) << c.name;
    ASSERT_TRUE(opened.failure.has_value()) << c.name;
    EXPECT_EQ(opened.failure->hostPath, full(c.name)) << c.name;
    EXPECT_EQ(int(opened.failure->kind), int(EntryFailureKind::kTreeChanged)) << c.name;
    EXPECT_FALSE(opened.failure->reason.empty()) << c.name;
    if (!c.reason.empty()) {
      EXPECT_EQ(opened.failure->reason, c.reason) << c.name;
    }
  }
  // The directory moved away is still itself where it went, and opens there.
  const OpenedDirectory kept = platform->openChild(*base, "kept", LinkRule::kNotFollowed,
                                                   entryNamed(listing, "kept").identity);
  ASSERT_TRUE(kept.directory);
  EXPECT_TRUE(platform
                  ->openChild(*kept.directory, "moved", LinkRule::kNotFollowed,
                              entryNamed(listing, "replaced").identity)
                  .directory);
}

// A handle names the directory it was opened on wherever it moves: a directory moved away with
// another made in its place under the same name is listed as itself, its children open through
// it, it runs no command (Windows starts one by a path, which now leads to the stand-in), and
// the stand-in is not taken for it.
TEST_F(Win32HostTest, ADirectoryPutInPlaceOfAnOpenOneIsNotTakenForIt) {
  makeDirectory("Up");
  makeDirectory("Up\\Down");
  makeFile("Up\\Down\\real.txt");
  auto platform = startIn("");
  DirectoryHandle base = open(*platform);
  ASSERT_TRUE(base);
  const OpenedDirectory up = platform->openChild(*base, "Up", LinkRule::kNotFollowed);
  ASSERT_TRUE(up.directory);
  const OpenedDirectory down = platform->openChild(*up.directory, "Down", LinkRule::kNotFollowed);
  ASSERT_TRUE(down.directory);
  ASSERT_TRUE(platform->runCommand("echo real> ran.txt", *down.directory));
  ASSERT_TRUE(MoveFileW(at("Up").c_str(), at("Moved").c_str()));
  makeDirectory("Up");
  makeDirectory("Up\\Down");
  makeFile("Up\\Down\\planted.txt");
  EXPECT_FALSE(platform->runCommand("echo planted> ran.txt", *down.directory));
  EXPECT_EQ(platform->lastCommandFailure(), std::string(win32::kReplacedReason));
  EXPECT_EQ(readFile("Up\\Down\\ran.txt"), "<missing>");
  EXPECT_EQ(readFile("Moved\\Down\\ran.txt"), "real\r\n");
  // Its listing is its own, not the stand-in's.
  EXPECT_EQ(
      describe(platform->listDirectory(*down.directory, patterns({"*.txt"})).entries.expanded()),
      "real.txt:20:0 ");
  // A child opens through the handle of its parent, wherever that went: the real Down, whose
  // path now leads to the stand-in, so that no command runs there either.
  const OpenedDirectory through =
      platform->openChild(*up.directory, "Down", LinkRule::kNotFollowed, down.identity);
  ASSERT_TRUE(through.directory);
  EXPECT_TRUE(win32::sameDirectory(through.identity, down.identity));
  EXPECT_EQ(
      describe(platform->listDirectory(*through.directory, patterns({"*.txt"})).entries.expanded()),
      "ran.txt:20:6 real.txt:20:0 ");
  EXPECT_FALSE(platform->runCommand("echo planted> ran.txt", *through.directory));
  // Nor is the stand-in of Up the directory a walk re-opens by its name and identity.
  const OpenedDirectory again =
      platform->openChild(*base, "Up", LinkRule::kNotFollowed, up.identity);
  EXPECT_FALSE(again.directory);
  ASSERT_TRUE(again.failure.has_value());
  EXPECT_EQ(again.failure->hostPath, full("Up"));
  EXPECT_EQ(again.failure->reason, std::string(win32::kReplacedReason));
  EXPECT_EQ(int(again.failure->kind), int(EntryFailureKind::kTreeChanged));
}

// A command's directory is checked where the process stands once it moved there, by what the
// directory is: the held one, not another, whatever path led there. One moved away with nothing
// in its place runs no command either, for the same reason.
TEST_F(Win32HostTest, TheCommandsDirectoryIsCheckedWhereTheProcessStands) {
  makeDirectory("Held");
  makeDirectory("Other");
  auto platform = startIn("");
  DirectoryHandle base = open(*platform);
  ASSERT_TRUE(base);
  const OpenedDirectory held = platform->openChild(*base, "Held", LinkRule::kNotFollowed);
  const OpenedDirectory other = platform->openChild(*base, "Other", LinkRule::kNotFollowed);
  ASSERT_TRUE(held.directory && other.directory);
  const auto& heldDirectory = static_cast<const win32::Win32Directory&>(*held.directory);
  ASSERT_TRUE(SetCurrentDirectoryW(at("Other").c_str()));
  EXPECT_FALSE(win32::isCurrentDirectory(heldDirectory));
  EXPECT_TRUE(
      win32::isCurrentDirectory(static_cast<const win32::Win32Directory&>(*other.directory)));
  ASSERT_TRUE(SetCurrentDirectoryW(at("Held").c_str()));
  EXPECT_TRUE(win32::isCurrentDirectory(heldDirectory));

  ASSERT_TRUE(SetCurrentDirectoryW(base_.c_str()));
  ASSERT_TRUE(MoveFileW(at("Other").c_str(), at("Held\\Moved").c_str()));
  EXPECT_FALSE(platform->runCommand("echo ran> ran.txt", *other.directory));
  EXPECT_EQ(platform->lastCommandFailure(), std::string(win32::kReplacedReason));
  EXPECT_EQ(readFile("Held\\Moved\\ran.txt"), "<missing>");
}

// Links are the symbolic links and junctions: listed with the system bit, never entered as a
// found name, followed as a typed one, and marked in the start location.
TEST_F(Win32HostTest, ALinkIsNeverEnteredAsAFoundName) {
  makeDirectory("real");
  makeFile("real\\in.txt", "r");
  CreateSymbolicLinkW(at("link").c_str(), at("real").c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
  // Wine makes a link that a process cannot stand in and a listing does not show as one.
  if (!SetCurrentDirectoryW(at("link").c_str())) {
    RemoveDirectoryW(at("link").c_str());
    GTEST_SKIP() << "no working directory links here";
  }
  auto platform = startIn("link");
  const std::optional<HostLocation> start = platform->startLocation();
  ASSERT_TRUE(start.has_value());
  ASSERT_FALSE(start->names.empty());
  EXPECT_EQ(start->names.back(), "link");
  EXPECT_TRUE(start->throughLink.back());
  EXPECT_EQ(std::count(start->throughLink.begin(), start->throughLink.end(), true), 1);
  DirectoryHandle base = open(*platform);
  ASSERT_TRUE(base);
  const DirectoryListing listing = platform->listDirectory(*base, patterns({"*.*"}));
  EXPECT_EQ(int(entryNamed(listing, "link").attribute), int(kDirectory | kSystem));
  const OpenedDirectory found = platform->openChild(*base, "link", LinkRule::kNotFollowed);
  EXPECT_FALSE(found.directory);
  ASSERT_TRUE(found.failure.has_value());
  EXPECT_EQ(found.failure->reason, "a link, which the walk does not follow");
  EXPECT_EQ(int(found.failure->kind), int(EntryFailureKind::kTreeChanged));
  const OpenedDirectory typed = platform->openChild(*base, "link", LinkRule::kFollowed);
  ASSERT_TRUE(typed.directory);
  EXPECT_EQ(
      describe(platform->listDirectory(*typed.directory, patterns({"*.*"})).entries.expanded()),
      "in.txt:20:1 ");
  // A command runs in the directory the link leads to, named by the link.
  ASSERT_TRUE(platform->runCommand("cd > where.txt", *typed.directory));
  EXPECT_EQ(readFile("real\\where.txt"), full("link") + "\r\n");
  SetCurrentDirectoryW(savedDirectory_.c_str());
  RemoveDirectoryW(at("link").c_str());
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

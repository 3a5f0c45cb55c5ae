#include "platform/posix/platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <mntent.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/drives.h"

namespace vtq {
namespace {

std::vector<FoundEntry> findAll(Platform& platform, std::string_view pattern, std::uint8_t mask) {
  std::vector<FoundEntry> found;
  FindRecord record;
  for (bool more = platform.findFirst(pattern, mask, record); more;
       more = platform.findNext(record)) {
    found.push_back(record.entry);
  }
  return found;
}

std::string namesOf(const std::vector<FoundEntry>& entries) {
  std::string names;
  for (const FoundEntry& entry : entries) {
    names += (names.empty() ? "" : " ") + entry.name;
  }
  return names;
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

std::string readWhole(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Descriptors this process has open, found by asking each number.
int openDescriptors() {
  int count = 0;
  for (int fd = 0; fd < 65536; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) {
      ++count;
    }
  }
  return count;
}

// A temporary tree under /tmp with HOME pointing into it, no VTQ_DRIVE_ settings, and the
// process's directory and environment put back afterwards.
class PosixHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vtq-posix-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    top_ = directoryRoot(pattern);
    ASSERT_FALSE(top_.empty());
    savedDirectory_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    remember("HOME");
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      const std::string name = std::string("VTQ_DRIVE_") + letter;
      remember(name);
      unsetenv(name.c_str());
    }
    makeDirectory("home");
    setenv("HOME", at("home").c_str(), 1);
  }

  void TearDown() override {
    if (savedDirectory_ >= 0) {
      EXPECT_EQ(fchdir(savedDirectory_), 0);
      close(savedDirectory_);
    }
    for (const auto& [name, value] : savedEnvironment_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    const std::string remove = "chmod -R u+rwx " + top_ + " 2>/dev/null; rm -rf " + top_;
    EXPECT_EQ(std::system(remove.c_str()), 0);
  }

  std::string at(const std::string& relative) const { return top_ + "/" + relative; }

  void makeDirectory(const std::string& relative, mode_t mode = 0755) {
    std::string path;
    std::stringstream names(relative);
    for (std::string name; std::getline(names, name, '/');) {
      path += (path.empty() ? "" : "/") + name;
      mkdir(at(path).c_str(), 0755);
    }
    ASSERT_EQ(chmod(at(relative).c_str(), mode), 0) << relative;
  }

  void makeFile(const std::string& relative, std::string_view content = "", mode_t mode = 0644) {
    const int fd = open(at(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    ASSERT_GE(fd, 0) << relative;
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
    ASSERT_EQ(chmod(at(relative).c_str(), mode), 0);
  }

  void makeLink(const std::string& target, const std::string& relative) {
    ASSERT_EQ(symlink(target.c_str(), at(relative).c_str()), 0) << relative;
  }

  void setDrive(char letter, const std::string& value) {
    setenv((std::string("VTQ_DRIVE_") + letter).c_str(), value.c_str(), 1);
  }

  // A platform started with `relative` as the process's current directory.
  std::unique_ptr<PosixPlatform> startIn(const std::string& relative,
                                         PosixPlatform::Options options = {}) {
    EXPECT_EQ(chdir(at(relative).c_str()), 0) << relative;
    return std::make_unique<PosixPlatform>(std::move(options));
  }

  std::string top_;

 private:
  void remember(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    savedEnvironment_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }

  int savedDirectory_ = -1;
  std::map<std::string, std::optional<std::string>> savedEnvironment_;
};

constexpr int kDriveC = 'C' - 'A';
constexpr int kDriveZ = 'Z' - 'A';

TEST_F(PosixHostTest, HomeIsDriveCAndTheWholeFileSystemDriveZ) {
  makeDirectory("home/src/vtq");
  auto platform = startIn("home/src/vtq");
  EXPECT_EQ(platform->currentDirectory(), "C:\\src\\vtq");
  ASSERT_TRUE(platform->selectDrive(kDriveZ));
  EXPECT_EQ(platform->currentDirectory(), "Z:\\");  // other drives start at their root
  ASSERT_TRUE(platform->changeDirectory("\\TMP"));
  EXPECT_EQ(platform->currentDirectory(), "Z:\\tmp");

  for (int drive : {-1, 0, 'D' - 'A', 26}) {
    EXPECT_FALSE(platform->selectDrive(drive)) << drive;
    EXPECT_EQ(platform->currentDirectory(), "Z:\\tmp") << drive;
  }
  ASSERT_TRUE(platform->selectDrive(kDriveC));
  EXPECT_EQ(platform->currentDirectory(), "C:\\src\\vtq");  // each drive keeps its own
}

TEST_F(PosixHostTest, SettingsAddReplaceAndRemoveDrives) {
  makeDirectory("d/sub");
  makeDirectory("z");
  makeFile("file");
  makeLink(at("d"), "link-to-d");
  setDrive('C', "");
  setDrive('D', at("d"));
  setDrive('E', at("missing"));
  setDrive('F', at("file"));
  setDrive('G', at("link-to-d"));
  setDrive('Z', at("z"));
  auto platform = startIn("d/sub");

  const struct {
    char letter;
    bool exists;
  } cases[] = {{'C', false}, {'D', true},  {'E', false}, {'F', false},
               {'G', true},  {'H', false}, {'Z', true}};
  for (const auto& c : cases) {
    EXPECT_EQ(platform->selectDrive(c.letter - 'A'), c.exists) << c.letter;
  }
  // D and G share a root through the link: the lower letter holds the start directory.
  ASSERT_TRUE(platform->selectDrive('D' - 'A'));
  EXPECT_EQ(platform->currentDirectory(), "D:\\sub");
  ASSERT_TRUE(platform->selectDrive('G' - 'A'));
  EXPECT_EQ(platform->currentDirectory(), "G:\\");
  EXPECT_TRUE(platform->changeDirectory("\\SUB"));
  EXPECT_EQ(platform->currentDirectory(), "G:\\sub");
  ASSERT_TRUE(platform->selectDrive(kDriveZ));
  EXPECT_EQ(findAll(*platform, "*.*", kDirectory).size(), 0u);  // Z: is the replaced root
}

TEST_F(PosixHostTest, HomeFallsBackToThePasswordEntry) {
  unsetenv("HOME");
  const passwd* entry = getpwuid(getuid());
  const std::string expected = entry != nullptr ? directoryRoot(entry->pw_dir) : std::string();
  auto platform = startIn("home");
  EXPECT_EQ(platform->selectDrive(kDriveC), !expected.empty()) << expected;
}

TEST(PosixDrives, TheLongestRootHoldsADirectory) {
  DriveRoots roots;
  roots['C' - 'A'] = "/t";
  roots['D' - 'A'] = "/t/a";
  roots['E' - 'A'] = "/t/a";
  roots['F' - 'A'] = "/t/ab";
  roots['Z' - 'A'] = "/";
  const struct {
    const char* directory;
    char drive;
    const char* names;
  } cases[] = {
      {"/t/a/x/y", 'D', "x,y"},  // D and E tie: the lower letter
      {"/t/a", 'D', ""},        {"/t/ab", 'F', ""},           {"/t/abc", 'C', "abc"},
      {"/t", 'C', ""},          {"/usr/lib", 'Z', "usr,lib"}, {"/", 'Z', ""},
  };
  for (const auto& c : cases) {
    const std::optional<DrivePlace> place = locateInDrives(roots, c.directory);
    ASSERT_TRUE(place.has_value()) << c.directory;
    std::string names;
    for (const std::string& name : place->names) {
      names += (names.empty() ? "" : ",") + name;
    }
    EXPECT_EQ(place->drive, c.drive - 'A') << c.directory;
    EXPECT_EQ(names, c.names) << c.directory;
  }
  roots['Z' - 'A'].clear();
  EXPECT_FALSE(locateInDrives(roots, "/usr").has_value());
  EXPECT_FALSE(locateInDrives(roots, "/tx").has_value());
}

TEST_F(PosixHostTest, NoDriveHoldingTheStartLeavesNoCurrentDirectory) {
  makeDirectory("d");
  makeDirectory("elsewhere");
  setDrive('C', "");
  setDrive('Z', "");
  setDrive('D', at("d"));
  auto platform = startIn("elsewhere");
  EXPECT_EQ(platform->currentDirectory(), std::nullopt);
  EXPECT_FALSE(platform->changeDirectory("\\"));
  EXPECT_EQ(findAll(*platform, "*.*", 0).size(), 0u);
  EXPECT_FALSE(platform->runCommand("true"));
  ASSERT_TRUE(platform->selectDrive('D' - 'A'));
  EXPECT_EQ(platform->currentDirectory(), "D:\\");
}

TEST_F(PosixHostTest, StartThroughALinkIsThePhysicalDirectory) {
  makeDirectory("home/real/sub");
  makeLink(at("home/real"), "home/alias");
  auto platform = startIn("home/alias/sub");
  EXPECT_EQ(platform->currentDirectory(), "C:\\real\\sub");
}

// Only a typed path looks names up so: a walk's subdirectory name is the stored one exactly.
TEST_F(PosixHostTest, NamesAreFoundAsTypedThenUpperCasedThenIgnoringCase) {
  makeDirectory("home/Src");
  makeDirectory("home/src");
  makeDirectory("home/Docs");
  makeDirectory("home/data");
  makeFile("home/DATA");
  makeDirectory("home/dup");
  makeDirectory("home/DUP");
  makeDirectory("home/dUp");
  auto platform = startIn("home");
  const struct {
    const char* path;
    const char* result;  // nullptr: the change fails
  } cases[] = {
      {"\\SRC", "C:\\Src"},  // no exact name: the first in find order
      {"\\src", "C:\\src"},   {"\\Src", "C:\\Src"},          {"\\DOCS", "C:\\Docs"},
      {"\\docs", "C:\\Docs"}, {"\\DATA", nullptr},  // the exact name is a file
      {"\\data", "C:\\data"}, {"\\nope", nullptr},           {"\\sRc", "C:\\Src"},
      {"\\dup", "C:\\dup"},   {"\\DUP", "C:\\DUP"},          {"\\dUp", "C:\\dUp"},
      {"\\Dup", "C:\\DUP"},  // not as typed: as upper-cased, before any other case
      {"\\dUP", "C:\\DUP"},   {"\\dup\\..\\DuP", "C:\\DUP"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(platform->changeDirectory("\\"));
    EXPECT_EQ(platform->changeDirectory(c.path), c.result != nullptr) << c.path;
    EXPECT_EQ(platform->currentDirectory(), c.result ? c.result : "C:\\") << c.path;
  }
}

TEST_F(PosixHostTest, PathsNeverLeaveTheDriveAndOnlyTypedOnesFollowLinks) {
  makeDirectory("home/a/b/c");
  makeDirectory("home/x\\y");
  makeLink(at("home/a"), "home/lnk");
  makeLink("nowhere", "home/dangling");
  auto platform = startIn("home");
  const struct {
    const char* path;
    bool changes;
    const char* result;
  } steps[] = {
      {"..", false, "C:\\"},  // the root has no parent
      {"\\A\\B\\C", true, "C:\\a\\b\\c"},
      {"..", true, "C:\\a\\b"},
      {"\\A\\NOPE", false, "C:\\a\\b"},
      {"\\..", true, "C:\\"},  // a typed path never leads above the root
      {"\\a\\..\\..\\A\\.\\B\\\\C\\", true, "C:\\a\\b\\c"},
      {"\\", true, "C:\\"},
      {"A\\B", false, "C:\\"},  // one name, which holds a backslash
      {"x\\y", true, "C:\\x\\y"},
      {"..", true, "C:\\"},
      {"a/b", false, "C:\\"},
      {"lnk", false, "C:\\"},            // the walk's names are never followed through a link
      {"\\LNK\\B", true, "C:\\lnk\\b"},  // a typed path is, named by the link
      {"..", true, "C:\\lnk"},
      {"..", true, "C:\\"},  // back the way it came
      {"\\dangling", false, "C:\\"},
      {"A", false, "C:\\"},  // a walk's name is the stored one: no other case stands in for it
      {"a", true, "C:\\a"},
      {".", true, "C:\\a"},
      {"..", true, "C:\\"},
      {"..", false, "C:\\"},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(platform->changeDirectory(step.path), step.changes) << step.path;
    EXPECT_EQ(platform->currentDirectory(), step.result) << step.path;
  }
}

TEST_F(PosixHostTest, ALinkOutOfTheDriveIsLeftTheWayItWasEntered) {
  std::string deep = "outside/target";
  std::string typed = "\\proj";
  for (int level = 1; level <= 20; ++level) {
    deep += "/l" + std::to_string(level);
    typed += "\\l" + std::to_string(level);
  }
  makeDirectory(deep);
  makeFile(deep + "/bottom.txt");
  const std::string l11 = deep.substr(0, deep.find("/l12"));
  makeFile(l11 + "/marker11.txt");
  makeFile("outside/beside.txt");
  makeFile("home/top.txt");
  makeDirectory("home/sub");
  makeLink(at("outside/target"), "home/proj");
  makeLink(at("outside"), "home/proj/l1/back");  // below the link, links are not followed
  auto platform = startIn("home/sub");
  ASSERT_TRUE(platform->changeDirectory(typed));
  EXPECT_EQ(platform->currentDirectory(), "C:" + typed);
  EXPECT_EQ(namesOf(findAll(*platform, "*.*", 0)), "bottom.txt");
  // Far enough up that the levels above are no longer held open.
  for (int level = 20; level > 12; --level) {
    ASSERT_TRUE(platform->changeDirectory("..")) << level;
  }
  // The current directory moves away: its parent is found by the names from the root, through
  // the link.
  ASSERT_EQ(rename(at(l11 + "/l12").c_str(), at("outside/moved").c_str()), 0);
  ASSERT_TRUE(platform->changeDirectory(".."));
  const std::string typed11 = typed.substr(0, typed.find("\\l12"));
  EXPECT_EQ(platform->currentDirectory(), "C:" + typed11);
  EXPECT_EQ(namesOf(findAll(*platform, "*.*", 0)), "marker11.txt");
  for (int level = 11; level >= 1; --level) {
    ASSERT_TRUE(platform->changeDirectory("..")) << level;
  }
  EXPECT_EQ(platform->currentDirectory(), "C:\\proj");
  EXPECT_EQ(namesOf(findAll(*platform, "*.*", kDirectory)), "l1");
  ASSERT_TRUE(platform->changeDirectory("l1"));
  EXPECT_EQ(namesOf(findAll(*platform, "*.*", kDirectory)), "l2");
  EXPECT_FALSE(platform->changeDirectory("back"));
  ASSERT_TRUE(platform->changeDirectory(".."));
  ASSERT_TRUE(platform->changeDirectory(".."));
  EXPECT_EQ(platform->currentDirectory(), "C:\\");
  EXPECT_EQ(namesOf(findAll(*platform, "*.*", 0)), "top.txt");
  EXPECT_FALSE(platform->changeDirectory(".."));
}

TEST_F(PosixHostTest, TheRememberedLocationComesBackByItsOwnNames) {
  makeDirectory("home/q\\w");
  makeFile("home/q\\w/inside.txt");
  makeDirectory("home/q/w");  // a lookalike, were the text split at "\" again
  makeFile("home/q/w/lookalike.txt");
  makeDirectory("other");
  setDrive('D', at("other"));
  auto platform = startIn("home/q\\w");
  ASSERT_EQ(platform->currentDirectory(), "C:\\q\\w");
  platform->saveLocation();
  ASSERT_TRUE(platform->changeDirectory("\\Q\\W"));
  EXPECT_EQ(namesOf(findAll(*platform, "*.*", 0)), "lookalike.txt");
  ASSERT_TRUE(platform->selectDrive('D' - 'A'));
  EXPECT_TRUE(platform->restoreLocation());
  EXPECT_EQ(platform->currentDirectory(), "C:\\q\\w");
  EXPECT_EQ(namesOf(findAll(*platform, "*.*", 0)), "inside.txt");
  // Once the directory is gone, the restore fails and changes nothing.
  ASSERT_TRUE(platform->changeDirectory("\\"));
  ASSERT_EQ(std::system(("rm -r '" + at("home/q\\w") + "'").c_str()), 0);
  EXPECT_FALSE(platform->restoreLocation());
  EXPECT_EQ(platform->currentDirectory(), "C:\\");
}

TEST_F(PosixHostTest, NothingRememberedIsNothingToRestore) {
  auto platform = startIn("home");
  EXPECT_FALSE(platform->restoreLocation());
  EXPECT_EQ(platform->currentDirectory(), "C:\\");
}

TEST_F(PosixHostTest, AttributesFollowTheEntryKind) {
  makeDirectory("home/t");
  makeFile("home/t/plain.txt", "abc");
  makeFile("home/t/.hidden", "x");
  makeFile("home/t/ro.txt", "12345", 0444);
  makeFile("home/t/grouponly.txt", "", 0464);  // one write bit is enough to be writable
  makeDirectory("home/t/sub");
  makeDirectory("home/t/.hdir");
  makeDirectory("home/t/rodir", 0555);
  makeLink(at("home/t/sub"), "home/t/dirlink");
  makeLink("plain.txt", "home/t/filelink");
  makeLink("nowhere", "home/t/dangling");
  ASSERT_EQ(mkfifo(at("home/t/fifo").c_str(), 0644), 0);
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const std::string socketPath = at("home/t/socket");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(listener);
  auto platform = startIn("home/t");

  EXPECT_EQ(describe(findAll(*platform, "*.*", 0)),
            "filelink:0:3 grouponly.txt:0:0 plain.txt:0:3 ro.txt:1:5 ");
  EXPECT_EQ(describe(findAll(*platform, "*.*", kDirectory)), "rodir:11:0 sub:10:0 ");
  EXPECT_EQ(namesOf(findAll(*platform, "*.TXT", 0)), "grouponly.txt plain.txt ro.txt");
  EXPECT_EQ(namesOf(findAll(*platform, "?ub", kDirectory)), "sub");
  EXPECT_EQ(namesOf(findAll(*platform, "*.*", kDirectory | kHidden | kSystem)), "rodir sub");
}

TEST_F(PosixHostTest, DirectoriesTheUserMayNotEnterAreSystem) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "root may list and enter every directory";
  }
  makeDirectory("home/open");
  makeDirectory("home/searchonly", 0311);
  makeDirectory("home/listonly", 0644);
  makeFile("home/searchonly/inside.txt", "x");
  auto platform = startIn("home");
  EXPECT_EQ(namesOf(findAll(*platform, "*.*", kDirectory)), "open");
  // Typed by the user, a directory that can be searched is entered; it lists as empty.
  ASSERT_TRUE(platform->changeDirectory("\\SEARCHONLY"));
  EXPECT_EQ(platform->currentDirectory(), "C:\\searchonly");
  EXPECT_EQ(findAll(*platform, "*.*", 0).size(), 0u);
  EXPECT_FALSE(platform->changeDirectory("\\LISTONLY"));
}

TEST_F(PosixHostTest, TheStartDirectoryIsRestoredThroughDirectoriesThatCannotBeListed) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "root may list every directory";
  }
  makeDirectory("home/Locked/Inner");
  makeDirectory("home/Locked/Other");
  ASSERT_EQ(chmod(at("home/Locked").c_str(), 0311), 0);
  auto platform = startIn("home/Locked/Inner");
  ASSERT_EQ(platform->currentDirectory(), "C:\\Locked\\Inner");
  ASSERT_TRUE(platform->changeDirectory("\\"));
  // The restore comes upper-cased: the start's own names stand in for the missing listing.
  EXPECT_TRUE(platform->changeDirectory("\\LOCKED\\INNER"));
  EXPECT_EQ(platform->currentDirectory(), "C:\\Locked\\Inner");
  EXPECT_FALSE(platform->changeDirectory("\\LOCKED\\OTHER"));
  EXPECT_TRUE(platform->changeDirectory("\\Locked\\Other"));  // exact names need no listing
}

TEST_F(PosixHostTest, SteppingUpFollowsTheNamesWhenADirectoryMovedOrWent) {
  std::string deep = "home/l0";
  for (int level = 1; level <= 20; ++level) {
    deep += "/l" + std::to_string(level);
  }
  makeDirectory(deep);
  makeFile("home/l0/l1/l2/l3/l4/l5/l6/l7/l8/l9/l10/marker10.txt");
  makeFile("home/l0/l1/l2/l3/l4/l5/l6/l7/l8/l9/l10/l11/marker11.txt");
  auto platform = startIn(deep);
  // Climb far enough that the levels above are no longer held open.
  for (int level = 20; level > 12; --level) {
    ASSERT_TRUE(platform->changeDirectory("..")) << level;
  }
  const std::string l11 = "C:\\l0\\l1\\l2\\l3\\l4\\l5\\l6\\l7\\l8\\l9\\l10\\l11";
  ASSERT_EQ(platform->currentDirectory(), l11 + "\\l12");
  // The current directory moves away: ".." still means its parent by name, not wherever the
  // directory now is.
  ASSERT_EQ(rename(at(deep.substr(0, deep.find("/l13"))).c_str(), at("home/moved").c_str()), 0);
  ASSERT_TRUE(platform->changeDirectory(".."));
  EXPECT_EQ(platform->currentDirectory(), l11);
  EXPECT_EQ(namesOf(findAll(*platform, "*.*", 0)), "marker11.txt");
  // The current directory is removed: its parent is found by name.
  ASSERT_EQ(std::system(("rm -r " + at("home/l0/l1/l2/l3/l4/l5/l6/l7/l8/l9/l10/l11")).c_str()), 0);
  ASSERT_TRUE(platform->changeDirectory(".."));
  EXPECT_EQ(platform->currentDirectory(), l11.substr(0, l11.rfind('\\')));
  EXPECT_EQ(namesOf(findAll(*platform, "*.*", 0)), "marker10.txt");
}

// The mount table, read the portable way, as the oracle for the pseudo file systems.
std::map<std::string, std::string> mountTypes() {
  std::map<std::string, std::string> types;
  if (FILE* table = setmntent("/proc/mounts", "r")) {
    while (const mntent* entry = getmntent(table)) {
      types[entry->mnt_dir] = entry->mnt_type;
    }
    endmntent(table);
  }
  return types;
}

TEST_F(PosixHostTest, KernelFileSystemMountPointsAreSystem) {
  auto platform = startIn("home");
  ASSERT_TRUE(platform->selectDrive(kDriveZ));
  const std::string names = " " + namesOf(findAll(*platform, "*.*", kDirectory)) + " ";
  const std::map<std::string, std::string> types = mountTypes();
  int checked = 0;
  for (const char* name : {"proc", "sys", "dev"}) {
    auto it = types.find(std::string("/") + name);
    if (it != types.end() &&
        (it->second == "proc" || it->second == "sysfs" || it->second == "devtmpfs")) {
      EXPECT_EQ(names.find(std::string(" ") + name + " "), std::string::npos) << name;
      ++checked;
    }
  }
  if (checked == 0) {
    GTEST_SKIP() << "no kernel file system is mounted at /proc, /sys or /dev";
  }
  struct stat tmp;
  if (types.count("/tmp") == 0 && stat("/tmp", &tmp) == 0) {
    EXPECT_NE(names.find(" tmp "), std::string::npos) << names;
  }
}

TEST_F(PosixHostTest, FindOrderFoldsCaseThenComparesBytes) {
  makeDirectory("home/o");
  for (const char* name : {"b", "_a", "B", "a", "A.txt", "a.TXT", "ab"}) {
    makeFile(std::string("home/o/") + name);
  }
  auto platform = startIn("home/o");
  EXPECT_EQ(namesOf(findAll(*platform, "*.*", 0)), "_a a A.txt a.TXT ab B b");
}

TEST_F(PosixHostTest, ASearchKeepsTheEntriesItStartedWith) {
  makeDirectory("home/s");
  for (const char* name : {"a", "b", "c"}) {
    makeFile(std::string("home/s/") + name);
  }
  auto platform = startIn("home/s");
  FindRecord record;
  ASSERT_TRUE(platform->findFirst("*.*", 0, record));
  EXPECT_EQ(record.entry.name, "a");
  makeFile("home/s/d");
  ASSERT_EQ(unlink(at("home/s/b").c_str()), 0);
  std::string rest;
  while (platform->findNext(record)) {
    rest += record.entry.name;
  }
  EXPECT_EQ(rest, "bc");
  // A command may change the directory: the next search reads it again.
  ASSERT_TRUE(platform->runCommand("touch e"));
  EXPECT_EQ(namesOf(findAll(*platform, "*.*", 0)), "a c d e");
}

TEST_F(PosixHostTest, SizesAreSixtyFourBit) {
  makeDirectory("home/big");
  makeFile("home/big/sparse.img");
  constexpr std::uint64_t kSize = 5ull << 30;
  ASSERT_EQ(truncate(at("home/big/sparse.img").c_str(), static_cast<off_t>(kSize)), 0);
  makeLink("sparse.img", "home/big/link.img");
  auto platform = startIn("home/big");
  EXPECT_EQ(describe(findAll(*platform, "*.IMG", 0)),
            "link.img:0:" + std::to_string(kSize) + " sparse.img:0:" + std::to_string(kSize) + " ");
}

TEST_F(PosixHostTest, CommandsRunInTheDrivesCurrentDirectory) {
  makeDirectory("home/a/b");
  makeDirectory("other");
  setDrive('D', at("other"));
  auto platform = startIn("other");
  ASSERT_TRUE(platform->selectDrive(kDriveC));
  ASSERT_TRUE(platform->changeDirectory("\\A\\B"));
  ASSERT_TRUE(platform->selectDrive('D' - 'A'));
  ASSERT_TRUE(platform->selectDrive(kDriveC));
  EXPECT_TRUE(platform->runCommand("pwd -P > here.txt; echo \"$0\" >> here.txt"));
  EXPECT_EQ(readWhole(at("home/a/b/here.txt")), at("home/a/b") + "\nsh\n");
  EXPECT_TRUE(platform->runCommand("exit 7"));  // the command's own status is not examined
  char directory[PATH_MAX];
  ASSERT_NE(getcwd(directory, sizeof directory), nullptr);
  EXPECT_EQ(std::string(directory), at("other"));  // vtq's own directory is left alone
}

TEST_F(PosixHostTest, ACommandFailsWhenTheShellCannotStart) {
  makeFile("not-executable", "#!/bin/sh\n", 0644);
  for (const std::string& shell : {at("no-such-shell"), at("not-executable"), at("home")}) {
    PosixPlatform::Options options;
    options.shell = shell;
    auto platform = startIn("home", options);
    EXPECT_FALSE(platform->runCommand("touch ran")) << shell;
    EXPECT_NE(access(at("home/ran").c_str(), F_OK), 0) << shell;
  }
}

// Points standard output at a file for the life of the object.
class CapturedOutput {
 public:
  explicit CapturedOutput(const std::string& path) : path_(path) {
    std::fflush(stdout);
    saved_ = dup(1);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    dup2(fd, 1);
    close(fd);
  }
  ~CapturedOutput() {
    dup2(saved_, 1);
    close(saved_);
  }
  std::string text() const { return readWhole(path_); }

 private:
  std::string path_;
  int saved_;
};

TEST_F(PosixHostTest, OutputToAFileIsBufferedAndFlushedBeforeACommand) {
  CapturedOutput output(at("out.txt"));
  auto platform = startIn("home");
  EXPECT_FALSE(platform->outputIsTerminal());
  platform->write("one\n");
  EXPECT_EQ(output.text(), "");
  EXPECT_TRUE(platform->runCommand("echo two"));
  platform->write("three\n");
  platform->clearScreen();  // nothing: the output is not a terminal
  EXPECT_EQ(output.text(), "one\ntwo\n");
  platform->flush();
  EXPECT_EQ(output.text(), "one\ntwo\nthree\n");
}

TEST_F(PosixHostTest, DeepTreesNeedFewDescriptors) {
  constexpr int kDepth = 5000;
  makeDirectory("home/deep");
  int fd = open(at("home/deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; level < kDepth; ++level) {
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0) << level;
    const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  close(fd);
  auto platform = startIn("home");
  const int baseline = openDescriptors();
  ASSERT_TRUE(platform->changeDirectory("deep"));
  std::string expected = "C:\\deep";
  std::string upperPath = "\\DEEP";
  for (int level = 0; level < kDepth; ++level) {
    EXPECT_EQ(findAll(*platform, "*.*", 0).size(), 0u);
    const std::vector<FoundEntry> directories = findAll(*platform, "*.*", kDirectory);
    ASSERT_EQ(namesOf(directories), "d") << level;
    ASSERT_TRUE(platform->changeDirectory(directories[0].name)) << level;
    expected += "\\d";
    upperPath += "\\D";
  }
  EXPECT_LE(openDescriptors() - baseline, 12);
  EXPECT_EQ(platform->currentDirectory(), expected);
  EXPECT_TRUE(platform->runCommand("touch marker"));
  EXPECT_EQ(namesOf(findAll(*platform, "MARKER", 0)), "marker");

  ASSERT_TRUE(platform->changeDirectory("\\"));
  ASSERT_TRUE(platform->changeDirectory(upperPath));  // far longer than a host path may be
  EXPECT_EQ(platform->currentDirectory(), expected);
  for (int level = kDepth; level >= 0; --level) {
    ASSERT_TRUE(platform->changeDirectory("..")) << level;
  }
  EXPECT_EQ(platform->currentDirectory(), "C:\\");
  EXPECT_FALSE(platform->changeDirectory(".."));
  EXPECT_LE(openDescriptors() - baseline, 1);
}

TEST_F(PosixHostTest, WideDirectoriesAreReadWhole) {
  const char* setting = std::getenv("VTQ_WIDE_FILES");  // 200000 for the full-size check
  const int files = setting != nullptr ? std::atoi(setting) : 50000;
  makeDirectory("home/wide/sub1");
  makeDirectory("home/wide/sub2");
  const int dir = open(at("home/wide").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%06d.txt", i);
    const int fd = openat(dir, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    close(fd);
  }
  close(dir);
  auto platform = startIn("home/wide");
  const std::vector<FoundEntry> all = findAll(*platform, "*.*", 0);
  ASSERT_EQ(all.size(), static_cast<std::size_t>(files));
  EXPECT_EQ(all.front().name, "f000000.txt");
  char last[32];
  std::snprintf(last, sizeof last, "f%06d.txt", files - 1);
  EXPECT_EQ(all.back().name, last);
  for (int i = 1; i < files; ++i) {
    ASSERT_TRUE(nameLess(all[i - 1].name, all[i].name)) << i;
  }
  EXPECT_EQ(findAll(*platform, "F00012?.TXT", 0).size(), 10u);

  const PosixPlatform::Counters before = platform->counters();
  const std::vector<FoundEntry> directories = findAll(*platform, "*.*", kDirectory);
  ASSERT_EQ(directories.size(), 2u);
  EXPECT_EQ(namesOf(directories), "sub1 sub2");
  const PosixPlatform::Counters after = platform->counters();
  EXPECT_EQ(after.directoryReads, before.directoryReads);   // the same visit reads once
  EXPECT_LE(after.entryLookups - before.entryLookups, 4u);  // the two directories only
}

TEST_F(PosixHostTest, OnlyMatchesAndDirectoriesAreLookedUp) {
  makeDirectory("home/w/d1");
  makeDirectory("home/w/d2");
  makeDirectory("home/w/d3");
  for (int i = 0; i < 100; ++i) {
    makeFile("home/w/file" + std::to_string(i) + ".txt");
  }
  makeLink("file1.txt", "home/w/link.txt");
  auto platform = startIn("home");
  ASSERT_TRUE(platform->changeDirectory("w"));
  const struct {
    const char* pattern;
    std::uint8_t mask;
    std::uint64_t reads;       // directory reads the search adds
    std::uint64_t maxLookups;  // entry lookups it may add
    std::size_t found;
  } searches[] = {
      {"FILE1?.TXT", 0, 1, 11, 11},  // read once, then only the matches: file1, file10 to 19
      {"*.*", kDirectory, 0, 6, 3},  // the same visit: no read, the three directories
      {"LINK.TXT", 0, 0, 1, 1},
      {"*.*", 0, 0, 101, 101},
  };
  for (const auto& search : searches) {
    const PosixPlatform::Counters before = platform->counters();
    EXPECT_EQ(findAll(*platform, search.pattern, search.mask).size(), search.found)
        << search.pattern;
    const PosixPlatform::Counters after = platform->counters();
    EXPECT_EQ(after.directoryReads - before.directoryReads, search.reads) << search.pattern;
    EXPECT_LE(after.entryLookups - before.entryLookups, search.maxLookups) << search.pattern;
  }
  const std::uint64_t reads = platform->counters().directoryReads;
  ASSERT_TRUE(platform->changeDirectory("d1"));
  ASSERT_TRUE(platform->changeDirectory(".."));
  findAll(*platform, "*.*", 0);
  EXPECT_EQ(platform->counters().directoryReads, reads + 1);  // a new visit reads again
}

}  // namespace
}  // namespace vtq

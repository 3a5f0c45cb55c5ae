#include "platform/posix/platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <mntent.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/drives.h"
#include "platform/posix/test_directory.h"

namespace vtq {
namespace {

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

std::vector<WildcardPattern> compiled(std::initializer_list<const char*> specs) {
  std::vector<WildcardPattern> patterns;
  for (const char* spec : specs) {
    patterns.emplace_back(spec);
  }
  return patterns;
}

// The listing of `directory` for `specs`, in find order; a failure is a test failure.
std::vector<FoundEntry> listed(Platform& platform, const HostDirectory& directory,
                               std::initializer_list<const char*> specs) {
  DirectoryListing listing = platform.listDirectory(directory, compiled(specs));
  EXPECT_FALSE(listing.failure.has_value()) << (listing.failure ? listing.failure->reason : "");
  listing.entries.sortInFindOrder();
  return listing.entries.expanded();
}

DirectoryIdentity identityOf(const std::string& path) {
  struct stat status;
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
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
    top_ = makeTestDirectory("vtq-posix");
    ASSERT_FALSE(top_.empty());
    const std::string root = directoryRoot(top_.c_str());  // the path with no link in it
    ASSERT_FALSE(root.empty());
    top_ = root;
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
    EXPECT_TRUE(removeTestDirectory(top_));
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

  // Opens the directory `names` below the root of `drive`, every name followed through a link
  // or not as `links` says; a failure comes back as it is.
  OpenedDirectory openPath(Platform& platform, int drive, const std::vector<std::string>& names,
                           LinkRule links = LinkRule::kNotFollowed) {
    OpenedDirectory at = platform.openDriveRoot(drive);
    for (const std::string& name : names) {
      if (!at.directory) {
        break;
      }
      at = platform.openChild(*at.directory, name, links);
    }
    return at;
  }

  // The open directory `relative` below the home directory (drive C:); a failure ends the test.
  DirectoryHandle home(Platform& platform, const std::vector<std::string>& names = {}) {
    OpenedDirectory opened = openPath(platform, kDriveC, names);
    EXPECT_TRUE(opened.directory != nullptr)
        << (opened.failure ? opened.failure->hostPath + ": " + opened.failure->reason : "");
    return opened.directory;
  }

  static constexpr int kDriveC = 'C' - 'A';
  static constexpr int kDriveZ = 'Z' - 'A';

  std::string top_;

 private:
  void remember(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    savedEnvironment_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }

  int savedDirectory_ = -1;
  std::map<std::string, std::optional<std::string>> savedEnvironment_;
};

TEST_F(PosixHostTest, HomeIsDriveCAndTheWholeFileSystemDriveZ) {
  makeDirectory("home/src/vtq");
  auto platform = startIn("home/src/vtq");
  const std::optional<HostLocation> start = platform->startLocation();
  ASSERT_TRUE(start.has_value());
  EXPECT_EQ(start->drive, kDriveC);
  EXPECT_EQ(start->names, (std::vector<std::string>{"src", "vtq"}));
  EXPECT_EQ(start->throughLink, (std::vector<bool>{false, false}));
  EXPECT_TRUE(openPath(*platform, kDriveZ, {"tmp"}).directory != nullptr);
  EXPECT_EQ(openPath(*platform, kDriveZ, {}).identity, identityOf("/"));

  const struct {
    int drive;
    const char* path;
    const char* reason;
  } missing[] = {
      {-1, "A:\\", "no host directory is mapped to this drive (VTQ_DRIVE_A)"},
      {0, "A:\\", "no host directory is mapped to this drive (VTQ_DRIVE_A)"},
      {'D' - 'A', "D:\\", "no host directory is mapped to this drive (VTQ_DRIVE_D)"},
      {26, "A:\\", "no host directory is mapped to this drive (VTQ_DRIVE_A)"},
  };
  for (const auto& c : missing) {
    const OpenedDirectory root = platform->openDriveRoot(c.drive);
    ASSERT_EQ(root.directory, nullptr) << c.drive;
    ASSERT_TRUE(root.failure.has_value()) << c.drive;
    EXPECT_EQ(root.failure->hostPath, c.path) << c.drive;
    EXPECT_EQ(root.failure->reason, c.reason) << c.drive;
    EXPECT_EQ(root.failure->kind, EntryFailureKind::kNoDrive) << c.drive;
  }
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
    EXPECT_EQ(platform->openDriveRoot(c.letter - 'A').directory != nullptr, c.exists) << c.letter;
  }
  // D and G share a root through the link: the lower letter holds the start directory.
  const std::optional<HostLocation> start = platform->startLocation();
  ASSERT_TRUE(start.has_value());
  EXPECT_EQ(start->drive, 'D' - 'A');
  EXPECT_EQ(start->names, std::vector<std::string>{"sub"});
  EXPECT_TRUE(openPath(*platform, 'G' - 'A', {"sub"}).directory != nullptr);
  const OpenedDirectory z = platform->openDriveRoot(kDriveZ);
  ASSERT_TRUE(z.directory != nullptr);
  EXPECT_EQ(listed(*platform, *z.directory, {"*.*"}).size(), 0u);  // Z: is the replaced root
}

TEST_F(PosixHostTest, HomeFallsBackToThePasswordEntry) {
  unsetenv("HOME");
  const passwd* entry = getpwuid(getuid());
  const std::string expected = entry != nullptr ? directoryRoot(entry->pw_dir) : std::string();
  auto platform = startIn("home");
  EXPECT_EQ(platform->openDriveRoot(kDriveC).directory != nullptr, !expected.empty()) << expected;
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

TEST_F(PosixHostTest, NoDriveHoldingTheStartHasNoStartLocation) {
  makeDirectory("d");
  makeDirectory("elsewhere");
  setDrive('C', "");
  setDrive('Z', "");
  setDrive('D', at("d"));
  auto platform = startIn("elsewhere");
  EXPECT_EQ(platform->startLocation(), std::nullopt);
  EXPECT_TRUE(platform->openDriveRoot('D' - 'A').directory != nullptr);
}

TEST_F(PosixHostTest, StartThroughALinkIsThePhysicalDirectory) {
  makeDirectory("home/real/sub");
  makeLink(at("home/real"), "home/alias");
  auto platform = startIn("home/alias/sub");
  const std::optional<HostLocation> start = platform->startLocation();
  ASSERT_TRUE(start.has_value());
  EXPECT_EQ(start->names, (std::vector<std::string>{"real", "sub"}));
  EXPECT_EQ(start->throughLink, (std::vector<bool>{false, false}));
}

// What opening a name of an open directory comes to: the directory, or the kind of failure and
// the host's own reason, named by the host path (the drive's root and the names below it).
TEST_F(PosixHostTest, OpeningAChildTellsWhyItFails) {
  makeDirectory("home/sub");
  makeDirectory("home/Case");
  makeFile("home/file");
  makeLink(at("home/sub"), "home/lnk");
  makeLink("nowhere", "home/dangling");
  makeDirectory("home/locked", 0000);
  makeDirectory("home/x\\y");
  auto platform = startIn("home");
  const DirectoryHandle root = home(*platform);
  ASSERT_TRUE(root != nullptr);
  const DirectoryIdentity other = identityOf(at("home/Case"));
  const std::string moved = "moved or replaced while it was searched";
  const struct {
    const char* name;
    LinkRule links;
    DirectoryIdentity expected;
    bool opens;
    EntryFailureKind kind;
    std::string reason;
  } cases[] = {
      {"sub", LinkRule::kNotFollowed, {}, true, {}, ""},
      {"sub", LinkRule::kNotFollowed, identityOf(at("home/sub")), true, {}, ""},
      {"x\\y", LinkRule::kNotFollowed, {}, true, {}, ""},  // one name holding a backslash
      {"sub", LinkRule::kNotFollowed, other, false, EntryFailureKind::kTreeChanged, moved},
      {"nope",
       LinkRule::kNotFollowed,
       {},
       false,
       EntryFailureKind::kTreeChanged,
       std::strerror(ENOENT)},
      {"case",
       LinkRule::kNotFollowed,
       {},
       false,
       EntryFailureKind::kTreeChanged,
       std::strerror(ENOENT)},  // the name as given, no other case
      {"file",
       LinkRule::kNotFollowed,
       {},
       false,
       EntryFailureKind::kTreeChanged,
       std::strerror(ENOTDIR)},
      {"lnk",
       LinkRule::kNotFollowed,
       {},
       false,
       EntryFailureKind::kTreeChanged,
       std::strerror(ENOTDIR)},  // not followed: the link itself is no directory
      {"lnk", LinkRule::kFollowed, {}, true, {}, ""},
      {"lnk", LinkRule::kFollowed, identityOf(at("home/sub")), true, {}, ""},
      {"dangling",
       LinkRule::kFollowed,
       {},
       false,
       EntryFailureKind::kTreeChanged,
       std::strerror(ENOENT)},
      {"a/b", LinkRule::kFollowed, {}, false, EntryFailureKind::kFault, std::strerror(EINVAL)},
      {"..", LinkRule::kFollowed, {}, false, EntryFailureKind::kFault, std::strerror(EINVAL)},
      {".", LinkRule::kFollowed, {}, false, EntryFailureKind::kFault, std::strerror(EINVAL)},
      {"", LinkRule::kFollowed, {}, false, EntryFailureKind::kFault, std::strerror(EINVAL)},
      {"locked",
       LinkRule::kNotFollowed,
       {},
       geteuid() == 0,
       EntryFailureKind::kDenied,
       std::strerror(EACCES)},
  };
  for (const auto& c : cases) {
    const OpenedDirectory opened = platform->openChild(*root, c.name, c.links, c.expected);
    ASSERT_EQ(opened.directory != nullptr, c.opens) << c.name;
    ASSERT_EQ(opened.failure.has_value(), !c.opens) << c.name;
    if (c.opens) {
      EXPECT_TRUE(opened.identity.known()) << c.name;
      continue;
    }
    EXPECT_EQ(opened.failure->hostPath, at("home/") + c.name) << c.name;
    EXPECT_EQ(opened.failure->reason, c.reason) << c.name;
    EXPECT_EQ(opened.failure->kind, c.kind) << c.name;
  }
}

// Between a listing and the entry of a directory it showed, another process removes the
// directory, or puts a file, a link or another directory in its place: the entry fails as a
// change of the tree, with the host's reason.
TEST_F(PosixHostTest, ADirectoryChangedSinceItsListingIsNotEntered) {
  makeDirectory("home/keep");
  const struct {
    const char* change;
    std::string reason;
  } cases[] = {
      {"rm -r c", std::strerror(ENOENT)},
      {"rm -r c && touch c", std::strerror(ENOTDIR)},
      {"mv c c.old && ln -s keep c", std::strerror(ENOTDIR)},
      {"mv c c.old && mkdir c", "moved or replaced while it was searched"},
      {"mv c c.old && mv keep c", "moved or replaced while it was searched"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(std::system(("cd '" + at("home") + "' && rm -rf c c.old && mkdir -p c keep").c_str()),
              0);
    auto platform = startIn("home");
    const DirectoryHandle parent = home(*platform);
    ASSERT_TRUE(parent != nullptr);
    const std::vector<FoundEntry> entries = listed(*platform, *parent, {"*.*"});
    const auto c1 = std::find_if(entries.begin(), entries.end(),
                                 [](const FoundEntry& entry) { return entry.name == "c"; });
    ASSERT_NE(c1, entries.end()) << c.change;
    EXPECT_EQ(c1->identity, identityOf(at("home/c"))) << c.change;
    ASSERT_EQ(std::system(("cd '" + at("home") + "' && " + c.change).c_str()), 0) << c.change;
    const OpenedDirectory opened =
        platform->openChild(*parent, "c", LinkRule::kNotFollowed, c1->identity);
    ASSERT_EQ(opened.directory, nullptr) << c.change;
    EXPECT_EQ(opened.failure->kind, EntryFailureKind::kTreeChanged) << c.change;
    EXPECT_EQ(opened.failure->reason, c.reason) << c.change;
    EXPECT_EQ(opened.failure->hostPath, at("home/c")) << c.change;
  }
}

// A handle names the directory it was opened on, wherever it moves: what is listed, opened and
// run there stays in it, never in whatever takes its old place.
TEST_F(PosixHostTest, AHandleKeepsItsDirectoryWhenItIsRenamed) {
  makeDirectory("home/a/b/c");
  makeFile("home/a/b/inside.txt", "12");
  auto platform = startIn("home");
  const DirectoryHandle b = home(*platform, {"a", "b"});
  ASSERT_TRUE(b != nullptr);
  ASSERT_EQ(rename(at("home/a").c_str(), at("home/moved").c_str()), 0);
  makeDirectory("home/a/b/c");
  makeFile("home/a/b/planted.txt");
  EXPECT_EQ(namesOf(listed(*platform, *b, {"*.txt"})), "c inside.txt");
  const OpenedDirectory c = platform->openChild(*b, "c", LinkRule::kNotFollowed);
  ASSERT_TRUE(c.directory != nullptr);
  EXPECT_EQ(c.identity, identityOf(at("home/moved/b/c")));
  EXPECT_TRUE(platform->runCommand("touch ran-here", *b));
  EXPECT_EQ(access(at("home/moved/b/ran-here").c_str(), F_OK), 0);
  EXPECT_NE(access(at("home/a/b/ran-here").c_str(), F_OK), 0);
}

TEST_F(PosixHostTest, TheStartLocationComesBackByItsOwnNames) {
  makeDirectory("home/q\\w");
  makeFile("home/q\\w/inside.txt");
  makeDirectory("home/q/w");  // a lookalike, were the name split at "\" again
  makeFile("home/q/w/lookalike.txt");
  auto platform = startIn("home/q\\w");
  const std::optional<HostLocation> start = platform->startLocation();
  ASSERT_TRUE(start.has_value());
  ASSERT_EQ(start->names, std::vector<std::string>{"q\\w"});
  const OpenedDirectory back = openPath(*platform, start->drive, start->names);
  ASSERT_TRUE(back.directory != nullptr);
  EXPECT_EQ(namesOf(listed(*platform, *back.directory, {"*.*"})), "inside.txt");
}

TEST_F(PosixHostTest, EntryNamesAreEveryNameAsStored) {
  makeDirectory("home/n/Sub");
  makeFile("home/n/.hidden");
  makeFile("home/n/File.TXT");
  makeLink("nowhere", "home/n/dangling");
  auto platform = startIn("home");
  const DirectoryHandle n = home(*platform, {"n"});
  ASSERT_TRUE(n != nullptr);
  std::vector<std::string> names = platform->entryNames(*n);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "File.TXT", "Sub", "dangling"}));
  EXPECT_EQ(platform->entryNames(*n), platform->entryNames(*n));  // read again from the start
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
  auto platform = startIn("home");
  const DirectoryHandle t = home(*platform, {"t"});
  ASSERT_TRUE(t != nullptr);

  // Hidden names by their leading dot; devices, pipes, sockets and links that stand for no
  // file are system; a link to a file is that file.
  EXPECT_EQ(describe(listed(*platform, *t, {"*.*"})),
            ".hdir:12:0 .hidden:2:0 dangling:4:0 dirlink:14:0 fifo:4:0 filelink:0:3 "
            "grouponly.txt:0:0 plain.txt:0:3 ro.txt:1:5 rodir:10:0 socket:4:0 sub:10:0 ");
  // Every directory, whatever its name; other entries only when they match.
  EXPECT_EQ(describe(listed(*platform, *t, {"*.TXT", "FIFO"})),
            ".hdir:12:0 fifo:4:0 grouponly.txt:0:0 plain.txt:0:3 ro.txt:1:5 rodir:10:0 sub:10:0 ");
  const std::vector<FoundEntry> entries = listed(*platform, *t, {"none"});
  EXPECT_EQ(namesOf(entries), ".hdir rodir sub");
  EXPECT_EQ(entries[2].identity, identityOf(at("home/t/sub")));
}

// A tree without write bits (a module cache, a store of packages) is searched: its directories
// are plain directories, the walk enters them, and only its files are read-only.
TEST_F(PosixHostTest, DirectoriesWithoutWriteBitsAreNotReadOnly) {
  makeDirectory("home/store/pkg/lib");
  makeFile("home/store/pkg/lib/locked.txt", "123", 0444);
  makeFile("home/store/pkg/open.txt", "1", 0644);
  for (const char* directory : {"home/store/pkg/lib", "home/store/pkg", "home/store"}) {
    makeDirectory(directory, 0555);
  }
  auto platform = startIn("home");
  const DirectoryHandle home = this->home(*platform);
  const std::vector<FoundEntry> top = listed(*platform, *home, {"*.*"});
  EXPECT_EQ(describe(top), "store:10:0 ");
  ASSERT_EQ(top.size(), 1u);
  EXPECT_TRUE(isEnteredByWalk(top[0]));
  const DirectoryHandle pkg = this->home(*platform, {"store", "pkg"});
  ASSERT_TRUE(pkg != nullptr);
  EXPECT_EQ(describe(listed(*platform, *pkg, {"*.*"})), "lib:10:0 open.txt:0:1 ");
  const DirectoryHandle lib = this->home(*platform, {"store", "pkg", "lib"});
  ASSERT_TRUE(lib != nullptr);
  EXPECT_EQ(describe(listed(*platform, *lib, {"*.*"})), "locked.txt:1:3 ");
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
  const DirectoryHandle root = home(*platform);
  EXPECT_EQ(describe(listed(*platform, *root, {"*.*"})),
            "listonly:14:0 open:10:0 searchonly:14:0 ");
  // Typed by the user, a directory that can be searched is entered; it lists as empty.
  const OpenedDirectory searchOnly = platform->openChild(*root, "searchonly", LinkRule::kFollowed);
  ASSERT_TRUE(searchOnly.directory != nullptr);
  EXPECT_EQ(listed(*platform, *searchOnly.directory, {"*.*"}).size(), 0u);
  const OpenedDirectory listOnly = platform->openChild(*root, "listonly", LinkRule::kFollowed);
  ASSERT_FALSE(listOnly.failure.has_value() == false);
  EXPECT_EQ(listOnly.failure->kind, EntryFailureKind::kDenied);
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
  const OpenedDirectory root = platform->openDriveRoot(kDriveZ);
  ASSERT_TRUE(root.directory != nullptr);
  const std::vector<FoundEntry> entries = listed(*platform, *root.directory, {});
  const auto attributeOf = [&](const std::string& name) -> int {
    for (const FoundEntry& entry : entries) {
      if (entry.name == name) {
        return entry.attribute;
      }
    }
    return -1;
  };
  const std::map<std::string, std::string> types = mountTypes();
  int checked = 0;
  for (const char* name : {"proc", "sys", "dev"}) {
    auto it = types.find(std::string("/") + name);
    if (it != types.end() &&
        (it->second == "proc" || it->second == "sysfs" || it->second == "devtmpfs")) {
      EXPECT_EQ(attributeOf(name) & (kSystem | kDirectory), kSystem | kDirectory) << name;
      ++checked;
    }
  }
  if (checked == 0) {
    GTEST_SKIP() << "no kernel file system is mounted at /proc, /sys or /dev";
  }
  struct stat tmp;
  if (types.count("/tmp") == 0 && stat("/tmp", &tmp) == 0) {
    EXPECT_EQ(attributeOf("tmp") & kSystem, 0) << describe(entries);
  }
}

TEST_F(PosixHostTest, SizesAreSixtyFourBit) {
  makeDirectory("home/big");
  makeFile("home/big/sparse.img");
  constexpr std::uint64_t kSize = 5ull << 30;
  ASSERT_EQ(truncate(at("home/big/sparse.img").c_str(), static_cast<off_t>(kSize)), 0);
  makeLink("sparse.img", "home/big/link.img");
  auto platform = startIn("home");
  const DirectoryHandle big = home(*platform, {"big"});
  EXPECT_EQ(describe(listed(*platform, *big, {"*.IMG"})),
            "link.img:0:" + std::to_string(kSize) + " sparse.img:0:" + std::to_string(kSize) + " ");
}

TEST_F(PosixHostTest, CommandsRunInTheDirectoryGiven) {
  makeDirectory("home/a/b");
  makeDirectory("other");
  auto platform = startIn("other");
  const DirectoryHandle b = home(*platform, {"a", "b"});
  ASSERT_TRUE(b != nullptr);
  EXPECT_TRUE(platform->runCommand("pwd -P > here.txt; echo \"$0\" >> here.txt", *b));
  EXPECT_EQ(readWhole(at("home/a/b/here.txt")), at("home/a/b") + "\nsh\n");
  EXPECT_TRUE(platform->runCommand("exit 7", *b));  // the command's own status is not examined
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
    const DirectoryHandle root = home(*platform);
    EXPECT_FALSE(platform->runCommand("touch ran", *root)) << shell;
    EXPECT_TRUE(platform->lastCommandFailure().has_value()) << shell;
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
  const DirectoryHandle root = home(*platform);
  EXPECT_FALSE(platform->outputIsTerminal());
  platform->write("one\n");
  EXPECT_EQ(output.text(), "");
  EXPECT_TRUE(platform->runCommand("echo two", *root));
  platform->write("three\n");
  platform->clearScreen();  // nothing: the output is not a terminal
  EXPECT_EQ(output.text(), "one\ntwo\n");
  platform->flush();
  EXPECT_EQ(output.text(), "one\ntwo\nthree\n");
}

// A handle holds one descriptor of its own, however deep it lies; the host paths of its
// messages are as long as the tree is deep.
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
  DirectoryHandle at = home(*platform, {"deep"});
  ASSERT_TRUE(at != nullptr);
  for (int level = 0; level < kDepth; ++level) {
    const std::vector<FoundEntry> entries = listed(*platform, *at, {"*.*"});
    ASSERT_EQ(namesOf(entries), "d") << level;
    const OpenedDirectory next =
        platform->openChild(*at, "d", LinkRule::kNotFollowed, entries[0].identity);
    ASSERT_TRUE(next.directory != nullptr) << level;
    at = next.directory;
  }
  EXPECT_LE(openDescriptors() - baseline, 2);
  EXPECT_TRUE(platform->runCommand("touch marker", *at));
  EXPECT_EQ(namesOf(listed(*platform, *at, {"MARKER"})), "marker");
  const OpenedDirectory none = platform->openChild(*at, "none", LinkRule::kNotFollowed);
  ASSERT_TRUE(none.failure.has_value());
  std::string path = this->at("home/deep");
  for (int level = 0; level < kDepth; ++level) {
    path += "/d";
  }
  EXPECT_EQ(none.failure->hostPath, path + "/none");
  at.reset();
  EXPECT_LE(openDescriptors() - baseline, 0);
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
  auto platform = startIn("home");
  const DirectoryHandle wide = home(*platform, {"wide"});
  const PosixPlatform::Counters before = platform->counters();
  const std::vector<FoundEntry> all = listed(*platform, *wide, {"*.*"});
  const PosixPlatform::Counters after = platform->counters();
  ASSERT_EQ(all.size(), static_cast<std::size_t>(files) + 2);
  EXPECT_EQ(after.directoryReads - before.directoryReads, 1u);
  EXPECT_LE(after.entryLookups - before.entryLookups, static_cast<std::uint64_t>(files) + 4);
  EXPECT_EQ(all.front().name, "f000000.txt");
  char last[32];
  std::snprintf(last, sizeof last, "f%06d.txt", files - 1);
  EXPECT_EQ(all[all.size() - 3].name, last);
  EXPECT_EQ(namesOf({all.end() - 2, all.end()}), "sub1 sub2");
  EXPECT_EQ(listed(*platform, *wide, {"F00012?.TXT"}).size(), 12u);  // read again, from the start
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
  const DirectoryHandle w = home(*platform, {"w"});
  ASSERT_TRUE(w != nullptr);
  const struct {
    std::initializer_list<const char*> specs;
    std::uint64_t maxLookups;  // the directories (a stat and, for others', an access each) and
                               // a stat per match
    std::size_t found;
  } listings[] = {
      {{"FILE1?.TXT"}, 6 + 11, 3 + 11},  // file1 and file10 to 19 only
      {{"nothing"}, 6, 3},
      {{"LINK.TXT"}, 6 + 1, 3 + 1},
      {{"FILE1.TXT", "LINK.*", "FILE1?.TXT"}, 6 + 12, 3 + 12},  // once, however many match
      {{"*.*"}, 6 + 101, 3 + 101},
  };
  for (const auto& c : listings) {
    const PosixPlatform::Counters before = platform->counters();
    EXPECT_EQ(listed(*platform, *w, c.specs).size(), c.found) << *c.specs.begin();
    const PosixPlatform::Counters after = platform->counters();
    EXPECT_EQ(after.directoryReads - before.directoryReads, 1u) << *c.specs.begin();
    EXPECT_LE(after.entryLookups - before.entryLookups, c.maxLookups) << *c.specs.begin();
  }
}

}  // namespace
}  // namespace vtq

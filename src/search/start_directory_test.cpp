#include "search/start_directory.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "search/shown_text.h"

namespace vtq {
namespace {

// Drive C with directories whose names differ only in case, a mixed-case one, a symbolic link
// to a directory and a file.
void buildTypedTree(FakePlatform& world) {
  world.addDirectory("C:\\work\\sub");
  // A path names the sibling "work" too, as a typed name would: "WORK" is put in by hand.
  world.addChildNamed(*world.nodeAt("C:\\"), "WORK");
  world.addDirectory("C:\\Mixed\\Inner");
  world.addDirectory("C:\\LINK");
  world.replace("C:\\LINK", FakePlatform::Replacement::kLink);
  world.addFile("C:\\F.TXT");
}

TEST(OpenStartDirectory, ChoosesEachStoredNameAsTypedNamesAreChosen) {
  struct Case {
    const char* typed;
    const char* shown;    // the start directory's text, when it opens
    const char* failure;  // else the host's path and reason
  };
  const Case cases[] = {
      {"\\", "C:\\", nullptr},
      {"\\work\\sub", "C:\\work\\sub", nullptr},        // as typed
      {"\\WORK", "C:\\WORK", nullptr},                  // as typed, before the lower-case sibling
      {"\\Work", "C:\\WORK", nullptr},                  // as upper-cased
      {"\\MIXED\\inner", "C:\\Mixed\\Inner", nullptr},  // ignoring case
      {"\\Mixed\\..\\work\\.\\\\sub", "C:\\work\\sub", nullptr},
      {"\\..\\..\\work", "C:\\work", nullptr},  // never above the root
      {"\\LINK", "C:\\LINK", nullptr},          // a typed link is followed, as cd follows it
      {"\\Mixed\\NOPE\\X", nullptr, "C:\\Mixed\\NOPE: No such file or directory"},
      {"\\F.TXT", nullptr, "C:\\F.TXT: Not a directory"},
  };
  for (const Case& c : cases) {
    FakePlatform world;
    buildTypedTree(world);
    const StartDirectory start =
        openStartDirectory(world, world.openDriveRoot(2).directory, 'C', c.typed);
    if (c.shown != nullptr) {
      ASSERT_TRUE(start.opened.directory) << c.typed;
      EXPECT_FALSE(start.opened.failure) << c.typed;
      EXPECT_EQ(start.shownPath, c.shown) << c.typed;
      // The handle is the directory named: listing it shows what lies there.
      world.listDirectory(*start.opened.directory, {});
      EXPECT_EQ(world.calls.back(), std::string("list ") + c.shown) << c.typed;
    } else {
      EXPECT_FALSE(start.opened.directory) << c.typed;
      ASSERT_TRUE(start.opened.failure) << c.typed;
      EXPECT_EQ(start.opened.failure->hostPath + ": " + start.opened.failure->reason, c.failure)
          << c.typed;
    }
  }
}

TEST(ReopenLocation, GoesBackByTheStoredNamesWithoutReadingADirectory) {
  FakePlatform world;
  buildTypedTree(world);
  world.setCurrent('C', "\\work\\sub");
  const HostLocation location = *world.startLocation();
  EXPECT_EQ(location.names, (std::vector<std::string>{"work", "sub"}));
  world.calls.clear();
  EXPECT_FALSE(reopenLocation(world, location));
  EXPECT_EQ(world.calls,
            (std::vector<std::string>{"root C", "open C:\\work", "open C:\\work\\sub"}));
  EXPECT_EQ(world.openHandles(), 0);
}

TEST(ReopenLocation, FollowsOnlyTheLinksItCameThrough) {
  FakePlatform world;
  buildTypedTree(world);
  world.setCurrent('C', "\\LINK");
  const HostLocation through = *world.startLocation();
  EXPECT_EQ(through.throughLink, std::vector<bool>{true});
  EXPECT_FALSE(reopenLocation(world, through));

  // A directory that became a link meanwhile is not the one the run started in.
  world.setCurrent('C', "\\Mixed\\Inner");
  const HostLocation plain = *world.startLocation();
  world.replace("C:\\Mixed", FakePlatform::Replacement::kLink);
  const std::optional<EntryFailure> failure = reopenLocation(world, plain);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, EntryFailureKind::kTreeChanged);
  EXPECT_EQ(restoreFailureLine(*failure),
            "vtq: cannot return to C:\\Mixed: Too many levels of symbolic links\n");
}

TEST(ReopenLocation, SaysWhereAndWhyWhenTheLocationIsGone) {
  struct Case {
    const char* label;
    void (*change)(FakePlatform&);
    const char* line;
  };
  const Case cases[] = {
      {"removed", [](FakePlatform& world) { world.remove("C:\\work\\sub"); },
       "vtq: cannot return to C:\\work\\sub: No such file or directory\n"},
      {"parent removed", [](FakePlatform& world) { world.remove("C:\\work"); },
       "vtq: cannot return to C:\\work: No such file or directory\n"},
      {"made a file",
       [](FakePlatform& world) {
         world.replace("C:\\work\\sub", FakePlatform::Replacement::kFile);
       },
       "vtq: cannot return to C:\\work\\sub: Not a directory\n"},
      {"denied", [](FakePlatform& world) { world.failEntering("C:\\work\\sub"); },
       "vtq: cannot return to C:\\work\\sub: Permission denied\n"},
  };
  for (const Case& c : cases) {
    FakePlatform world;
    buildTypedTree(world);
    world.setCurrent('C', "\\work\\sub");
    const HostLocation location = *world.startLocation();
    c.change(world);
    const std::optional<EntryFailure> failure = reopenLocation(world, location);
    ASSERT_TRUE(failure) << c.label;
    EXPECT_EQ(restoreFailureLine(*failure), c.line) << c.label;
    EXPECT_EQ(world.openHandles(), 0) << c.label;
  }
  FakePlatform world;
  HostLocation onQ;
  onQ.drive = 'Q' - 'A';
  const std::optional<EntryFailure> failure = reopenLocation(world, onQ);
  ASSERT_TRUE(failure);
  EXPECT_EQ(restoreFailureLine(*failure), "vtq: cannot return to Q:\\: No such drive\n");
}

}  // namespace
}  // namespace vtq

#include "search/start_directory.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/shown_text.h"
#include "platform/fake/fake_platform.h"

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

// "." is the directory the process stood in, held since the start: a swap of its name afterwards
// changes nothing that is searched, and no name is read or opened to find it again.
TEST(ResolveRoot, TheCurrentDirectoryIsTheHandleHeldSinceTheStart) {
  FakePlatform world;
  buildTypedTree(world);
  world.addFile("C:\\work\\sub\\MINE.TMP");
  world.setCurrent('C', "\\work\\sub");
  const OpenedDirectory current = world.openCurrentDirectory();
  ASSERT_TRUE(current.directory);
  // Another user moves it away and puts a directory of their own in its place.
  world.move("C:\\work\\sub", "C:\\Mixed\\sub");
  world.addFile("C:\\work\\sub\\VICTIM.TMP");
  world.calls.clear();
  SearchRoot here;
  here.drive = 'C';
  here.directory = "\\work\\sub";
  here.isCurrentDirectory = true;
  const ResolvedRoot resolved = resolveRoot(world, here, current);
  EXPECT_TRUE(world.calls.empty());
  EXPECT_FALSE(resolved.driveFailure);
  EXPECT_EQ(resolved.start.directory.directory, current.directory);
  EXPECT_EQ(resolved.start.shownPath, "C:\\work\\sub");
  std::vector<std::string> names = world.entryNames(*resolved.start.directory.directory);
  EXPECT_EQ(names, std::vector<std::string>{"MINE.TMP"});
}

TEST(ResolveRoot, TypedStartDirectoriesOpenFromTheirDriveAndMissingDrivesAreTold) {
  FakePlatform world;
  buildTypedTree(world);
  SearchRoot typed;
  typed.drive = 'C';
  typed.directory = "\\MIXED\\inner";
  const ResolvedRoot opened = resolveRoot(world, typed, {});
  ASSERT_TRUE(opened.start.directory.directory);
  EXPECT_EQ(opened.start.shownPath, "C:\\Mixed\\Inner");
  EXPECT_EQ(opened.start.typedPath, "\\MIXED\\inner");

  typed.directory = "\\NOSUCH";
  const ResolvedRoot missing = resolveRoot(world, typed, {});
  EXPECT_FALSE(missing.start.directory.directory);
  EXPECT_FALSE(missing.driveFailure);
  ASSERT_TRUE(missing.start.directory.failure);

  SearchRoot noDrive;
  noDrive.drive = 'Q';
  const ResolvedRoot none = resolveRoot(world, noDrive, {});
  EXPECT_FALSE(none.start.directory.directory);
  ASSERT_TRUE(none.driveFailure);
  EXPECT_EQ(none.driveFailure->kind, EntryFailureKind::kNoDrive);
}

}  // namespace
}  // namespace vtq

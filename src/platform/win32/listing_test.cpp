// The Win32 host's rules for reparse points and for the errors met entering a directory: pure
// functions, since no test machine can make a cloud placeholder or a deduplicated file.
#include "platform/win32/listing.h"

#include <gtest/gtest.h>

#include "platform/win32/drives.h"

namespace vtq {
namespace {

TEST(Win32ReparsePoints, OnlyLinksAreKeptOutAndEveryOtherOneIsWhatItStandsFor) {
  constexpr DWORD kDir = FILE_ATTRIBUTE_DIRECTORY;
  constexpr DWORD kReparse = FILE_ATTRIBUTE_REPARSE_POINT;
  constexpr DWORD kFile = FILE_ATTRIBUTE_ARCHIVE;
  constexpr DWORD kOffline = FILE_ATTRIBUTE_OFFLINE;
  const struct {
    const char* what;
    DWORD attributes;
    DWORD tag;
    bool link;
    std::uint8_t dos;
  } cases[] = {
      {"directory symbolic link", kDir | kReparse, IO_REPARSE_TAG_SYMLINK, true,
       kDirectory | kSystem},
      {"junction", kDir | kReparse, IO_REPARSE_TAG_MOUNT_POINT, true, kDirectory | kSystem},
      {"file symbolic link", kFile | kReparse, IO_REPARSE_TAG_SYMLINK, true, kArchive | kSystem},
      {"untagged (Wine's Linux link)", kDir | kReparse, 0, true, kDirectory | kSystem},
      {"cloud folder placeholder", kDir | kReparse, IO_REPARSE_TAG_CLOUD_6, false, kDirectory},
      {"cloud file placeholder", kFile | kReparse | kOffline, IO_REPARSE_TAG_CLOUD, false,
       kArchive},
      {"hidden cloud folder", kDir | kReparse | FILE_ATTRIBUTE_HIDDEN, IO_REPARSE_TAG_CLOUD_6,
       false, kDirectory | kHidden},
      {"deduplicated file", kFile | kReparse, IO_REPARSE_TAG_DEDUP, false, kArchive},
      {"read-only deduplicated file", kFile | kReparse | FILE_ATTRIBUTE_READONLY,
       IO_REPARSE_TAG_DEDUP, false, kArchive | kReadOnly},
      {"app execution alias", kFile | kReparse, IO_REPARSE_TAG_APPEXECLINK, false, kArchive},
      {"container folder", kDir | kReparse, IO_REPARSE_TAG_WCI, false, kDirectory},
      {"plain folder with a stale tag", kDir, IO_REPARSE_TAG_SYMLINK, false, kDirectory},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win32::isLink(c.attributes, c.tag), c.link) << c.what;
    const std::uint8_t dos = win32::dosAttribute(c.attributes, c.tag);
    EXPECT_EQ(int(dos), int(c.dos)) << c.what;
    // What the walk makes of it: a folder is entered when plain, a file matched when visible.
    const bool folder = c.attributes & kDir;
    EXPECT_EQ(attributePassesMask(dos, kDirectory) && dos == kDirectory,
              folder && !c.link && !(c.attributes & FILE_ATTRIBUTE_HIDDEN))
        << c.what;
    EXPECT_EQ(attributePassesMask(dos, 0), !folder && !c.link) << c.what;
  }
}

TEST(Win32EntryFailures, AChangedTreeAndADeniedDirectoryAreToldFromAFault) {
  const struct {
    DWORD error;
    EntryFailureKind kind;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, EntryFailureKind::kTreeChanged},
      {ERROR_PATH_NOT_FOUND, EntryFailureKind::kTreeChanged},
      {ERROR_DIRECTORY, EntryFailureKind::kTreeChanged},
      {ERROR_ACCESS_DENIED, EntryFailureKind::kDenied},
      {ERROR_NOT_ENOUGH_MEMORY, EntryFailureKind::kFault},
      {ERROR_TOO_MANY_OPEN_FILES, EntryFailureKind::kFault},
      {ERROR_IO_DEVICE, EntryFailureKind::kFault},
      {ERROR_NOT_READY, EntryFailureKind::kFault},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(int(win32::entryFailureKind(c.error)), int(c.kind)) << "error " << c.error;
  }
}

}  // namespace
}  // namespace vtq

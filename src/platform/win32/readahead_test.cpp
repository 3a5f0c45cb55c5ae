// The Win32 read-ahead against a real temporary tree: what the readers hand over is what the walk
// would have opened and read itself, and a directory the walk took over is never read by them.
#include "platform/win32/readahead.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/directory.h"
#include "platform/win32/text.h"

namespace vtq {
namespace {

// "name:attribute:identity" of every entry of `read`, in the order read.
std::string names(const win32::DirectoryRead& read) {
  std::string text;
  for (const FoundEntry& entry : read.entries) {
    text += entry.name + ":" + std::to_string(entry.attribute) + ":" +
            std::to_string(entry.identity.file) + " ";
  }
  return text;
}

const win32::Win32Directory& open(const OpenedDirectory& opened) {
  return static_cast<const win32::Win32Directory&>(*opened.directory);
}

class Win32ReadAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t buffer[MAX_PATH + 1];
    ASSERT_GT(GetTempPathW(MAX_PATH, buffer), 0u);
    base_ = std::wstring(buffer) + L"vtqahead" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(base_.c_str(), nullptr));
    // Plain directories, each with a file and a plain and a hidden subdirectory.
    for (const wchar_t* name : {L"a", L"B", L"c"}) {
      make(name);
      make(std::wstring(name) + L"\\inner");
      make(std::wstring(name) + L"\\hid", FILE_ATTRIBUTE_HIDDEN);
      file(std::wstring(name) + L"\\f.txt");
    }
  }

  void TearDown() override {
    for (const wchar_t* name : {L"a", L"B", L"c"}) {
      RemoveDirectoryW(at(std::wstring(name) + L"\\inner").c_str());
      SetFileAttributesW(at(std::wstring(name) + L"\\hid").c_str(), FILE_ATTRIBUTE_NORMAL);
      RemoveDirectoryW(at(std::wstring(name) + L"\\hid").c_str());
      DeleteFileW(at(std::wstring(name) + L"\\f.txt").c_str());
      RemoveDirectoryW(at(name).c_str());
    }
    RemoveDirectoryW(base_.c_str());
  }

  std::wstring at(const std::wstring& relative) const { return base_ + L"\\" + relative; }

  // The tree's directory, open as a walk's start directory.
  std::shared_ptr<const win32::Win32Directory> base() const {
    return std::make_shared<win32::Win32Directory>(win32::openDirectoryHandle(base_, 0), base_,
                                                   DirectoryIdentity{7, 0}, std::nullopt);
  }

  // The tree's directory `relative`, opened and read name by name as the walk opens the
  // subdirectories it found.
  OpenedDirectory openedByWalk(const std::wstring& relative) const {
    OpenedDirectory at{std::const_pointer_cast<win32::Win32Directory>(base()), {}, {}};
    std::size_t from = 0;
    while (at.directory && from <= relative.size()) {
      std::size_t end = relative.find(L'\\', from);
      end = end == std::wstring::npos ? relative.size() : end;
      at = win32::openDirectory(open(at), win32::toUtf8(relative.substr(from, end - from)),
                                LinkRule::kNotFollowed);
      from = end + 1;
    }
    return at;
  }

  void make(const std::wstring& relative, DWORD attributes = 0) {
    ASSERT_TRUE(CreateDirectoryW(at(relative).c_str(), nullptr));
    if (attributes != 0) {
      SetFileAttributesW(at(relative).c_str(), attributes);
    }
  }

  void file(const std::wstring& relative) {
    HANDLE handle = CreateFileW(at(relative).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    CloseHandle(handle);
  }

  std::wstring base_;
};

TEST_F(Win32ReadAheadTest, HandsOverInTheWalksOrderWhatTheWalkWouldHaveOpened) {
  for (int readers : {1, 2, 4}) {
    win32::ReadAhead ahead(readers);
    const auto start = base();
    ahead.schedule(start, start->takeRead().entries);
    // A directory no reader has begun is the walk's to open, so the walk here comes only once
    // the readers are through: every directory it enters, and none it does not.
    for (int waited = 0; ahead.readerReads() < 6 && waited < 3000; ++waited) {  // 30 s at most
      Sleep(10);
    }
    // The walk's order: a, a\inner, B, B\inner, c, c\inner; hidden ones are never entered.
    for (const wchar_t* name : {L"a", L"a\\inner", L"B", L"B\\inner", L"c", L"c\\inner"}) {
      std::optional<OpenedDirectory> opened = ahead.take(at(name));
      ASSERT_TRUE(opened.has_value()) << win32::toUtf8(name) << " with " << readers;
      ASSERT_TRUE(opened->directory) << win32::toUtf8(name);
      const OpenedDirectory itself = openedByWalk(name);
      EXPECT_EQ(opened->identity, itself.identity) << win32::toUtf8(name);
      EXPECT_TRUE(open(*opened).readAhead()) << win32::toUtf8(name);
      EXPECT_EQ(open(*opened).path(), at(name));
      EXPECT_EQ(names(open(*opened).takeRead()), names(open(itself).takeRead()))
          << win32::toUtf8(name);
    }
    EXPECT_FALSE(ahead.take(at(L"a\\hid")).has_value()) << readers;
    EXPECT_EQ(ahead.readerReads(), 6u) << readers;
  }
}

// A directory that is gone by the time a reader gets there is handed over as the failure the
// walk would have met there.
TEST_F(Win32ReadAheadTest, AFailedOpeningIsHandedOverAsItIs) {
  win32::ReadAhead ahead(1);
  ahead.schedule(base(), {FoundEntry{"ghost", kDirectory, 0, {7, 99}}});
  for (int waited = 0; ahead.readerReads() < 1 && waited < 3000; ++waited) {  // 30 s at most
    Sleep(10);
  }
  std::optional<OpenedDirectory> opened = ahead.take(at(L"ghost"));
  ASSERT_TRUE(opened.has_value());
  EXPECT_FALSE(opened->directory);
  ASSERT_TRUE(opened->failure.has_value());
  const OpenedDirectory itself = openedByWalk(L"ghost");
  EXPECT_EQ(opened->failure->hostPath, itself.failure->hostPath);
  EXPECT_EQ(opened->failure->reason, itself.failure->reason);
  EXPECT_EQ(int(opened->failure->kind), int(EntryFailureKind::kTreeChanged));
  EXPECT_EQ(ahead.readerReads(), 1u);
}

TEST_F(Win32ReadAheadTest, ADirectoryTheWalkTookOverIsNotReadAgain) {
  win32::ReadAhead ahead(0);  // no reader: everything handed out stays waiting
  const auto start = base();
  ahead.schedule(start, start->takeRead().entries);
  EXPECT_FALSE(ahead.take(at(L"a")).has_value());
  EXPECT_FALSE(ahead.take(at(L"a")).has_value());  // nor handed out twice
  EXPECT_FALSE(ahead.take(at(L"elsewhere")).has_value());
  EXPECT_EQ(ahead.readerReads(), 0u);
}

}  // namespace
}  // namespace vtq

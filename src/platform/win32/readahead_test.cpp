// The Win32 read-ahead against a real temporary tree: what the readers hand over is what the walk
// would have read itself, and a directory the walk took over is never read by them.
#include "platform/win32/readahead.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/text.h"

namespace vtq {
namespace {

std::string names(const win32::Listing& listing) {
  std::string text;
  for (const FoundEntry& entry : listing.entries) {
    text += entry.name + ":" + std::to_string(entry.attribute) + " ";
  }
  return text;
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

TEST_F(Win32ReadAheadTest, HandsOverInTheWalksOrderWhatTheWalkWouldHaveRead) {
  for (int readers : {1, 2, 4}) {
    win32::ReadAhead ahead(readers);
    ahead.schedule(base_, win32::readListing(base_));
    // A directory no reader has begun is the walk's to read, so the walk here comes only once
    // the readers are through: every directory it enters, and none it does not.
    for (int waited = 0; ahead.readerReads() < 6 && waited < 500; ++waited) {
      Sleep(10);
    }
    // The walk's order: a, a\inner, B, B\inner, c, c\inner; hidden ones are never entered.
    for (const wchar_t* name : {L"a", L"a\\inner", L"B", L"B\\inner", L"c", L"c\\inner"}) {
      std::optional<win32::Listing> read = ahead.take(at(name));
      ASSERT_TRUE(read.has_value()) << win32::toUtf8(name) << " with " << readers;
      EXPECT_EQ(read->error, 0u) << win32::toUtf8(name);
      EXPECT_EQ(names(*read), names(win32::readListing(at(name)))) << win32::toUtf8(name);
    }
    EXPECT_FALSE(ahead.take(at(L"a\\hid")).has_value()) << readers;
    EXPECT_EQ(ahead.readerReads(), 6u) << readers;
  }
}

TEST_F(Win32ReadAheadTest, ADirectoryTheWalkTookOverIsNotReadAgain) {
  win32::ReadAhead ahead(0);  // no reader: everything handed out stays waiting
  ahead.schedule(base_, win32::readListing(base_));
  EXPECT_FALSE(ahead.take(at(L"a")).has_value());
  EXPECT_FALSE(ahead.take(at(L"a")).has_value());  // nor handed out twice
  EXPECT_FALSE(ahead.take(at(L"elsewhere")).has_value());
  EXPECT_EQ(ahead.readerReads(), 0u);
}

}  // namespace
}  // namespace vtq

#include "platform/win32/console.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace vtq::win32 {
namespace {

TEST(Win32Console, PromptsGoWhereThePersonSeesThem) {
  const struct {
    bool outputIsConsole;
    bool errorIsConsole;
    PromptTarget target;
  } cases[] = {
      {true, true, PromptTarget::kStandardOutput},
      {true, false, PromptTarget::kStandardOutput},
      {false, true, PromptTarget::kStandardError},
      {false, false, PromptTarget::kStandardOutput},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choosePromptTarget(c.outputIsConsole, c.errorIsConsole), c.target)
        << "output console " << c.outputIsConsole << ", error console " << c.errorIsConsole;
  }
}

TEST(Win32Console, KeyRecordsGiveDosKeyCodes) {
  const struct {
    const char* what;
    bool down;
    std::uint16_t virtualKey;
    wchar_t character;
    std::optional<int> code;
  } cases[] = {
      {"y", true, 'Y', L'y', 'y'},
      {"Shift+Y", true, 'Y', L'Y', 'Y'},
      {"Enter", true, VK_RETURN, L'\r', 13},
      {"Ctrl+C with processed input off", true, 'C', 3, 3},
      {"Escape", true, VK_ESCAPE, 27, 27},
      {"space", true, VK_SPACE, L' ', ' '},
      {"F1", true, VK_F1, 0, 0},
      {"cursor up", true, VK_UP, 0, 0},
      {"Shift alone", true, VK_SHIFT, 0, std::nullopt},
      {"Ctrl alone", true, VK_CONTROL, 0, std::nullopt},
      {"Alt alone", true, VK_MENU, 0, std::nullopt},
      {"Caps Lock", true, VK_CAPITAL, 0, std::nullopt},
      {"release of y", false, 'Y', L'y', std::nullopt},
      {"Alt+0233 on the keypad", false, VK_MENU, 0xE9, 0xE9},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keyCodeOf(c.down, c.virtualKey, c.character), c.code) << c.what;
  }
}

// A pipe standing in for a redirected standard stream.
struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  Pipe() { CreatePipe(&read, &write, nullptr, 1 << 20); }
  ~Pipe() {
    closeWrite();
    CloseHandle(read);
  }
  void closeWrite() {
    if (write != nullptr) {
      CloseHandle(write);
      write = nullptr;
    }
  }
  std::string drain() {
    closeWrite();
    std::string text;
    char buffer[4096];
    DWORD count = 0;
    while (ReadFile(read, buffer, sizeof buffer, &count, nullptr) && count > 0) {
      text.append(buffer, count);
    }
    return text;
  }
};

TEST(Win32Console, RedirectedOutputIsUtf8WithCrLfAndWaitsForFlush) {
  Pipe pipe;
  {
    OutputStream stream(pipe.write);
    EXPECT_FALSE(stream.isConsole());
    stream.write("caf\xc3\xa9\n");
    DWORD waiting = 0;
    ASSERT_TRUE(PeekNamedPipe(pipe.read, nullptr, 0, nullptr, &waiting, nullptr));
    EXPECT_EQ(waiting, 0u) << "written before the flush";
    stream.write("\b \bend\n");
    stream.flush();
  }
  EXPECT_EQ(pipe.drain(), "caf\xc3\xa9\r\n\b \bend\r\n");
}

TEST(Win32Console, RedirectedInputGivesOneBytePerKeyAndNothingWaits) {
  Pipe pipe;
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(pipe.write, "y\n\x03", 3, &written, nullptr));
  pipe.closeWrite();
  Keyboard keyboard(pipe.read);
  EXPECT_FALSE(keyboard.isConsole());
  EXPECT_FALSE(keyboard.keyWaiting()) << "piped answers must never be flushed";
  EXPECT_EQ(keyboard.readKey(), 'y');
  EXPECT_EQ(keyboard.readKey(), '\n');
  EXPECT_EQ(keyboard.readKey(), 3);
  EXPECT_EQ(keyboard.readKey(), -1);
  EXPECT_EQ(keyboard.readKey(), -1);
}

TEST(Win32Console, NoInputHandleReadsAsTheEnd) {
  Keyboard keyboard(nullptr);
  EXPECT_FALSE(keyboard.keyWaiting());
  EXPECT_EQ(keyboard.readKey(), -1);
}

TEST(Win32Console, ClearingWritesNothingWhenNotAConsole) {
  Pipe pipe;
  clearConsole(pipe.write);
  EXPECT_EQ(pipe.drain(), "");
}

TEST(Win32Console, OnlyAConsoleHasAWidth) {
  Pipe pipe;
  EXPECT_EQ(consoleColumns(pipe.write), 0u);
  EXPECT_EQ(consoleColumns(nullptr), 0u);
}

}  // namespace
}  // namespace vtq::win32

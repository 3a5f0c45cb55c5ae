#include "platform/win32/console.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/win32/text.h"

namespace vtq::win32 {
namespace {

constexpr std::size_t kBufferLimit = 64 * 1024;
constexpr std::size_t kConsoleChunk = 8 * 1024;  // old consoles refuse very long writes

bool isConsoleHandle(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

bool isModifierKey(std::uint16_t virtualKey) {
  switch (virtualKey) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

// Writes all of `bytes`; 0, or the error code of the write that failed (a closed pipe, a full
// disk, no handle at all).
DWORD writeAll(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD length = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(handle, bytes.data(), length, &written, nullptr)) {
      const DWORD error = GetLastError();
      return error != 0 ? error : ERROR_WRITE_FAULT;
    }
    if (written == 0) {
      return ERROR_WRITE_FAULT;
    }
    bytes.remove_prefix(written);
  }
  return 0;
}

// The console input mode in force before a key read, put back by the read and, should a
// keyboard break end vtq while it waits, by the control handler on the way out.
HANDLE gModeHandle = nullptr;
DWORD gSavedMode = 0;
volatile LONG gModeChanged = 0;

BOOL WINAPI restoreModeOnBreak(DWORD) {
  if (InterlockedCompareExchange(&gModeChanged, 0, 1) == 1) {
    SetConsoleMode(gModeHandle, gSavedMode);
  }
  return FALSE;  // the default handling (ending the process) goes on
}

}  // namespace

std::string systemErrorText(unsigned long code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message =
      length > 0 && text != nullptr ? toUtf8(std::wstring_view(text, length)) : std::string();
  if (text != nullptr) {
    LocalFree(text);
  }
  while (!message.empty() && (message.back() == '\r' || message.back() == '\n' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(code) : message;
}

PromptTarget choosePromptTarget(bool outputIsConsole, bool errorIsConsole) {
  if (!outputIsConsole && errorIsConsole) {
    return PromptTarget::kStandardError;
  }
  return PromptTarget::kStandardOutput;
}

std::optional<int> keyCodeOf(bool keyDown, std::uint16_t virtualKey, wchar_t character) {
  if (!keyDown) {
    // Alt with a number typed on the keypad delivers its character when Alt is released.
    if (virtualKey == VK_MENU && character != 0) {
      return static_cast<int>(static_cast<std::uint16_t>(character));
    }
    return std::nullopt;
  }
  if (character == 0 && isModifierKey(virtualKey)) {
    return std::nullopt;
  }
  return static_cast<int>(static_cast<std::uint16_t>(character));
}

OutputStream::OutputStream(void* handle) : handle_(handle), console_(isConsoleHandle(handle)) {}

void OutputStream::write(std::string_view text) {
  if (failure_ != 0) {
    return;  // the stream is lost: nothing more is kept for it
  }
  if (console_) {
    writeConsole(text);
    return;
  }
  buffer_ += withCrLf(text);
  if (buffer_.size() >= kBufferLimit) {
    flush();
  }
}

void OutputStream::writeConsole(std::string_view text) {
  std::string pending = carry_ + withCrLf(text);
  const std::size_t complete = completeUtf8Prefix(pending);
  carry_ = pending.substr(complete);
  std::wstring wide = toUtf16(std::string_view(pending).substr(0, complete));
  std::wstring_view rest = wide;
  while (!rest.empty()) {
    const DWORD length = static_cast<DWORD>(std::min(rest.size(), kConsoleChunk));
    DWORD written = 0;
    if (!WriteConsoleW(handle_, rest.data(), length, &written, nullptr) || written == 0) {
      failure_ = GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
      return;
    }
    rest.remove_prefix(written);
  }
}

void OutputStream::flush() {
  if (!buffer_.empty() && failure_ == 0) {
    failure_ = writeAll(handle_, buffer_);
  }
  buffer_.clear();
}

Keyboard::Keyboard(void* handle) : handle_(handle), console_(isConsoleHandle(handle)) {}

bool Keyboard::keyWaiting() {
  if (!console_) {
    return false;
  }
  // Waiting on the handle is what makes console input visible under Wine as well.
  while (WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0) {
    INPUT_RECORD record;
    DWORD count = 0;
    if (!PeekConsoleInputW(handle_, &record, 1, &count) || count == 0) {
      return false;
    }
    if (record.EventType == KEY_EVENT) {
      const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
      if (keyCodeOf(key.bKeyDown, key.wVirtualKeyCode, key.uChar.UnicodeChar)) {
        return true;
      }
    }
    ReadConsoleInputW(handle_, &record, 1, &count);  // not a key press: drop it
  }
  return false;
}

int Keyboard::readKey() {
  return console_ ? readConsoleKey() : readByte();
}

int Keyboard::readConsoleKey() {
  DWORD mode = 0;
  GetConsoleMode(handle_, &mode);
  static const bool handlerInstalled = SetConsoleCtrlHandler(restoreModeOnBreak, TRUE);
  (void)handlerInstalled;
  gModeHandle = handle_;
  gSavedMode = mode;
  InterlockedExchange(&gModeChanged, 1);
  SetConsoleMode(handle_, mode & ~(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
  int key = -1;
  while (WaitForSingleObject(handle_, INFINITE) == WAIT_OBJECT_0) {
    INPUT_RECORD record;
    DWORD count = 0;
    if (!ReadConsoleInputW(handle_, &record, 1, &count)) {
      break;
    }
    if (count == 1 && record.EventType == KEY_EVENT) {
      const KEY_EVENT_RECORD& keyEvent = record.Event.KeyEvent;
      if (auto code =
              keyCodeOf(keyEvent.bKeyDown, keyEvent.wVirtualKeyCode, keyEvent.uChar.UnicodeChar)) {
        key = *code;
        break;
      }
    }
  }
  if (InterlockedCompareExchange(&gModeChanged, 0, 1) == 1) {
    SetConsoleMode(handle_, mode);
  }
  return key;
}

int Keyboard::readByte() {
  unsigned char byte = 0;
  DWORD count = 0;
  if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE ||
      !ReadFile(handle_, &byte, 1, &count, nullptr) || count == 0) {
    return -1;
  }
  return byte;
}

std::size_t consoleColumns(void* handle) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!isConsoleHandle(handle) || !GetConsoleScreenBufferInfo(handle, &info) ||
      info.srWindow.Right < info.srWindow.Left) {
    return 0;
  }
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left) + 1;
}

void clearConsole(void* handle) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!isConsoleHandle(handle) || !GetConsoleScreenBufferInfo(handle, &info)) {
    return;
  }
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  const COORD home = {0, 0};
  DWORD done = 0;
  FillConsoleOutputCharacterW(handle, L' ', cells, home, &done);
  FillConsoleOutputAttribute(handle, info.wAttributes, cells, home, &done);
  SetConsoleCursorPosition(handle, home);
}

}  // namespace vtq::win32

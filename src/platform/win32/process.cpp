#include "platform/win32/process.h"

#include <windows.h>

#include "platform/win32/text.h"

namespace vtq::win32 {
namespace {

std::wstring environmentValue(const wchar_t* name) {
  const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
  if (needed == 0) {
    return {};
  }
  std::wstring value(needed, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), needed);
  value.resize(length < needed ? length : 0);
  return value;
}

std::wstring systemDirectory() {
  const UINT needed = GetSystemDirectoryW(nullptr, 0);
  if (needed == 0) {
    return {};
  }
  std::wstring value(needed, L'\0');
  const UINT length = GetSystemDirectoryW(value.data(), needed);
  value.resize(length < needed ? length : 0);
  return value;
}

// The child gets vtq's own standard streams, whatever they are (console, file, pipe).
HANDLE inheritable(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  return handle;
}

}  // namespace

std::wstring commandInterpreter() {
  std::wstring interpreter = environmentValue(L"COMSPEC");
  if (!interpreter.empty()) {
    return interpreter;
  }
  const std::wstring system = systemDirectory();
  return system.empty() ? L"cmd.exe" : system + L"\\cmd.exe";
}

std::wstring interpreterCommandLine(const std::wstring& interpreter, std::string_view line) {
  return L"\"" + interpreter + L"\" /s /c \"" + toUtf16(line) + L"\"";
}

bool interpreterAcceptsDirectory(const std::wstring& directory) {
  return directory.size() <= MAX_PATH - 2;
}

bool runThroughInterpreter(std::string_view line, const std::wstring& directory) {
  if (!interpreterAcceptsDirectory(directory)) {
    return false;
  }
  const std::wstring interpreter = commandInterpreter();
  std::wstring commandLine = interpreterCommandLine(interpreter, line);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inheritable(STD_INPUT_HANDLE);
  startup.hStdOutput = inheritable(STD_OUTPUT_HANDLE);
  startup.hStdError = inheritable(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(interpreter.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      directory.c_str(), &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace vtq::win32

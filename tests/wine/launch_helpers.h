// What the test helpers share: the rest of their own command line, and starting a program with
// their standard streams and waiting for its status.
#pragma once

#include <windows.h>

#include <string>

// The command line after the program's own name (quoted or not) and the blanks that follow it.
inline std::wstring commandLineTail() {
  const wchar_t* at = GetCommandLineW();
  if (*at == L'"') {
    for (++at; *at != 0 && *at != L'"'; ++at) {
    }
    if (*at == L'"') {
      ++at;
    }
  } else {
    for (; *at != 0 && *at != L' ' && *at != L'\t'; ++at) {
    }
  }
  for (; *at == L' ' || *at == L'\t'; ++at) {
  }
  return at;
}

// The system's own cmd.exe, whatever COMSPEC says.
inline std::wstring systemInterpreter() {
  wchar_t directory[MAX_PATH];
  const UINT length = GetSystemDirectoryW(directory, MAX_PATH);
  return std::wstring(directory, length < MAX_PATH ? length : 0) + L"\\cmd.exe";
}

// Runs `commandLine` (its program found as CreateProcess finds it) with this process's standard
// streams and environment; its exit status, or 127 when it could not start.
inline DWORD runAndWait(std::wstring commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return 127;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 127;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  return status;
}

#include "platform/win32/process.h"

#include <windows.h>

#include <cwchar>
#include <utility>

#include "dos/windows_interpreter.h"
#include "platform/win32/console.h"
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

// `text` with each control character as "?", as every path vtq shows is written.
std::wstring masked(std::wstring_view text) {
  std::wstring shown(text);
  for (wchar_t& c : shown) {
    if (c < 32 || (c >= 127 && c <= 0x9F)) {
      c = L'?';
    }
  }
  return shown;
}

// The environment every command gets: vtq's own, where cmd.exe never looks for a program in
// the directory it runs in.
std::wstring commandEnvironment() {
  wchar_t* block = GetEnvironmentStringsW();
  std::wstring environment =
      environmentWith(block != nullptr ? block : L"\0", kNoCurrentDirectoryVariable, L"1");
  if (block != nullptr) {
    FreeEnvironmentStringsW(block);
  }
  return environment;
}

// A job that ends every process in it once its last handle is closed, as happens when vtq ends
// in any way; nothing when Windows cannot make one.
HANDLE makeKillingJob() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) {
    return nullptr;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    const DWORD error = GetLastError();
    CloseHandle(job);
    SetLastError(error);
    return nullptr;
  }
  return job;
}

// Closes `job` without ending what is still in it: a program the command started in the
// background outlives the command, as it would have outside vtq.
void releaseJob(HANDLE job) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  CloseHandle(job);
}

// Starts the interpreter with `commandLine` in the process's current directory, suspended, so
// that it is in `job` before it can start anything itself.
InterpreterRun startInJob(const std::wstring& interpreter, std::wstring& commandLine, HANDLE job,
                          PROCESS_INFORMATION& process) {
  std::wstring environment = commandEnvironment();
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inheritable(STD_INPUT_HANDLE);
  startup.hStdOutput = inheritable(STD_OUTPUT_HANDLE);
  startup.hStdError = inheritable(STD_ERROR_HANDLE);
  if (!CreateProcessW(interpreter.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                      CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr,
                      &startup, &process)) {
    return {false, systemErrorText(GetLastError())};
  }
  if (!AssignProcessToJobObject(job, process.hProcess)) {
    const DWORD error = GetLastError();
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {false, systemErrorText(error)};
  }
  return {true, {}};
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
  return toUtf16(windowsInterpreterLine(toUtf8(interpreter), line));
}

bool endsInDroppedCharacter(std::wstring_view name) {
  return !name.empty() && (name.back() == L'.' || name.back() == L' ');
}

std::optional<std::string> interpreterDirectoryFault(const std::wstring& directory) {
  std::size_t end = directory.find(L'\\');
  while (end != std::wstring::npos && end + 1 < directory.size()) {
    const std::size_t start = end + 1;
    end = directory.find(L'\\', start);
    const std::wstring_view path = std::wstring_view(directory).substr(0, end);
    if (endsInDroppedCharacter(path.substr(start))) {
      return "the directory " + toUtf8(masked(path)) +
             " ends in a dot or a blank, which Windows drops from a path: the command would run "
             "in another directory";
    }
  }
  if (directory.size() > MAX_PATH - 2) {
    return "the directory is longer than the " + std::to_string(MAX_PATH - 2) +
           " characters cmd.exe takes as its current directory";
  }
  return std::nullopt;
}

std::wstring environmentWith(const wchar_t* block, std::wstring_view name,
                             std::wstring_view value) {
  const std::wstring entry = std::wstring(name) + L"=" + std::wstring(value);
  std::wstring result;
  bool placed = false;
  for (const wchar_t* at = block; *at != 0; at += std::wcslen(at) + 1) {
    const std::wstring_view current(at);
    // A name starts after the first character, so that the drives' "=C:=C:\dir" entries count.
    const std::size_t equals = current.find(L'=', 1);
    const std::wstring_view currentName = current.substr(0, equals);
    const int order = CompareStringOrdinal(currentName.data(), static_cast<int>(currentName.size()),
                                           name.data(), static_cast<int>(name.size()), TRUE);
    if (order == CSTR_EQUAL) {
      continue;  // the old value goes, wherever an unsorted block holds it
    }
    if (!placed && order == CSTR_GREATER_THAN) {
      result += entry;
      result += L'\0';
      placed = true;
    }
    result += current;
    result += L'\0';
  }
  if (!placed) {
    result += entry;
    result += L'\0';
  }
  result += L'\0';
  return result;
}

InterpreterRun runThroughInterpreter(std::string_view line) {
  const std::wstring interpreter = commandInterpreter();
  const std::string text = windowsInterpreterLine(toUtf8(interpreter), line);
  if (std::optional<std::string> fault = windowsInterpreterLineFault(text)) {
    return {false, std::move(*fault), true};
  }
  std::wstring commandLine = toUtf16(text);
  HANDLE job = makeKillingJob();
  if (job == nullptr) {
    return {false, systemErrorText(GetLastError())};
  }
  PROCESS_INFORMATION process{};
  InterpreterRun run = startInJob(interpreter, commandLine, job, process);
  if (run.started) {
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    releaseJob(job);
  } else {
    CloseHandle(job);
  }
  return run;
}

}  // namespace vtq::win32

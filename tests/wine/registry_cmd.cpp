// regcmd SWITCH... /C LINE: cmd.exe as a user's registry sets it up with DelayedExpansion 1 and
// an AutoRun command, which Wine's cmd.exe does not read. The AutoRun command, the variable
// VTQTEST_AUTORUN, runs first unless a "/d" comes before "/c"; then the system's cmd.exe runs
// with "/v:on" in front of the switches given, so that, as with the registry, only a "/v:off"
// of the caller's turns delayed expansion off again (the last of them counts).
#include <cwctype>
#include <string>

#include "launch_helpers.h"

namespace {

// True when a "/d" stands among the switches before the "/c" or "/k" that starts the command.
bool skipsAutoRun(const std::wstring& arguments) {
  std::size_t at = 0;
  while (at < arguments.size()) {
    const std::size_t end = arguments.find(L' ', at);
    std::wstring word = arguments.substr(at, end - at);
    for (wchar_t& c : word) {
      c = static_cast<wchar_t>(std::towlower(c));
    }
    if (word.rfind(L"/c", 0) == 0 || word.rfind(L"/k", 0) == 0) {
      return false;
    }
    if (word == L"/d") {
      return true;
    }
    if (end == std::wstring::npos) {
      break;
    }
    at = end + 1;
  }
  return false;
}

}  // namespace

int wmain() {
  const std::wstring arguments = commandLineTail();
  const std::wstring interpreter = L"\"" + systemInterpreter() + L"\"";
  wchar_t autoRun[4096];
  const DWORD length = GetEnvironmentVariableW(L"VTQTEST_AUTORUN", autoRun, 4096);
  if (length > 0 && length < 4096 && !skipsAutoRun(arguments)) {
    runAndWait(interpreter + L" /d /c " + autoRun);
  }
  return static_cast<int>(runAndWait(interpreter + L" /v:on " + arguments));
}

// rawline: runs the command line held in the variable VTQTEST_LINE exactly as it is written
// there, and ends with its status. Wine writes a command line from the Linux arguments with
// every quote escaped; this starts a program with the line a user types at cmd.exe.
#include <string>

#include "launch_helpers.h"

int wmain() {
  const DWORD needed = GetEnvironmentVariableW(L"VTQTEST_LINE", nullptr, 0);
  if (needed == 0) {
    return 2;
  }
  std::wstring line(needed, L'\0');
  line.resize(GetEnvironmentVariableW(L"VTQTEST_LINE", line.data(), needed));
  return static_cast<int>(runAndWait(line));
}

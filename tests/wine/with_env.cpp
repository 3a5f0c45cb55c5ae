// withenv PROGRAM ARG...: runs PROGRAM ARG... with each variable VTQSET_NAME=VALUE of its own
// environment set as NAME=VALUE, and ends with its status. Wine sets COMSPEC and PATH from its
// registry whatever the Linux side passes; this sets them for the one program a test runs.
#include <string>

#include "launch_helpers.h"

int wmain() {
  const std::wstring prefix = L"VTQSET_";
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* at = block; *at != 0; at += wcslen(at) + 1) {
    const std::wstring entry = at;
    const std::size_t equals = entry.find(L'=', prefix.size());
    if (entry.compare(0, prefix.size(), prefix) == 0 && equals != std::wstring::npos) {
      const std::wstring name = entry.substr(prefix.size(), equals - prefix.size());
      SetEnvironmentVariableW(name.c_str(), entry.c_str() + equals + 1);
    }
  }
  FreeEnvironmentStringsW(block);
  return static_cast<int>(runAndWait(commandLineTail()));
}

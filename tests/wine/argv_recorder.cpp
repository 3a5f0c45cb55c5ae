// argrec LOG ARG...: appends the arguments after LOG to the file LOG, each in UTF-8 and ended by
// a NUL, the record ended by "\x01\n"; for checking what a match's command receives.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    return 2;
  }
  std::string record;
  for (int i = 2; i < argc; ++i) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(size > 0 ? size : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, text.data(), size, nullptr, nullptr);
    record += text;  // its terminating NUL included
  }
  record += "\x01\n";
  FILE* log = _wfopen(argv[1], L"ab");
  if (log == nullptr) {
    return 1;
  }
  std::fwrite(record.data(), 1, record.size(), log);
  std::fclose(log);
  return 0;
}

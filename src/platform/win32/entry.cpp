// The process entry point on Windows: arguments arrive as UTF-16 (wmain, -municode) and are
// converted to UTF-8 once, here. A query typed as one quoted text is taken from the raw command
// line instead, as typed: the C runtime's splitting would drop the quotes inside it.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/run.h"
#include "containers/out_of_memory.h"
#include "dos/windows_command_line.h"
#include "platform/host.h"
#include "platform/win32/text.h"

namespace {

// Before the host's console exists, the out-of-memory message goes straight to standard output.
void writeToStandardOutput(std::string_view message) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), message.data(), static_cast<DWORD>(message.size()),
            &written, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Converting the arguments and making the host allocate too: running out there ends the run
  // as anywhere else, with the message and status 1, not with an uncaught std::bad_alloc.
  const vtq::OutOfMemoryExit beforeTheRun(writeToStandardOutput, vtq::kExitFailure);
  std::vector<std::string> arguments;
  if (std::optional<std::string> query =
          vtq::windowsQueryText(vtq::win32::toUtf8(GetCommandLineW()))) {
    arguments.push_back(std::move(*query));
  } else {
    for (int i = 1; i < argc; ++i) {
      arguments.push_back(vtq::win32::toUtf8(argv[i]));
    }
  }
  std::unique_ptr<vtq::Platform> platform = vtq::makeHostPlatform();
  const int status = vtq::main(vtq::processRunState(), *platform, arguments);
  platform->flush();
  return status;
}

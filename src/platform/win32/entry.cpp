// The process entry point on Windows: arguments arrive as UTF-16 (wmain, -municode) and are
// converted to UTF-8 once, here.
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/host.h"
#include "platform/win32/text.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    arguments.push_back(vtq::win32::toUtf8(argv[i]));
  }
  std::unique_ptr<vtq::Platform> platform = vtq::makeHostPlatform();
  const int status = vtq::main(vtq::processRunState(), *platform, arguments);
  platform->flush();
  return status;
}

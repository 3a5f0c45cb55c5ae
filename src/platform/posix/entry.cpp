// The process entry point on POSIX hosts: arguments arrive as bytes and are passed on as they are.
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/host.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::unique_ptr<vtq::Platform> platform = vtq::makeHostPlatform();
  const int status = vtq::main(vtq::processRunState(), *platform, arguments);
  platform->flush();
  return status;
}

// The process entry point on POSIX hosts: arguments arrive as bytes and are passed on as they are.
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/run.h"
#include "containers/out_of_memory.h"
#include "platform/host.h"

namespace {

// Before the host's console exists, the out-of-memory message goes straight to standard output.
void writeToStandardOutput(std::string_view message) {
  while (!message.empty()) {
    const ssize_t written = write(STDOUT_FILENO, message.data(), message.size());
    if (written <= 0) {
      return;
    }
    message.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Copying the arguments and making the host allocate too: running out there ends the run as
  // anywhere else, with the message and status 1, not with an uncaught std::bad_alloc.
  const vtq::OutOfMemoryExit beforeTheRun(writeToStandardOutput, vtq::kExitFailure);
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::unique_ptr<vtq::Platform> platform = vtq::makeHostPlatform();
  const int status = vtq::main(vtq::processRunState(), *platform, arguments);
  platform->flush();
  return status;
}

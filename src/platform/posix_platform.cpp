// Stub POSIX host; replaced by the real one.
#include <cstdio>

#include "platform/command_quoting.h"
#include "platform/host.h"

namespace vtq {
namespace {

// Answers with fixed values, apart from name quoting and console traffic, which goes through C
// stdio.
class StubPlatform : public Platform {
 public:
  bool selectDrive(int) override { return true; }
  bool changeDirectory(std::string_view) override { return true; }
  std::optional<std::string> currentDirectory() override { return "C:\\"; }
  // The FindRecord is left untouched, so a caller may read it only after a true result.
  bool findFirst(std::string_view, std::uint8_t, FindRecord&) override { return false; }
  bool runCommand(const std::string&) override { return false; }
  std::string quoteNameForCommand(std::string_view name) const override {
    return quoteForPosixShell(name);
  }
  // The length is passed explicitly because a string_view need not end in a null byte.
  void write(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stdout); }
  void writePrompt(std::string_view text) override { write(text); }
  void flush() override { std::fflush(stdout); }
  bool outputIsTerminal() const override { return false; }
  void clearScreen() override {}
  bool keyWaiting() override { return false; }
  // Blocks until stdin delivers a byte, and returns EOF, a negative value, at end of input.
  int readKey() override { return std::getchar(); }
  double secondsNow() override { return 0; }
};

}  // namespace

std::unique_ptr<Platform> makeHostPlatform() {
  return std::make_unique<StubPlatform>();
}

}  // namespace vtq

// The Win32 host: real drive letters, the console API and cmd.exe.
#include <windows.h>

#include <chrono>

#include "platform/host.h"
#include "platform/win32/console.h"
#include "platform/win32/drives.h"
#include "platform/win32/process.h"

namespace vtq {
namespace {

class Win32Platform : public Platform {
 public:
  Win32Platform()
      : output_(GetStdHandle(STD_OUTPUT_HANDLE)),
        error_(GetStdHandle(STD_ERROR_HANDLE)),
        keyboard_(GetStdHandle(STD_INPUT_HANDLE)) {
    // A drive without its disk (a card reader, an old A:) fails quietly instead of asking the
    // user in a dialog box: ranges like "a-z" touch every letter.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    drives_.loadFromProcess();
  }

  ~Win32Platform() override { flush(); }

  bool selectDrive(int drive) override { return drives_.select(drive); }

  bool changeDirectory(std::string_view path) override { return drives_.changeDirectory(path); }

  std::optional<std::string> currentDirectory() override { return drives_.current(); }

  bool findFirst(std::string_view pattern, std::uint8_t mask, FindRecord& record) override {
    const std::wstring directory = drives_.currentHostPath();
    if (directory.empty()) {
      record = FindRecord{};
      return false;
    }
    return win32::findInDirectory(directory, pattern, mask, record);
  }

  bool runCommand(const std::string& line) override {
    flush();
    // The command must run where the match is, never in whatever directory the process has.
    if (!drives_.applyToProcess()) {
      return false;
    }
    return win32::runThroughInterpreter(line, drives_.currentHostPath());
  }

  CommandSyntax commandSyntax() const override { return CommandSyntax::kCmd; }

  void write(std::string_view text) override { output_.write(text); }

  void writePrompt(std::string_view text) override {
    output_.flush();
    if (win32::choosePromptTarget(output_.isConsole(), error_.isConsole()) ==
        win32::PromptTarget::kStandardError) {
      error_.write(text);
      return;
    }
    output_.write(text);
    output_.flush();
  }

  void flush() override { output_.flush(); }

  bool outputIsTerminal() const override { return output_.isConsole(); }

  void clearScreen() override {
    output_.flush();
    win32::clearConsole(output_.handle());
  }

  bool keyWaiting() override { return keyboard_.keyWaiting(); }

  int readKey() override { return keyboard_.readKey(); }

  double secondsNow() override {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count();
  }

 private:
  win32::DriveTable drives_;
  win32::OutputStream output_;
  win32::OutputStream error_;
  win32::Keyboard keyboard_;
};

}  // namespace

std::unique_ptr<Platform> makeHostPlatform() {
  return std::make_unique<Win32Platform>();
}

}  // namespace vtq

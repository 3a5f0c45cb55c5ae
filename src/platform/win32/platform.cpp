// The Win32 host: real drive letters, the console API and cmd.exe.
#include <windows.h>

#include <chrono>

#include "dos/search_path.h"
#include "platform/host.h"
#include "platform/win32/console.h"
#include "platform/win32/drives.h"
#include "platform/win32/process.h"
#include "platform/win32/text.h"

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

  bool selectDrive(int drive) override {
    if (drives_.select(drive)) {
      entryFailure_.reset();
      return true;
    }
    const char letter = static_cast<char>('A' + (drive >= 0 && drive < 26 ? drive : 0));
    entryFailure_ =
        EntryFailure{std::string(1, letter) + ":\\", win32::systemErrorText(ERROR_INVALID_DRIVE)};
    return false;
  }

  bool changeDirectory(std::string_view path) override {
    entryFailure_.reset();
    if (drives_.changeDirectory(path)) {
      return true;
    }
    const std::optional<std::string> here = drives_.current();
    if (here && !path.empty() && path != "..") {
      entryFailure_ = win32::describeEntryFailure(*here, path);
    }
    return false;
  }

  std::optional<EntryFailure> lastEntryFailure() const override { return entryFailure_; }

  void saveLocation() override { drives_.saveLocation(); }

  bool restoreLocation() override { return drives_.restoreLocation(); }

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
    commandFailure_.reset();
    flush();
    if (output_.failure() != 0) {
      return false;  // the run's output is lost: it ends without running anything more
    }
    const std::wstring directory = drives_.currentHostPath();
    // Before the process moves there: Windows would move it to another directory, or refuse a
    // long one with a reason that says less.
    if (std::optional<std::string> fault = win32::interpreterDirectoryFault(directory)) {
      commandFailure_ = std::move(fault);
      return false;
    }
    // The command must run where the match is, never in whatever directory the process has.
    if (!drives_.applyToProcess()) {
      commandFailure_ = win32::systemErrorText(GetLastError());
      return false;
    }
    win32::InterpreterRun run = win32::runThroughInterpreter(line, directory);
    if (!run.started) {
      commandFailure_ = std::move(run.failure);
    }
    return run.started;
  }

  std::optional<std::string> lastCommandFailure() const override { return commandFailure_; }

  std::optional<std::string> commandNameFault(std::string_view name) const override {
    if (!win32::endsInDroppedCharacter(win32::toUtf16(name))) {
      return std::nullopt;
    }
    return "the name ends in a dot or a blank, which Windows drops from a path: the command "
           "would act on another file";
  }

  // cmd.exe skips an empty entry of PATH, where a POSIX shell would search the current directory.
  std::optional<std::string> unsafeSearchPathEntry() const override {
    const DWORD needed = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    // Without PATH cmd.exe looks only in the current directory, which the commands'
    // environment turns off.
    if (needed == 0) {
      return std::nullopt;
    }
    std::wstring path(needed, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), needed));
    return firstRelativeSearchPathEntry(win32::toUtf8(path), {';', false, isAbsoluteWindowsPath});
  }

  CommandSyntax commandSyntax() const override { return CommandSyntax::kCmd; }

  // cmd.exe reads a line of at most 8,191 characters; a line's UTF-8 bytes are never fewer than
  // its UTF-16 characters, so a line within this many bytes always fits.
  // What cmd.exe takes less what wraps the line (the quoted interpreter and its switches); the
  // line is counted in UTF-8 bytes, never fewer than the UTF-16 units cmd.exe counts.
  std::size_t commandLineLimit() const override {
    const std::size_t wrapper =
        win32::interpreterCommandLine(win32::commandInterpreter(), "").size();
    return wrapper < win32::kInterpreterLineLimit ? win32::kInterpreterLineLimit - wrapper : 0;
  }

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

  std::optional<std::string> writeFailure() const override {
    if (output_.failure() == 0) {
      return std::nullopt;
    }
    return win32::systemErrorText(output_.failure());
  }

  void writeError(std::string_view text) override {
    output_.flush();  // where both streams go to one file, the reason follows the line it explains
    error_.write(text);
    error_.flush();
  }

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
  std::optional<EntryFailure> entryFailure_;   // of the last change of directory or drive
  std::optional<std::string> commandFailure_;  // why the last command could not be started
};

}  // namespace

std::unique_ptr<Platform> makeHostPlatform() {
  return std::make_unique<Win32Platform>();
}

}  // namespace vtq

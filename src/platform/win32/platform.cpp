// The Win32 host: real drive letters, the console API and cmd.exe.
#include <windows.h>

#include <chrono>
#include <utility>
#include <vector>

#include "dos/device_name.h"
#include "dos/search_path.h"
#include "dos/windows_interpreter.h"
#include "platform/host.h"
#include "platform/win32/console.h"
#include "platform/win32/directory.h"
#include "platform/win32/drives.h"
#include "platform/win32/listing.h"
#include "platform/win32/process.h"
#include "platform/win32/readahead.h"
#include "platform/win32/text.h"

namespace vtq {
namespace {

// Why the process could not move to a command's directory by its path: where nothing, or a file,
// is there now, the directory the walk entered has left it, as when another took its place.
std::string movingFailure(DWORD error) {
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY) {
    return std::string(win32::kReplacedReason);
  }
  return win32::systemErrorText(error);
}

class Win32Platform : public Platform {
 public:
  Win32Platform()
      : output_(GetStdHandle(STD_OUTPUT_HANDLE)),
        error_(GetStdHandle(STD_ERROR_HANDLE)),
        keyboard_(GetStdHandle(STD_INPUT_HANDLE)) {
    // A drive without its disk (a card reader, an old A:) fails quietly instead of asking the
    // user in a dialog box: ranges like "a-z" touch every letter.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  }

  ~Win32Platform() override { flush(); }

  OpenedDirectory openDriveRoot(int drive) override { return win32::openDriveRoot(drive); }

  OpenedDirectory openChild(const HostDirectory& parent, std::string_view name, LinkRule links,
                            DirectoryIdentity expected) override {
    const auto& directory = static_cast<const win32::Win32Directory&>(parent);
    const std::wstring path = win32::joinHost(directory.path(), win32::toUtf16(name));
    if (!win32::isPlainName(name)) {
      return {nullptr, {}, EntryFailure{win32::toUtf8(path), "not a name Windows can open"}};
    }
    std::optional<OpenedDirectory> opened;
    if (readAhead_ != nullptr && links == LinkRule::kNotFollowed) {
      opened = readAhead_->take(path);
    }
    if (!opened) {
      opened = win32::openDirectory(directory, name, links);
    }
    // Without an identity to hold it to, a found name is asked by its path whether it became a
    // link, which a handle under Wine does not tell.
    if (opened->directory && links == LinkRule::kNotFollowed && !expected.known() &&
        win32::isLinkAt(path)) {
      return {nullptr,
              {},
              EntryFailure{win32::toUtf8(path), std::string(win32::kLinkReason),
                           EntryFailureKind::kTreeChanged}};
    }
    return win32::expectIdentity(std::move(*opened), expected, path);
  }

  // One read of the directory answers every spec; the readers go on from it with its
  // subdirectories, unless it was theirs.
  DirectoryListing listDirectory(const HostDirectory& directory,
                                 const std::vector<WildcardPattern>& patterns) override {
    const auto& open = static_cast<const win32::Win32Directory&>(directory);
    win32::DirectoryRead read = open.takeRead();
    if (read.error != 0) {
      return {{},
              EntryFailure{win32::toUtf8(open.path()), win32::systemErrorText(read.error),
                           win32::entryFailureKind(read.error)}};
    }
    if (readAhead_ != nullptr && !open.readAhead()) {
      readAhead_->schedule(open.shared_from_this(), read.entries);
    }
    return {win32::entriesForWalk(read.entries, patterns), std::nullopt};
  }

  std::vector<std::string> entryNames(const HostDirectory& directory) override {
    std::vector<std::string> names;
    for (FoundEntry& entry :
         static_cast<const win32::Win32Directory&>(directory).takeRead().entries) {
      names.push_back(std::move(entry.name));
    }
    return names;
  }

  std::optional<HostLocation> startLocation() override { return win32::processLocation(); }

  // The directory is held from the first call on, for the restore at the end of the run.
  OpenedDirectory openCurrentDirectory() override {
    OpenedDirectory current = win32::openProcessDirectory();
    if (current.directory && !startDirectory_) {
      startDirectory_ = std::static_pointer_cast<win32::Win32Directory>(current.directory);
    }
    return current;
  }

  // Commands move the process into each match's directory; it goes back to the one it started
  // in, by the handle held since.
  std::optional<EntryFailure> restoreStartDirectory() override {
    if (!startDirectory_ || win32::isCurrentDirectory(*startDirectory_)) {
      return std::nullopt;  // never moved: a start directory renamed meanwhile is no failure
    }
    return win32::makeCurrent(*startDirectory_);
  }

  bool runCommand(const std::string& line, const HostDirectory& where) override {
    commandFailure_.reset();
    commandLength_ = LineLength::kFitted;
    flush();
    if (output_.failure() != 0) {
      return false;  // the run's output is lost: it ends without running anything more
    }
    const auto& open = static_cast<const win32::Win32Directory&>(where);
    const std::wstring& directory = open.path();
    // Before the process moves there: Windows would move it to another directory, or refuse a
    // long one with a reason that says less.
    if (std::optional<std::string> fault = win32::interpreterDirectoryFault(directory)) {
      commandFailure_ = std::move(fault);
      return false;
    }
    // The process itself stands there, and so nowhere else: a directory it stood in could not
    // be removed by the commands.
    if (!SetCurrentDirectoryW(directory.c_str())) {
      commandFailure_ = movingFailure(GetLastError());
      return false;
    }
    // The command must run where the match is, never in one that took the place of the
    // directory the walk entered. The check is made where the process now stands, and the
    // command inherits that directory: no path is resolved again after it.
    if (!win32::isCurrentDirectory(open)) {
      commandFailure_ = std::string(win32::kReplacedReason);
      return false;
    }
    win32::InterpreterRun run = win32::runThroughInterpreter(line);
    if (!run.started) {
      commandFailure_ = std::move(run.failure);
      commandLength_ = run.tooLong ? LineLength::kTooLong : LineLength::kFitted;
    }
    return run.started;
  }

  std::optional<std::string> lastCommandFailure() const override { return commandFailure_; }

  // commandLineMeasure keeps lines within what cmd.exe takes; one that is longer all the same
  // (COMSPEC changed meanwhile) is refused before it starts, as too long.
  LineLength lastCommandLength() const override { return commandLength_; }

  std::optional<std::string> commandNameFault(std::string_view name) const override {
    if (win32::endsInDroppedCharacter(win32::toUtf16(name))) {
      return "the name ends in a dot or a blank, which Windows drops from a path: the command "
             "would act on another file";
    }
    if (const std::optional<std::string> device = windowsDeviceName(name)) {
      return "Windows takes the name for the device " + *device +
             ": the command would act on the device, not on the file";
    }
    return std::nullopt;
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

  // What cmd.exe takes less what wraps the line (the quoted interpreter and its switches), in
  // the UTF-16 units cmd.exe counts.
  CommandLineMeasure commandLineMeasure() const override {
    CommandLineMeasure measure = CommandLineMeasure::bytes(
        windowsInterpreterRoom(win32::toUtf8(win32::commandInterpreter())));
    measure.utf16 = true;
    return measure;
  }

  // A walk that lists or counts gets the readers: nothing changes the tree under it. One that runs
  // commands opens each directory when it gets there, after the commands before.
  void beginWalk(const WalkPlan& plan) override {
    readAhead_.reset();
    if (!plan.runsCommands && readers_ > 0) {
      readAhead_ = std::make_unique<win32::ReadAhead>(readers_);
    }
  }

  void endWalk() override { readAhead_.reset(); }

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

  std::size_t terminalColumns() const override { return win32::consoleColumns(output_.handle()); }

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
  win32::OutputStream output_;
  win32::OutputStream error_;
  win32::Keyboard keyboard_;
  const int readers_ = win32::ReadAhead::readersForProcess();
  std::unique_ptr<win32::ReadAhead> readAhead_;     // during a walk that runs no commands
  std::optional<std::string> commandFailure_;       // why the last command could not be started
  LineLength commandLength_ = LineLength::kFitted;  // what its length did to the last command
  std::shared_ptr<win32::Win32Directory> startDirectory_;  // where the process started
};

}  // namespace

std::unique_ptr<Platform> makeHostPlatform() {
  return std::make_unique<Win32Platform>();
}

}  // namespace vtq

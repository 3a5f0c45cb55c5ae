// The Win32 host: real drive letters, the console API and cmd.exe.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "dos/search_path.h"
#include "platform/host.h"
#include "platform/win32/console.h"
#include "platform/win32/drives.h"
#include "platform/win32/listing.h"
#include "platform/win32/process.h"
#include "platform/win32/readahead.h"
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
    visit_.reset();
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
    visit_.reset();
    if (path == "..") {
      return leaveDirectory();
    }
    if (isListedSubdirectory(path) ? enterListed(std::string(path))
                                   : drives_.changeDirectory(path)) {
      noteEntered();
      return true;
    }
    if (entryFailure_) {
      return false;
    }
    const std::optional<std::string> here = drives_.current();
    if (here && !path.empty() && path != "..") {
      entryFailure_ = win32::describeEntryFailure(*here, path);
    }
    return false;
  }

  std::optional<EntryFailure> lastEntryFailure() const override { return entryFailure_; }

  void saveLocation() override { drives_.saveLocation(); }

  bool restoreLocation() override {
    visit_.reset();
    return drives_.restoreLocation();
  }

  std::optional<std::string> currentDirectory() override { return drives_.current(); }

  // Every search of one visit to a directory is answered from one read of it.
  bool findFirst(std::string_view pattern, std::uint8_t mask, FindRecord& record) override {
    if (!visit_) {
      const std::wstring directory = drives_.currentHostPath();
      if (directory.empty()) {
        record = FindRecord{};
        return false;
      }
      // A directory that cannot be read is searched as an empty one.
      noteVisit(directory, readHere(directory));
    }
    return win32::findInListing(visit_->listing, pattern, mask, record);
  }

  bool runCommand(const std::string& line) override {
    commandFailure_.reset();
    // The command may change any directory: what was read is read again.
    readAhead_.reset();
    visit_.reset();
    known_.clear();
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
    // The command must run where the match is, never in whatever directory the process has,
    // nor in one that took the place of the directory the walk entered.
    if (std::optional<EntryFailure> moved = movedSinceEntered(directory)) {
      commandFailure_ = moved->reason;
      return false;
    }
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

  // What cmd.exe takes less what wraps the line (the quoted interpreter and its switches); the
  // line is counted in UTF-8 bytes, never fewer than the UTF-16 units cmd.exe counts.
  std::size_t commandLineLimit() const override {
    const std::size_t wrapper =
        win32::interpreterCommandLine(win32::commandInterpreter(), "").size();
    return wrapper < win32::kInterpreterLineLimit ? win32::kInterpreterLineLimit - wrapper : 0;
  }

  // Only a walk that runs commands pays for taking every directory's identity: the tree may
  // change under it, and a command must run nowhere but where its match was found.
  // A walk that lists or counts gets the readers: nothing changes the tree under it.
  void beginWalk(const WalkPlan& plan) override {
    guardsIdentity_ = plan.runsCommands;
    entered_.clear();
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
  // The current directory, read once for every search of one visit to it.
  struct Visit {
    std::wstring directory;  // host form
    win32::Listing listing;
  };

  // The directories found in a directory read during the walk, as stored: one of them is entered
  // by its name without a search for it.
  struct KnownDirectory {
    std::wstring directory;                   // host form
    std::vector<std::string> subdirectories;  // sorted by byte
  };

  // Makes `listing` the current visit's, and keeps its directories' names for entering them.
  // Only the names along the current path are kept: those of a directory left are dropped.
  void noteVisit(const std::wstring& directory, win32::Listing listing) {
    while (!known_.empty() && !encloses(known_.back().directory, directory)) {
      known_.pop_back();
    }
    known_.push_back({directory, win32::subdirectoryNames(listing)});
    visit_ = Visit{directory, std::move(listing)};
  }

  // True when `outer` is `inner` or one of its ancestors.
  static bool encloses(const std::wstring& outer, const std::wstring& inner) {
    if (inner.compare(0, outer.size(), outer) != 0) {
      return false;
    }
    return inner.size() == outer.size() || outer.back() == L'\\' || inner[outer.size()] == L'\\';
  }

  // True when `name` is a directory that the current directory's last read showed, stored exactly
  // so: it needs no search to be found.
  bool isListedSubdirectory(std::string_view name) const {
    if (known_.empty() || name.empty() || name == ".") {
      return false;
    }
    const std::vector<std::string>& names = known_.back().subdirectories;
    return known_.back().directory == drives_.currentHostPath() &&
           std::binary_search(names.begin(), names.end(), name);
  }

  // Enters the subdirectory `name` the walk found here by that name, and reads it at once: a read
  // that fails says why it cannot be entered, so that the walk passes by a directory that went
  // away or changed since its parent was read. False, with entryFailure_ set and nothing
  // changed, when it cannot be entered.
  bool enterListed(const std::string& name) {
    const std::wstring child = win32::joinHost(drives_.currentHostPath(), win32::toUtf16(name));
    const std::string here = drives_.current().value_or("");
    const std::string where = here + (here.empty() || here.back() == '\\' ? "" : "\\") + name;
    if (std::optional<EntryFailure> fault = win32::directoryFault(win32::longForm(child), where)) {
      entryFailure_ = std::move(fault);
      return false;
    }
    win32::Listing listing = readHere(child);
    // A file system that lists no "." and ".." gives an empty directory no first entry.
    if (listing.error == ERROR_FILE_NOT_FOUND &&
        !win32::directoryFault(win32::longForm(child), where)) {
      listing.error = 0;
    }
    if (listing.error != 0) {
      entryFailure_ = EntryFailure{where, win32::systemErrorText(listing.error),
                                   win32::entryFailureKind(listing.error)};
      return false;
    }
    drives_.enterStored(name);
    noteVisit(child, std::move(listing));
    return true;
  }

  // The read of `directory` (host form): the readers' when they made it, else the walk's own,
  // whose subdirectories the readers then go on with.
  win32::Listing readHere(const std::wstring& directory) {
    if (readAhead_ == nullptr) {
      return win32::readListing(directory);
    }
    if (std::optional<win32::Listing> ahead = readAhead_->take(directory)) {
      return std::move(*ahead);
    }
    win32::Listing listing = win32::readListing(directory);
    readAhead_->schedule(directory, listing);
    return listing;
  }

  // Steps back to the parent, which must still be a directory where it was: else nothing more
  // can be made relative to it, and entryFailure_ names it. False at the root too.
  bool leaveDirectory() {
    const std::wstring parent = drives_.parentHostPath();
    if (parent.empty()) {
      return false;
    }
    const DWORD attributes = GetFileAttributesW(win32::longForm(parent).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      const DWORD error =
          attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : DWORD{ERROR_DIRECTORY};
      entryFailure_ = EntryFailure{win32::toUtf8(parent), win32::systemErrorText(error),
                                   EntryFailureKind::kTreeChanged};
      return false;
    }
    if ((entryFailure_ = movedSinceEntered(parent))) {
      return false;
    }
    if (!drives_.changeDirectory("..")) {
      return false;
    }
    while (!entered_.empty() && entered_.back().directory != parent &&
           !encloses(entered_.back().directory, parent)) {
      entered_.pop_back();
    }
    return true;
  }

  // In a walk that runs commands, remembers what the directory just entered is, so that a command
  // never runs in, and the walk never climbs back to, another directory put in its place.
  void noteEntered() {
    if (!guardsIdentity_) {
      return;
    }
    const std::wstring directory = drives_.currentHostPath();
    while (!entered_.empty() && !(encloses(entered_.back().directory, directory) &&
                                  entered_.back().directory != directory)) {
      entered_.pop_back();
    }
    if (std::optional<win32::DirectoryIdentity> identity = win32::directoryIdentity(directory)) {
      entered_.push_back({directory, *identity});
    }
  }

  // Why `directory` (host form), which the walk entered, is no longer the directory it entered
  // there; nothing when it is, or when its identity was not taken.
  std::optional<EntryFailure> movedSinceEntered(const std::wstring& directory) const {
    for (auto it = entered_.rbegin(); it != entered_.rend(); ++it) {
      if (it->directory != directory) {
        continue;
      }
      if (win32::directoryIdentity(directory) == it->identity) {
        return std::nullopt;
      }
      return EntryFailure{win32::toUtf8(directory),
                          "another directory took its place since the walk entered it",
                          EntryFailureKind::kTreeChanged};
    }
    return std::nullopt;
  }

  win32::DriveTable drives_;
  win32::OutputStream output_;
  win32::OutputStream error_;
  win32::Keyboard keyboard_;
  // A directory of the current path and what it was when the walk entered it.
  struct Entered {
    std::wstring directory;  // host form
    win32::DirectoryIdentity identity;
  };

  const int readers_ = win32::ReadAhead::readersForProcess();
  std::unique_ptr<win32::ReadAhead> readAhead_;  // during a walk that runs no commands
  std::optional<Visit> visit_;                   // nothing until the current directory is searched
  bool guardsIdentity_ = false;                  // the walk begun last runs commands
  std::vector<Entered> entered_;  // in such a walk, the current path's directories, outermost first
  std::vector<KnownDirectory> known_;  // the current path's directories read, outermost first
  std::optional<EntryFailure> entryFailure_;   // of the last change of directory or drive
  std::optional<std::string> commandFailure_;  // why the last command could not be started
};

}  // namespace

std::unique_ptr<Platform> makeHostPlatform() {
  return std::make_unique<Win32Platform>();
}

}  // namespace vtq

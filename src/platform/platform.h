// The host interface: every file, process, console and clock operation the rest of vtq uses.
// Three implementations exist: the POSIX host, the Win32 host (one of the two is chosen by the
// build) and the in-memory fake used by the unit tests. Nothing outside platform/ includes a
// host header or knows which host it runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/command_quoting.h"
#include "dos/find.h"
#include "dos/wildcard.h"
#include "platform/command_line_measure.h"

namespace vtq {

// Why a directory could not be entered, as far as the walk must tell the cases apart.
enum class EntryFailureKind : std::uint8_t {
  kFault,        // the machine or the place itself: no descriptors or memory left, an I/O error
  kTreeChanged,  // no longer what its parent's listing showed: gone, a file, a link, or moved
  kDenied,       // the user may not enter or list it
  kNoDrive,      // a drive letter the host has no drive for
  kNoHandles,    // the process holds as many open files as it may: letting go of some helps
};

// A directory or drive the host could not enter: where it looked and why it failed.
struct EntryFailure {
  std::string hostPath;  // the host's form ("/home/u/src/a", "C:\\src\\a")
  std::string reason;    // the host's error text ("Too many open files")
  EntryFailureKind kind = EntryFailureKind::kFault;
};

// True when `failure` says the process may open no more: letting go of handles may mend it.
inline bool isOutOfHandles(const std::optional<EntryFailure>& failure) {
  return failure && failure->kind == EntryFailureKind::kNoHandles;
}

// An open directory of the host. Only the host that opened it looks inside; whoever holds it
// lets it go by destroying it. A handle stays usable while the tree changes around it: it names
// the directory it was opened on, wherever that has moved, until the host finds it gone.
class HostDirectory {
 public:
  virtual ~HostDirectory() = default;
};

using DirectoryHandle = std::shared_ptr<HostDirectory>;

// What opening a directory came to: the open directory and its identity, or why not.
struct OpenedDirectory {
  DirectoryHandle directory;            // null on failure
  DirectoryIdentity identity;           // of the directory opened
  std::optional<EntryFailure> failure;  // set exactly when `directory` is null
};

// What listing a directory came to.
struct DirectoryListing {
  FoundEntries entries;                 // in no particular order
  std::optional<EntryFailure> failure;  // set when the listing failed; `entries` is then empty
};

// Whether opening a name follows a symbolic link there.
enum class LinkRule : std::uint8_t {
  kNotFollowed,  // a found subdirectory: a link there is not the directory the listing showed
  kFollowed,     // a name the user typed, or one remembered as typed: cd follows links
};

// Where the process stood when vtq started: a drive and the names from its root down, each as the
// host stores it, with the names that are symbolic links marked (they were followed to get
// there, and are followed again to come back).
struct HostLocation {
  int drive = -1;  // 0 = A
  std::vector<std::string> names;
  std::vector<bool> throughLink;  // one per name
};

// The walk of one root, as the walker announces it once the root is open: it lists every
// directory once, for `patterns` (mask 0 for each spec) and for its subdirectories, and opens the
// plain subdirectories (attribute exactly kDirectory) one after another in find order, depth
// first, holding the handles of the directories above; with `runsCommands` the tree may change
// under it. A host may read ahead of it on other threads, and answers every call as it would
// have without it, so only the time changes.
struct WalkPlan {
  const HostDirectory* root = nullptr;                     // the open start directory
  const std::vector<WildcardPattern>* patterns = nullptr;  // the specs, in order
  bool runsCommands = false;
};

// The host is one object with four faces, each an interface of its own so that a caller can
// take only the one it needs: its files, its commands, its console and its clock. Every
// operation is pure: a host that forgets one, a safeguard above all (commandNameFault,
// unsafeSearchPathEntry, writeFailure, writeError), does not compile, where a default would
// quietly do nothing.

// The host's files. A directory is named by an open handle and a name in it, never by a path the
// host would have to read again: a walk works on the directories it opened, however the tree
// moves meanwhile.
class HostFiles {
 public:
  virtual ~HostFiles() = default;

  // Opens the root directory of drive `drive` (0 = A). Fails as kNoDrive when the host has no
  // such drive, and as kFault when its root cannot be opened.
  virtual OpenedDirectory openDriveRoot(int drive) = 0;

  // Opens the directory `name` of the open directory `parent`: a name exactly as a listing or a
  // location holds it, never ".", ".." or a path. With kNotFollowed a symbolic link is not opened
  // (kTreeChanged: the listing showed a directory), and with `expected` known a directory of
  // another identity is not either (kTreeChanged: moved or replaced since it was listed). A name
  // that is gone or now a file fails as kTreeChanged, one the user may not enter as kDenied, and
  // any other failure (no descriptors or memory left, an I/O error) as kFault.
  virtual OpenedDirectory openChild(const HostDirectory& parent, std::string_view name,
                                    LinkRule links, DirectoryIdentity expected = {}) = 0;

  // Lists the open directory `directory` whole, returning what a walk for `patterns` needs of it:
  // every subdirectory (with its attribute bits and identity) and every other entry whose name
  // matches one of `patterns` (with its attribute bits and size), in any order. An entry that
  // vanishes while it is listed is left out. Hidden and system entries are returned with their
  // bits, for the caller's rules to leave out. A directory the user may not read lists as empty.
  virtual DirectoryListing listDirectory(const HostDirectory& directory,
                                         const std::vector<WildcardPattern>& patterns) = 0;

  // Every name in the open directory `directory`, for finding the one a typed name stands for.
  // Empty when it cannot be read.
  virtual std::vector<std::string> entryNames(const HostDirectory& directory) = 0;

  // Where the process stands: its current directory as a drive and names. Nothing when no drive
  // holds it.
  virtual std::optional<HostLocation> startLocation() = 0;

  // Opens the directory the process stands in now, the directory itself and never one found
  // again by its path, so that what another user renames or swaps meanwhile is not searched.
  virtual OpenedDirectory openCurrentDirectory() = 0;

  // Makes the directory the process stood in when it started current again, if running
  // commands moved the process away from it. The failure, with the host's path and reason, when
  // it cannot be; nothing when it was, or when the host never moves the process.
  virtual std::optional<EntryFailure> restoreStartDirectory() = 0;

  // Tells the host the walk of one root that is about to begin (see WalkPlan). A host may
  // prepare that walk's directories ahead of it on other threads, and starts doing so only from
  // this call. A host that reads nothing ahead does nothing, and says so in its own code.
  virtual void beginWalk(const WalkPlan& plan) = 0;

  // The walk begun last is over, or has stopped and will list nothing more: whatever the host
  // prepares for it stops at once. Called also when no walk was begun.
  virtual void endWalk() = 0;
};

// The host's commands: how it runs a line, and the rules and limits of the line it runs.
class HostCommands {
 public:
  virtual ~HostCommands() = default;

  // Runs `line` through the host's command interpreter in the open directory `directory`, with
  // vtq's standard streams, and waits for it. Output written so far is flushed first; when
  // standard output has failed (writeFailure), nothing is run and the result is false. False when
  // the command could not be started (the interpreter, or the program a host starts without
  // it); the command's own status is not examined.
  virtual bool runCommand(const std::string& line, const HostDirectory& directory) = 0;

  // Why the last runCommand that returned false could not start the command: the host's reason
  // ("Resource temporarily unavailable", "Argument list too long"). Nothing after a command
  // that started, or when nothing was run because standard output had failed.
  virtual std::optional<std::string> lastCommandFailure() const = 0;

  // What the length of the line the last runCommand was given did to it.
  enum class LineLength : std::uint8_t {
    kFitted,          // it started, or failed for another reason than its length
    kTooLong,         // not started (runCommand false): the host cannot start a line this long
                      // beside this environment ("Argument list too long"); a shorter one may
    kPerhapsTooLong,  // the interpreter ran (runCommand true) but said it could not start the
                      // line's program (a shell's status 126 or 127), as it says when the line
                      // was too long for the host, and also when the program is not there
  };
  virtual LineLength lastCommandLength() const = 0;

  // Why the found name `name` must not be handed to a command on this host, where its path rules
  // would make the command act on another file (on Windows a name ending in a dot or a blank
  // names the file without them). Nothing for a name that stands for itself.
  virtual std::optional<std::string> commandNameFault(std::string_view name) const = 0;

  // The entry of the host's program search path (PATH) that would make a command look for its
  // program in the directory it runs in, the found file's directory: an empty entry (returned
  // as ""), "." or any other relative one. A program planted beside a match would then run.
  // Nothing when every entry is an absolute directory.
  virtual std::optional<std::string> unsafeSearchPathEntry() const = 0;

  // How this host counts a command line and the room it gives one: the room it gives a new
  // program's arguments, less what vtq's environment takes of it. Longer lines are split or
  // refused before they reach runCommand.
  virtual CommandLineMeasure commandLineMeasure() const = 0;

  // The interpreter runCommand hands its lines to, whose quoting rules decide how a found file
  // name is written into a command line so that it stands for exactly that one file.
  virtual CommandSyntax commandSyntax() const = 0;
};

// The host's console: standard output, standard error and the keyboard.
class HostConsole {
 public:
  virtual ~HostConsole() = default;

  // Writes text to standard output. When that is a terminal it is visible at once; otherwise it
  // is buffered and flushed before every prompt, before a command runs and at exit.
  virtual void write(std::string_view text) = 0;

  // Writes prompt text (a question or its erasure) where the person at the keyboard sees it:
  // standard output when it is a terminal, else standard error when that is one, else standard
  // output. Flushes standard output first.
  virtual void writePrompt(std::string_view text) = 0;

  // Flushes buffered standard output.
  virtual void flush() = 0;

  // The host's reason (its error text) for the first write to standard output that failed, at
  // once or at a flush; nothing while every write has succeeded. From that failure on nothing
  // more is written there and runCommand runs nothing, as the output of the run is lost.
  virtual std::optional<std::string> writeFailure() const = 0;

  // Writes a diagnostic line to standard error at once (never buffered, whatever standard output
  // is), for the reasons a person needs beside the listing. Flushes standard output first.
  virtual void writeError(std::string_view text) = 0;

  // True when standard output is a terminal (paging and name sanitising depend on it).
  virtual bool outputIsTerminal() const = 0;

  // The width in columns of the terminal standard output is, asked of it at each call, so that
  // a resize is seen at once; 0 when output is no terminal or its width is unknown.
  virtual std::size_t terminalColumns() const = 0;

  // Blanks the terminal and homes the cursor; writes nothing when output is not a terminal.
  virtual void clearScreen() = 0;

  // True when a key press is already waiting (always false when input is not a terminal, so
  // that piped answers are never discarded).
  virtual bool keyWaiting() = 0;

  // Reads one key without echo: its character code, 13 for Enter, 0 for a key without a
  // character; line feed may also arrive for Enter. -1 at the end of input.
  virtual int readKey() = 0;
};

// The host's clock.
class HostClock {
 public:
  virtual ~HostClock() = default;

  // Seconds on a monotonic clock, with a fraction.
  virtual double secondsNow() = 0;
};

// The whole host, as the run is given it: each host (POSIX, Win32, the fake) implements every
// face. A function that needs only one takes that one.
class Platform : public HostFiles, public HostCommands, public HostConsole, public HostClock {
 public:
  ~Platform() override = default;
};

}  // namespace vtq

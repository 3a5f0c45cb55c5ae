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

namespace vtq {

// Why a directory could not be entered, as far as the walk must tell the cases apart.
enum class EntryFailureKind : std::uint8_t {
  kFault,        // the machine or the place itself: no descriptors or memory left, an I/O error
  kTreeChanged,  // no longer what its parent's listing showed: gone, a file, a link, or moved
  kDenied,       // the user may not enter or list it
};

// A directory or drive the host could not enter: where it looked and why it failed.
struct EntryFailure {
  std::string hostPath;  // the host's form ("/home/u/src/a", "C:\\src\\a")
  std::string reason;    // the host's error text ("Too many open files")
  EntryFailureKind kind = EntryFailureKind::kFault;
};

// The walk of one root, as the walker announces it before it begins. The walk visits the tree
// depth first: it enters `root`; in every directory it searches for each spec in turn (mask 0),
// then for "*.*" with kDirectory, and enters the plain directories (attribute exactly
// kDirectory) that search returned, one after another in find order, stepping back with ".."
// after each; with `runsCommands` it walks the tree once per spec instead. A stop ends the walk
// early, and the walk then only steps back up.
struct WalkPlan {
  std::string_view root;                  // the absolute start directory on the current drive
  const std::vector<std::string>* specs;  // the file specs, in order
  bool runsCommands = false;  // a command runs per match: the tree may change under the walk
};

// The operations of the host. Paths are in DOS form: "\" separates names, and a path that
// begins with "\" is absolute on the current drive.
class Platform {
 public:
  virtual ~Platform() = default;

  // --- Files and processes ---

  // Makes drive `drive` (0 = A) current. False, with the current drive unchanged, when the
  // host has no such drive.
  virtual bool selectDrive(int drive) = 0;

  // Changes the current directory of the current drive: to an absolute path ("\WORK"), to one
  // subdirectory name exactly as a search returned it, or to ".." (which fails at the root, and
  // fails with lastEntryFailure naming the parent when the parent the walk came from cannot be
  // found again where it was: the current directory then stays as it was). An absolute path is one
  // the user typed: each name is found as typed, else as upper-cased, else ignoring case
  // (typed_name.h); empty names and "." count for nothing, ".." never leads above the root;
  // symbolic links are followed as cd follows them, the names staying those of the links, so that
  // ".." retraces the way in. A subdirectory name is never a link. False, with nothing changed, on
  // failure.
  virtual bool changeDirectory(std::string_view path) = 0;

  // Remembers the current drive and its current directory by the directories themselves (each
  // name exactly as the host holds it), for restoreLocation.
  virtual void saveLocation() = 0;

  // Makes the remembered drive current and its remembered directory current on it again, by
  // the same names and never by reading a directory text again. False, with the current
  // directory unchanged, when nothing was remembered or that directory cannot be reached; then
  // lastEntryFailure says where and why.
  virtual bool restoreLocation() = 0;

  // The current directory in full form: drive letter, ":" and the path from the root, with the
  // names in their stored case ("C:\", "C:\src\vtq"). Empty when it cannot be determined.
  virtual std::optional<std::string> currentDirectory() = 0;

  // Starts a search of the current directory for entries matching the wildcard `pattern` with
  // attribute mask `mask`. Mask 0 returns ordinary files only; a mask with kDirectory returns
  // directories only (never files, nor hidden or system ones): the walk's directory pass looks
  // at nothing else, and a file there would cost the host a lookup for nothing. Every host
  // returns the entries in find order (nameLess). True when an entry was found and stored in
  // `record.entry`.
  virtual bool findFirst(std::string_view pattern, std::uint8_t mask, FindRecord& record) = 0;

  // Continues the search of `record`. True when a further entry was found.
  virtual bool findNext(FindRecord& record);

  // Why the last changeDirectory that failed did so: the host's own path for the directory it
  // tried and the host's reason. Nothing when the last changeDirectory succeeded or gave no
  // reason; selectDrive sets it too when it fails.
  virtual std::optional<EntryFailure> lastEntryFailure() const { return std::nullopt; }

  // Runs `line` through the host's command interpreter in the current directory of the current
  // drive, with vtq's standard streams, and waits for it. Output written so far is flushed
  // first; when standard output has failed (writeFailure), nothing is run and the result is
  // false. False when the interpreter could not be started; the command's own status is not
  // examined.
  virtual bool runCommand(const std::string& line) = 0;

  // Why the last runCommand that returned false could not start the command: the host's reason
  // ("Resource temporarily unavailable", "Argument list too long"). Nothing after a command
  // that started, or when nothing was run because standard output had failed.
  virtual std::optional<std::string> lastCommandFailure() const { return std::nullopt; }

  // Why the found name `name` must not be handed to a command on this host, where its path rules
  // would make the command act on another file (on Windows a name ending in a dot or a blank
  // names the file without them). Nothing for a name that stands for itself.
  virtual std::optional<std::string> commandNameFault(std::string_view /*name*/) const {
    return std::nullopt;
  }

  // The entry of the host's program search path (PATH) that would make a command look for its
  // program in the directory it runs in, the found file's directory: an empty entry (returned
  // as ""), "." or any other relative one. A program planted beside a match would then run.
  // Nothing when every entry is an absolute directory.
  virtual std::optional<std::string> unsafeSearchPathEntry() const { return std::nullopt; }

  // The longest line, in bytes of its text, that runCommand can always start on this host: the
  // room the host gives a new program's arguments, less what vtq's environment takes of it.
  // Longer lines are split or refused before they reach runCommand.
  virtual std::size_t commandLineLimit() const = 0;

  // The interpreter runCommand hands its lines to, whose quoting rules decide how a found file
  // name is written into a command line so that it stands for exactly that one file.
  virtual CommandSyntax commandSyntax() const = 0;

  // Tells the host the walk of one root that is about to begin (see WalkPlan for the order of
  // its calls). A host may prepare that walk's directories ahead of it on other threads, and
  // starts doing so only from this call; it answers every call as it would have without it, so
  // only the time changes. A host may ignore it.
  virtual void beginWalk(const WalkPlan& /*plan*/) {}

  // The walk begun last is over, or has stopped and will read nothing more: whatever the host
  // prepares for it stops at once. Called also when no walk was begun.
  virtual void endWalk() {}

  // --- Console ---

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
  virtual std::optional<std::string> writeFailure() const { return std::nullopt; }

  // Writes a diagnostic line to standard error at once (never buffered, whatever standard output
  // is), for the reasons a person needs beside the listing. Flushes standard output first.
  virtual void writeError(std::string_view /*text*/) {}

  // True when standard output is a terminal (paging and name sanitising depend on it).
  virtual bool outputIsTerminal() const = 0;

  // Blanks the terminal and homes the cursor; writes nothing when output is not a terminal.
  virtual void clearScreen() = 0;

  // True when a key press is already waiting (always false when input is not a terminal, so
  // that piped answers are never discarded).
  virtual bool keyWaiting() = 0;

  // Reads one key without echo: its character code, 13 for Enter, 0 for a key without a
  // character; line feed may also arrive for Enter. -1 at the end of input.
  virtual int readKey() = 0;

  // --- Clock ---

  // Seconds on a monotonic clock, with a fraction.
  virtual double secondsNow() = 0;
};

}  // namespace vtq

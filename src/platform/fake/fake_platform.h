// An in-memory host for unit tests: drives with directory trees, scripted keys, captured
// output, a recording command runner and a settable clock. It records what was asked of it
// (calls, directory reads) and fails the paths a test chooses.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vtq {

class FakePlatform : public Platform {
 public:
  // A file or directory of the in-memory tree. A node taken out of the tree lives on while a
  // handle holds it, as a directory open on a host does.
  struct Node {
    std::string name;
    std::uint8_t attribute = 0;
    std::uint64_t size = 0;
    std::uint64_t serial = 0;  // its identity, unique for the fake's life
    bool link = false;         // a symbolic link: opened only where links are followed
    bool enterFails = false;   // opening it fails
    std::string enterFailureReason;
    EntryFailureKind enterFailureKind = EntryFailureKind::kFault;
    std::optional<EntryFailure> listFailure;  // listing it fails so
    Node* parent = nullptr;                   // null at a root and once taken out of the tree
    char drive = 0;                           // the drive it lies on
    std::string lastPath;                     // its full path when it was taken out of the tree
    std::vector<std::shared_ptr<Node>> children;
  };

  // A command handed to the interpreter, with the full path of the directory it ran in.
  struct CommandRun {
    std::string line;
    std::string directory;
  };

  FakePlatform();
  ~FakePlatform() override;

  // --- Building the world ---

  // Adds drive `letter` (upper case) with an empty root.
  void addDrive(char letter);
  // Adds a directory by full path ("C:\WORK\SUB"); missing parents are made as plain
  // directories. Returns it.
  Node& addDirectory(std::string_view fullPath, std::uint8_t attribute = kDirectory);
  // Adds a file by full path ("C:\WORK\OLD.BAK"); missing parents are made.
  Node& addFile(std::string_view fullPath, std::uint64_t size = 0, std::uint8_t attribute = 0);
  // Adds an entry named exactly `name` to `parent`, which no path may name: a name holding "\\",
  // or a sibling whose name differs from another's only in case. Returns it.
  Node& addChildNamed(Node& parent, std::string_view name, std::uint8_t attribute = kDirectory);
  // Makes opening the directory at `fullPath` fail, for `reason`, as failure of `kind`.
  void failEntering(std::string_view fullPath, std::string_view reason = "Permission denied",
                    EntryFailureKind kind = EntryFailureKind::kFault);
  // Makes listing the directory at `fullPath` fail, for `reason`, as failure of `kind`.
  void failListing(std::string_view fullPath, std::string_view reason,
                   EntryFailureKind kind = EntryFailureKind::kTreeChanged);
  // Takes the file or directory at `fullPath` out of the tree, with everything below it.
  void remove(std::string_view fullPath);
  // Puts another entry in the place of the one at `fullPath`, which is taken out: an empty
  // directory of a new identity, a file, or a symbolic link to a directory.
  enum class Replacement { kOtherDirectory, kFile, kLink };
  void replace(std::string_view fullPath, Replacement replacement);
  // Moves the entry at `from` to `to` (a full path whose parent exists), keeping its identity.
  void move(std::string_view from, std::string_view to);
  // Runs `action` once, just after the first call recorded as `call` ("open C:\SUB",
  // "run rm X"): how a test makes the tree change at a chosen point of the walk.
  void atCall(std::string call, std::function<void()> action);
  // Makes the process start on `drive` in `directory` ("\WORK").
  void setCurrent(char drive, std::string_view directory);
  // Makes the process start on `drive` in the directory `directory` of its tree, which no path
  // may name (a name holding "\").
  void setCurrent(char drive, Node& directory);
  // The node at `fullPath`, or null.
  Node* nodeAt(std::string_view fullPath);
  // Directory handles the fake has given out that are still held.
  int openHandles() const { return *openHandles_; }
  // The most held at once so far.
  int mostOpenHandles() const { return *mostOpenHandles_; }

  // --- Scripting the console ---

  std::deque<int> typeAhead;  // keys already waiting when a prompt starts (flushed)
  std::deque<int> keys;       // keys typed after the prompt is shown; -1 when both run out
  bool terminal = true;       // what outputIsTerminal reports
  std::size_t columns = 0;    // what terminalColumns reports (0: unknown, nothing is cut)
  bool commandsStart = true;  // false: runCommand reports that the interpreter failed
  std::string commandFailureReason = "Resource temporarily unavailable";  // then, as the host's
  std::map<std::string, std::string> commandNameFaults;  // names refused for commands, and why
  std::optional<std::string> searchPathEntry;            // what unsafeSearchPathEntry reports
  CommandSyntax syntax = CommandSyntax::kPosixShell;     // what commandSyntax reports
  std::size_t lineLimit = 131071;  // commandLineMeasure: this many bytes, unless lineMeasure
  std::optional<CommandLineMeasure> lineMeasure;  // what commandLineMeasure reports, when set
  // Lines of more bytes than this are refused as too long, as a kernel refuses them (E2BIG).
  std::size_t longestStartingLine = SIZE_MAX;
  // Lines of more bytes than this start the interpreter, which cannot start their program (a
  // shell's 126): runCommand succeeds, reports kPerhapsTooLong and runs nothing.
  std::size_t longestProgramLine = SIZE_MAX;
  // Names that make the interpreter fail to start their line's program whatever its length (as
  // a program that is not there does): runCommand succeeds and reports kPerhapsTooLong.
  std::vector<std::string> programFailsFor;
  std::optional<int> handleLimit;      // opening a child fails with more directory handles held
  bool currentDirectoryFails = false;  // openCurrentDirectory fails
  std::optional<EntryFailure> restoreFailure;  // what restoreStartDirectory reports
  int restoreCount = 0;                        // restoreStartDirectory calls
  double clock = 0;                            // secondsNow returns this, then adds clockStep
  double clockStep = 0;
  // Bytes standard output takes before it fails (as a full disk does): the write that goes past
  // it is cut there, and writeFailure reports `writeFailureReason` from then on.
  std::optional<std::size_t> outputLimit;
  std::string writeFailureReason = "No space left on device";

  // --- What was done ---

  std::string output;      // everything written to standard output
  std::string prompts;     // everything written through writePrompt
  std::string transcript;  // both, interleaved in the order written
  std::string errors;      // everything written through writeError
  std::vector<CommandRun> commands;
  std::vector<std::string> calls;  // "root C", "names C:\WORK", "open C:\WORK\SUB",
                                   // "list C:\WORK", "run LINE", "location"
  int directoryReads = 0;          // listDirectory calls
  std::vector<std::string> walks;  // "begin ROOT SPEC... [commands]" and "end", in order
  int clearCount = 0;
  int flushCount = 0;

  // --- Platform ---
  OpenedDirectory openDriveRoot(int drive) override;
  OpenedDirectory openChild(const HostDirectory& parent, std::string_view name, LinkRule links,
                            DirectoryIdentity expected = {}) override;
  DirectoryListing listDirectory(const HostDirectory& directory,
                                 const std::vector<WildcardPattern>& patterns) override;
  std::vector<std::string> entryNames(const HostDirectory& directory) override;
  std::optional<HostLocation> startLocation() override;
  OpenedDirectory openCurrentDirectory() override;
  std::optional<EntryFailure> restoreStartDirectory() override;
  bool runCommand(const std::string& line, const HostDirectory& directory) override;
  std::optional<std::string> lastCommandFailure() const override { return commandFailure_; }
  std::optional<std::string> commandNameFault(std::string_view name) const override;
  std::optional<std::string> unsafeSearchPathEntry() const override { return searchPathEntry; }
  LineLength lastCommandLength() const override { return commandLength_; }
  CommandLineMeasure commandLineMeasure() const override {
    return lineMeasure ? *lineMeasure : CommandLineMeasure::bytes(lineLimit);
  }
  CommandSyntax commandSyntax() const override { return syntax; }
  void beginWalk(const WalkPlan& plan) override;
  void endWalk() override { walks.push_back("end"); }
  void write(std::string_view text) override;
  void writePrompt(std::string_view text) override;
  void flush() override { ++flushCount; }
  std::optional<std::string> writeFailure() const override;
  void writeError(std::string_view text) override { errors += text; }
  bool outputIsTerminal() const override { return terminal; }
  std::size_t terminalColumns() const override { return columns; }
  void clearScreen() override;
  bool keyWaiting() override { return !typeAhead.empty(); }
  int readKey() override;
  double secondsNow() override;

 private:
  struct Drive {
    std::shared_ptr<Node> root;
  };

  struct CallHook {
    std::string call;
    std::function<void()> action;
  };

  void recordCall(std::string call);
  std::shared_ptr<Node> childNamed(const Node& directory, std::string_view name) const;
  Node* resolve(std::string_view fullPath, bool create);
  std::shared_ptr<Node> makeNode(std::string_view name, std::uint8_t attribute);
  std::shared_ptr<Node> detach(Node& node);  // the node, kept in removed_
  std::string fullPathOf(const Node& node) const;
  OpenedDirectory opened(std::shared_ptr<Node> node);
  std::shared_ptr<Node> sharedOf(const Node& node) const;  // the tree's own pointer to `node`

  std::map<char, Drive> drives_;
  std::vector<std::shared_ptr<Node>> removed_;  // nodes taken out of the tree
  std::uint64_t nextSerial_ = 1;
  bool outputFailed_ = false;
  std::optional<std::string> commandFailure_;       // of the last runCommand
  LineLength commandLength_ = LineLength::kFitted;  // of the last runCommand
  std::vector<CallHook> hooks_;
  char startDrive_ = 0;  // where the process starts: a drive and the directory node itself
  Node* startDirectory_ = nullptr;
  std::shared_ptr<int> openHandles_ = std::make_shared<int>(0);
  std::shared_ptr<int> mostOpenHandles_ = std::make_shared<int>(0);
};

}  // namespace vtq

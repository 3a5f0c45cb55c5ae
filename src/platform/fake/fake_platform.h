// An in-memory host for unit tests: drives with directory trees, scripted keys, captured
// output, a recording command runner and a settable clock. It records what was asked of it
// (calls, directory reads) and fails the paths a test chooses.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vtq {

class FakePlatform : public Platform {
 public:
  // A file or directory of the in-memory tree.
  struct Node {
    std::string name;
    std::uint8_t attribute = 0;
    std::uint64_t size = 0;
    bool enterFails = false;         // changing into it fails
    std::string enterFailureReason;  // the host's reason then (lastEntryFailure)
    EntryFailureKind enterFailureKind = EntryFailureKind::kFault;
    bool parentLost = false;  // ".." from it fails: its parent cannot be found again
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
  };

  // A command handed to the interpreter, with the full current directory it ran in.
  struct CommandRun {
    std::string line;
    std::string directory;
  };

  FakePlatform();

  // --- Building the world ---

  // Adds drive `letter` (upper case) with an empty root.
  void addDrive(char letter);
  // Adds a directory by full path ("C:\WORK\SUB"); missing parents are made as plain
  // directories. Returns it.
  Node& addDirectory(std::string_view fullPath, std::uint8_t attribute = kDirectory);
  // Adds a file by full path ("C:\WORK\OLD.BAK"); missing parents are made.
  Node& addFile(std::string_view fullPath, std::uint64_t size = 0, std::uint8_t attribute = 0);
  // Makes changing into the directory at `fullPath` fail, for `reason` (lastEntryFailure).
  void failEntering(std::string_view fullPath, std::string_view reason = "Permission denied",
                    EntryFailureKind kind = EntryFailureKind::kFault);
  // Takes the file or directory at `fullPath` out of the tree, with everything below it.
  void remove(std::string_view fullPath);
  // Makes ".." from the directory at `fullPath` fail, as when its parent was moved away and
  // cannot be found again.
  void loseParentOf(std::string_view fullPath);
  // Runs `action` once, just after the first call recorded as `call` ("cd SUB", "run rm X"):
  // how a test makes the tree change at a chosen point of the walk.
  void atCall(std::string call, std::function<void()> action);
  // Makes `drive` current with `directory` ("\WORK") as its current directory.
  void setCurrent(char drive, std::string_view directory);
  // Makes `drive` current with the directory `directory` of its tree, which no path may name
  // (a name holding "\\").
  void setCurrent(char drive, Node& directory);
  // The current directory of `drive` in full form, for checking what a run left behind.
  std::string currentDirectoryOf(char drive) const;

  // --- Scripting the console ---

  std::deque<int> typeAhead;  // keys already waiting when a prompt starts (flushed)
  std::deque<int> keys;       // keys typed after the prompt is shown; -1 when both run out
  bool terminal = true;       // what outputIsTerminal reports
  bool commandsStart = true;  // false: runCommand reports that the interpreter failed
  std::string commandFailureReason = "Resource temporarily unavailable";  // then, as the host's
  std::map<std::string, std::string> commandNameFaults;  // names refused for commands, and why
  std::optional<std::string> searchPathEntry;            // what unsafeSearchPathEntry reports
  CommandSyntax syntax = CommandSyntax::kPosixShell;     // what commandSyntax reports
  std::size_t lineLimit = 131071;                        // what commandLineLimit reports
  double clock = 0;  // secondsNow returns this, then adds clockStep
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
  std::vector<std::string> calls;  // "select C", "cd \WORK", "find *.BAK 0", "run LINE",
                                   // "save C:\WORK", "restore C:\WORK"
  int directoryReads = 0;          // findFirst calls (each reads one directory)
  std::vector<std::string> walks;  // "begin ROOT SPEC... [commands]" and "end", in order
  int clearCount = 0;
  int flushCount = 0;

  // --- Platform ---
  bool selectDrive(int drive) override;
  bool changeDirectory(std::string_view path) override;
  void saveLocation() override;
  bool restoreLocation() override;
  std::optional<std::string> currentDirectory() override;
  bool findFirst(std::string_view pattern, std::uint8_t mask, FindRecord& record) override;
  bool runCommand(const std::string& line) override;
  std::optional<std::string> lastCommandFailure() const override { return commandFailure_; }
  std::optional<std::string> commandNameFault(std::string_view name) const override;
  std::optional<std::string> unsafeSearchPathEntry() const override { return searchPathEntry; }
  std::size_t commandLineLimit() const override { return lineLimit; }
  CommandSyntax commandSyntax() const override { return syntax; }
  void beginWalk(const WalkPlan& plan) override;
  void endWalk() override { walks.push_back("end"); }
  void write(std::string_view text) override;
  void writePrompt(std::string_view text) override;
  void flush() override { ++flushCount; }
  std::optional<std::string> writeFailure() const override;
  void writeError(std::string_view text) override { errors += text; }
  // The full DOS path tried ("C:\WORK\SUB") and the directory's reason, or "No such file or
  // directory" when nothing is there.
  std::optional<EntryFailure> lastEntryFailure() const override { return entryFailure_; }
  bool outputIsTerminal() const override { return terminal; }
  void clearScreen() override;
  bool keyWaiting() override { return !typeAhead.empty(); }
  int readKey() override;
  double secondsNow() override;

 private:
  struct Drive {
    std::unique_ptr<Node> root;
    Node* current = nullptr;
  };

  struct CallHook {
    std::string call;
    std::function<void()> action;
  };

  void recordCall(std::string call);
  Node* findChild(Node& directory, std::string_view name) const;
  Node* resolve(std::string_view fullPath, bool create);
  std::string fullPathOf(char drive, const Node* node) const;

  std::map<char, Drive> drives_;
  char currentDrive_ = 0;
  bool outputFailed_ = false;
  std::optional<EntryFailure> entryFailure_;
  std::optional<std::string> commandFailure_;  // of the last runCommand
  std::vector<CallHook> hooks_;
  char savedDrive_ = 0;  // the remembered location: a drive and the directory node itself
  Node* savedDirectory_ = nullptr;
};

}  // namespace vtq

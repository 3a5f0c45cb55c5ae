// The POSIX host: drive letters mapped onto host directories, directories open by descriptor
// and read whole, commands through /bin/sh, and the terminal as the console.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/console.h"
#include "platform/posix/drives.h"
#include "platform/posix/entries.h"
#include "platform/posix/listing.h"
#include "platform/posix/readahead.h"

namespace vtq {

// A directory's place for messages: its name and its parent's place, the root's holding the
// drive's host path. Shared down a tree, so that a walk of any depth makes one name per
// directory and none holds a path as long as the tree is deep.
struct HostPlace {
  HostPlace(std::string name, std::shared_ptr<const HostPlace> parent);
  ~HostPlace();  // lets go of the places above without recursion
  HostPlace(const HostPlace&) = delete;
  HostPlace& operator=(const HostPlace&) = delete;

  // The host path: the root's path and each name below it.
  std::string path() const;

  std::string name;
  mutable std::shared_ptr<const HostPlace> parent;  // null at a drive's root
};

// An open directory of the POSIX host: its descriptor, its identity (device and inode) and its
// place for messages. One the readers prepared has no descriptor until something needs one: it
// is then opened from its parent by name, and must still be the same directory.
class PosixDirectory final : public HostDirectory,
                             public std::enable_shared_from_this<PosixDirectory> {
 public:
  // The directory open at `fd`, with `status` its metadata (st_mode 0: unknown).
  PosixDirectory(int fd, const struct stat& status, std::shared_ptr<const HostPlace> place);
  // A directory the readers prepared, not open yet: `name` in `parent`.
  PosixDirectory(std::shared_ptr<const PosixDirectory> parent, std::string name, dev_t device,
                 ino_t inode);
  ~PosixDirectory() override;  // closes its descriptor; lets go of its parents without recursion
  PosixDirectory(const PosixDirectory&) = delete;
  PosixDirectory& operator=(const PosixDirectory&) = delete;

  // The descriptor, opened now when it was not yet; -1 with `error` set (kMovedError when
  // another directory stands at its name) when it cannot be.
  int descriptor(int& error) const;
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }
  const std::shared_ptr<const HostPlace>& place() const { return place_; }
  // True when the descriptor was read before, so that reading it again must start over; marks
  // it read.
  bool takeRewind() const;

  // Not an errno: a directory opened again by its name that is not the one listed there.
  static constexpr int kMovedError = -1;

  // The read-ahead that prepared it, its node there and the node's serial (0: none).
  std::uint64_t session = 0;
  const AheadNode* node = nullptr;
  std::uint64_t serial = 0;

 private:
  mutable int fd_ = -1;
  mutable bool readBefore_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::shared_ptr<const HostPlace> place_;
  // For one not open yet: the way to open it (its name is place_->name).
  mutable std::shared_ptr<const PosixDirectory> parent_;
};

class PosixPlatform final : public Platform {
 public:
  struct Options {
    std::string shell = "/bin/sh";  // the command interpreter, run as "shell -c LINE"
    int input = 0;                  // the console's descriptors
    int output = 1;
    int error = 2;
    int readAheadReaders = -1;     // threads reading ahead of a walk: -1 one per processor the
                                   // process may use (at most 12, growing while reads wait on
                                   // the disk), 0 none
    bool reportReadAhead = false;  // at the end of each walk, one line on `error` telling who
                                   // read its directories (for tests and measuring)
    bool readersFirst = false;     // for tests: each step of a walk waits until the readers
                                   // have read all they may ahead of it (ReadAheadLimits)
  };

  // Host calls made so far, so that tests can hold searches to their budget.
  struct Counters {
    std::uint64_t directoryReads = 0;  // whole-directory reads, by anyone
    std::uint64_t entryLookups = 0;    // stat, access and statfs calls on entries
    std::uint64_t preparedAhead = 0;   // directories reader threads read ahead of the walk
    std::uint64_t readByWalk = 0;      // directories read on the walk's own thread
  };

  // Maps the drives from the environment.
  PosixPlatform();
  explicit PosixPlatform(Options options);
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  OpenedDirectory openDriveRoot(int drive) override;
  // Answered from what the readers read when the walk enters a directory they prepared.
  OpenedDirectory openChild(const HostDirectory& parent, std::string_view name, LinkRule links,
                            DirectoryIdentity expected = {}) override;
  // Answered from what the readers read for the walk's own directory, listed for the plan's
  // patterns (the same vector).
  DirectoryListing listDirectory(const HostDirectory& directory,
                                 const std::vector<WildcardPattern>& patterns) override;
  std::vector<std::string> entryNames(const HostDirectory& directory) override;
  // The process's current directory (its physical path) in the drive whose root holds it.
  std::optional<HostLocation> startLocation() override;
  // "." itself, by descriptor.
  OpenedDirectory openCurrentDirectory() override;
  // The process never leaves the directory it started in: commands move only themselves.
  std::optional<EntryFailure> restoreStartDirectory() override { return std::nullopt; }
  bool runCommand(const std::string& line, const HostDirectory& directory) override;
  std::optional<std::string> lastCommandFailure() const override { return commandFailure_; }
  // A POSIX path holds a found name byte for byte: the command acts on that very file.
  std::optional<std::string> commandNameFault(std::string_view /*name*/) const override {
    return std::nullopt;
  }
  std::optional<std::string> unsafeSearchPathEntry() const override;
  CommandSyntax commandSyntax() const override { return CommandSyntax::kPosixShell; }
  LineLength lastCommandLength() const override { return commandLength_; }
  // The kernel's accounting: the argument space less the environment and a margin, each word
  // its bytes, NUL and pointer, and the text never longer than the longest single argument,
  // which the line is for "sh -c".
  CommandLineMeasure commandLineMeasure() const override;
  // A walk without commands gets readers, started at once at the plan's root for its patterns;
  // the walk then opens and lists the directories below from what they read. Any call the
  // readers did not prepare for ends the read-ahead first, and the host answers it directly.
  void beginWalk(const WalkPlan& plan) override;
  void endWalk() override;

  void write(std::string_view text) override { console_.write(text); }
  void writePrompt(std::string_view text) override { console_.writePrompt(text); }
  void flush() override { console_.flush(); }
  std::optional<std::string> writeFailure() const override { return console_.writeFailure(); }
  void writeError(std::string_view text) override { console_.writeError(text); }
  bool outputIsTerminal() const override { return console_.outputIsTerminal(); }
  std::size_t terminalColumns() const override { return console_.terminalColumns(); }
  void clearScreen() override { console_.clearScreen(); }
  bool keyWaiting() override { return console_.keyWaiting(); }
  int readKey() override { return console_.readKey(); }
  double secondsNow() override;

  Counters counters() const;

 private:
  OpenedDirectory openChildDirectly(const PosixDirectory& parent, std::string_view name,
                                    LinkRule links, DirectoryIdentity expected);
  OpenedDirectory openChildAhead(const PosixDirectory& parent, AheadNode& node,
                                 std::string_view name, DirectoryIdentity expected, bool& done);
  DirectoryListing listDirectly(const PosixDirectory& directory,
                                const std::vector<WildcardPattern>& patterns);
  AheadNode* preparedNode(const PosixDirectory& directory) const;
  void endReadAhead();
  bool giveBackReadAhead();

  Options options_;
  PosixConsole console_;
  DriveRoots roots_;
  DirectoryReader reader_;
  PosixListing listing_;  // the last directory read directly
  EntryInspector inspector_;
  std::uint64_t directoryReads_ = 0;
  std::optional<std::string> commandFailure_;       // why the last command could not be started
  LineLength commandLength_ = LineLength::kFitted;  // what its length did to the last command

  bool readAheadUsable_ = true;                     // false once a walk found it short of resources
  std::optional<ReadAheadLimits> readAheadLimits_;  // what the process can spare, found once
  bool walkBegun_ = false;
  Counters countersAtBegin_;
  std::unique_ptr<ReadAhead> readAhead_;  // the readers of the walk below one start directory
  const PosixDirectory* readAheadRoot_ = nullptr;                    // the plan's root
  const std::vector<WildcardPattern>* readAheadPatterns_ = nullptr;  // and its patterns
  std::uint64_t session_ = 0;              // renewed with every read-ahead
  ReadAhead::Counters readAheadCounters_;  // of the readers that have ended
};

}  // namespace vtq

// The POSIX host: drive letters mapped onto host directories, finds on whole-directory reads,
// commands through /bin/sh, and the terminal as the console.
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
  };

  // Host calls made so far, so that tests can hold searches to their budget.
  struct Counters {
    std::uint64_t directoryReads = 0;  // whole-directory reads, by anyone
    std::uint64_t entryLookups = 0;    // stat, access and statfs calls on entries
    std::uint64_t preparedAhead = 0;   // directories reader threads read ahead of the walk
    std::uint64_t readByWalk = 0;      // directories read on the walk's own thread
  };

  // Maps the drives from the environment and starts on the drive and directory that hold the
  // process's current directory (none when no drive holds it).
  PosixPlatform();
  explicit PosixPlatform(Options options);
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  bool selectDrive(int drive) override;
  bool changeDirectory(std::string_view path) override;
  void saveLocation() override;
  bool restoreLocation() override;
  std::optional<std::string> currentDirectory() override;
  bool findFirst(std::string_view pattern, std::uint8_t mask, FindRecord& record) override;
  // As every host's; a search the readers prepared gives its storage back to them at its end.
  bool findNext(FindRecord& record) override;
  bool runCommand(const std::string& line) override;
  std::optional<std::string> lastCommandFailure() const override { return commandFailure_; }
  std::optional<std::string> unsafeSearchPathEntry() const override;
  CommandSyntax commandSyntax() const override { return CommandSyntax::kPosixShell; }
  // sysconf(_SC_ARG_MAX) less the environment and a margin, and never more than the longest
  // single argument, which the line is for "sh -c".
  std::size_t commandLineLimit() const override;
  // A walk without commands gets readers: the first search after this call (made in the walk's
  // start directory) starts them there, for the plan's specs; the walk then enters, searches
  // and leaves the directories below from what they read. Anything the plan did not announce
  // ends the read-ahead first, and the host answers it directly.
  void beginWalk(const WalkPlan& plan) override;
  void endWalk() override;

  void write(std::string_view text) override { console_.write(text); }
  void writePrompt(std::string_view text) override { console_.writePrompt(text); }
  void flush() override { console_.flush(); }
  std::optional<std::string> writeFailure() const override { return console_.writeFailure(); }
  void writeError(std::string_view text) override { console_.writeError(text); }
  std::optional<EntryFailure> lastEntryFailure() const override { return entryFailure_; }
  bool outputIsTerminal() const override { return console_.outputIsTerminal(); }
  void clearScreen() override { console_.clearScreen(); }
  bool keyWaiting() override { return console_.keyWaiting(); }
  int readKey() override { return console_.readKey(); }
  double secondsNow() override;

  Counters counters() const;

 private:
  // A subdirectory as a directory search saw it.
  struct ChildIdentity {
    std::string name;
    dev_t device = 0;
    ino_t inode = 0;
  };

  // One directory on the way from a drive's root to its current directory.
  struct Level {
    int fd = -1;  // open only for the last few levels, so deep trees need few descriptors
    dev_t device = 0;
    ino_t inode = 0;
    bool identified = false;    // device and inode are known
    bool readBefore = false;    // the descriptor's read position has moved
    bool readAhead = false;     // entered from what the readers read: nothing is open for it
    bool throughLink = false;   // its name is a symbolic link, followed because it was typed
    std::size_t textStart = 0;  // where "\name" of this level begins in Path::text
    // The subdirectories its last directory search returned, as they were then: entering one
    // that is no longer the same directory fails.
    std::vector<ChildIdentity> children;
  };

  // A directory of a drive: its names in DOS form and a level per name (the root first).
  struct Path {
    std::string text;  // "\src\vtq", empty at the root
    std::vector<Level> levels;
  };

  struct Drive {
    std::string root;         // physical path of the host directory; empty: no such drive
    Path path;                // the drive's current directory
    std::uint64_t visit = 0;  // renewed whenever the current directory changes
  };

  // A remembered location: its drive and, from the root down, each level's name as stored and
  // whether it was entered through a link.
  struct SavedLevel {
    std::string name;
    bool throughLink = false;
  };

  Drive* current();
  void locateStart(const DriveRoots& roots);
  bool openByNames(Drive& drive, const std::vector<std::string>& names);
  int topFd(Drive& drive);
  void push(Path& path, int fd, const struct stat& status, std::string_view name);
  bool changeToChild(Drive& drive, std::string_view name);
  bool changeToParent(Drive& drive);
  bool changeToAbsolute(Drive& drive, std::string_view path);
  int openFromRoot(const Drive& drive, std::size_t level, struct stat& status);
  const DirectoryListing* currentListing(Drive& drive);
  const DirectoryListing* readInto(Level& level, DirectoryListing& listing);
  bool failEntry(const Drive& drive, std::string_view path, int error,
                 const char* reason = nullptr);
  void renewVisit(Drive& drive) { drive.visit = nextVisit_++; }
  void startReadAhead(Drive& drive);
  void endReadAhead();
  bool inReadAhead(const Drive& drive) const;
  void pushReadAhead(Path& path, const ReadAheadChild& child);

  Options options_;
  PosixConsole console_;
  std::array<Drive, kDriveCount> drives_;
  int current_ = -1;                     // the current drive; -1 when no drive held the start
  int startDrive_ = -1;                  // the drive of the start directory and its names,
  std::vector<std::string> startNames_;  // used to pass directories that cannot be listed
  int savedDrive_ = -1;                  // the remembered location; -1 when none
  std::vector<SavedLevel> savedLevels_;
  std::uint64_t nextVisit_ = 1;
  DirectoryReader reader_;
  DirectoryListing cache_;        // the last listing of a current directory
  std::uint64_t cacheVisit_ = 0;  // the visit it belongs to; 0 when none is kept
  bool cacheReadable_ = false;
  DirectoryListing scratch_;  // listings of directories on the way to an absolute path
  EntryInspector inspector_;
  std::uint64_t directoryReads_ = 0;
  std::optional<EntryFailure> entryFailure_;   // of the last change of directory or drive
  std::optional<std::string> commandFailure_;  // why the last command could not be started

  bool readAheadUsable_ = true;                     // false once a walk found it short of resources
  std::optional<ReadAheadLimits> readAheadLimits_;  // what the process can spare, found once
  std::vector<std::string> plannedSpecs_;           // of the walk begun last
  bool readAheadPlanned_ = false;                   // its first search starts the readers
  bool walkBegun_ = false;
  Counters countersAtBegin_;
  std::unique_ptr<ReadAhead> readAhead_;   // the readers of the walk below one start directory
  int readAheadDrive_ = -1;                // the drive it is on
  std::size_t readAheadBase_ = 0;          // the number of levels at its start directory
  ReadAhead::Counters readAheadCounters_;  // of the readers that have ended
};

}  // namespace vtq

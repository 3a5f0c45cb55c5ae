#include "platform/posix/readahead.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <deque>
#include <system_error>
#include <utility>

#include "platform/posix/entries.h"
#include "platform/posix/listing.h"

namespace vtq {
namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr unsigned kMostReaders = 8;
// Descriptors left to the walk's own levels, the console and whatever the process opens besides.
constexpr std::size_t kSparedDescriptors = 16;
constexpr std::size_t kMostOpenDirectories = 256;
// Entries inspected between two looks at whether the readers must stop.
constexpr std::size_t kEntriesBetweenStopChecks = 256;
constexpr int kSpinsBeforeSleep = 200;

void relaxProcessor() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// A failure that tells nothing about the directory, only about this moment; the walk's own
// attempt may still succeed, so the directory is left to it.
bool isShortage(int error) {
  return error == EMFILE || error == ENFILE || error == ENOMEM || error == EINTR || error == EAGAIN;
}

// Opens a subdirectory as the walk's own entry does: for listing, else (searchable but not
// readable) for lookups only, whose listing then reads as empty.
int openSubdirectory(int parent, const char* name, int& error) {
  int fd = openat(parent, name, kDirectoryFlags);
#ifdef O_PATH
  if (fd < 0 && errno == EACCES) {
    fd = openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
#endif
  error = fd < 0 ? errno : 0;
  return fd;
}

unsigned processorsAvailable() {
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
#endif
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
}

// Descriptors the process has open now, or a generous guess where the host cannot list them.
std::size_t openDescriptorCount() {
  for (const char* list : {"/proc/self/fd", "/dev/fd"}) {
    DIR* directory = opendir(list);
    if (directory == nullptr) {
      continue;
    }
    std::size_t count = 0;
    while (const dirent* entry = readdir(directory)) {
      count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(directory);
    return count > 0 ? count - 1 : 0;  // less the listing's own
  }
  return 64;
}

void sortInFindOrder(std::vector<FoundEntry>& entries) {
  // Descending, as FindRecord::pending keeps them, so that the next one is at the back.
  std::sort(entries.begin(), entries.end(),
            [](const FoundEntry& a, const FoundEntry& b) { return nameLess(b.name, a.name); });
}

std::vector<WildcardPattern> compile(const std::vector<std::string>& patterns) {
  std::vector<WildcardPattern> compiled;
  compiled.reserve(patterns.size());
  for (const std::string& pattern : patterns) {
    compiled.emplace_back(pattern);
  }
  return compiled;
}

}  // namespace

ReadAheadLimits readAheadLimitsForProcess(int readers) {
  ReadAheadLimits limits;
  limits.readers =
      readers >= 0 ? static_cast<unsigned>(readers) : std::min(processorsAvailable(), kMostReaders);
  struct rlimit files;
  std::size_t allowed = kMostOpenDirectories + kSparedDescriptors + 64;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
    allowed = static_cast<std::size_t>(files.rlim_cur);
  }
  const std::size_t used = openDescriptorCount() + 1 + kSparedDescriptors;  // +1: the root's
  const std::size_t spare = allowed > used ? allowed - used : 0;
  limits.openDirectories = std::min(spare, kMostOpenDirectories);
  // Every reader and the walk hold at most two descriptors at once (a parent and the directory
  // being read), so that many always let one of them go on.
  const std::size_t fit = limits.openDirectories / 2;
  limits.readers =
      fit >= 2 ? std::min<unsigned>(limits.readers, static_cast<unsigned>(fit - 1)) : 0;
  return limits;
}

// One directory of the walk's tree below the start, from the moment a reader is given it until
// the walk has left it (or passed it by).
struct ReadAhead::Node : std::enable_shared_from_this<ReadAhead::Node> {
  enum class State { kReading, kReady, kFailed, kNotAhead };

  ~Node() {
    if (fd >= 0) {
      close(fd);
    }
  }

  // Set when the node is made; `parent` outlives it while it is not discarded.
  std::string name;
  Node* parent = nullptr;
  std::size_t index = 0;  // its place among the parent's children
  std::size_t depth = 0;  // levels below the start
  dev_t device = 0;
  ino_t inode = 0;

  // Written by its reader alone, read by others only once the state is no longer kReading.
  std::vector<std::vector<FoundEntry>> matches;  // per pattern, in FindRecord::pending order
  std::vector<FoundEntry> directories;           // "*.*" with kDirectory, the same order
  std::vector<ReadAheadChild> children;          // those the walk enters, in its order
  std::size_t entries = 0;
  std::vector<bool> handedOver;  // by the walk's thread: the searches it has taken (the last:
                                 // the directory search)

  // Guarded by the mutex.
  State state = State::kReading;
  std::size_t nextScheduled = 0;             // the first child not yet handed out
  std::size_t firstLive = 0;                 // the child that window.front() stands for
  std::size_t nextEntered = 0;               // the first child the walk has not entered or passed
  std::deque<std::shared_ptr<Node>> window;  // children firstLive .. nextScheduled - 1
  int fd = -1;
  int pins = 0;  // users of fd; it is closed only when there are none
  bool unpinnedListed = false;
  std::list<Node*>::iterator unpinnedAt;
  bool queued = false;
  bool entered = false;
  bool discarded = false;
};

// What a thread needs to read directories: a reader with its buffer and an inspector with its
// cache of mount points.
struct ReadAhead::Tools {
  DirectoryReader reader;
  DirectoryListing listing;
  EntryInspector inspector;
};

// A directory handed to a thread, with its parent's descriptor pinned and one descriptor
// reserved for it.
struct ReadAhead::Job {
  std::shared_ptr<Node> parent;
  std::shared_ptr<Node> node;
  int parentFd = -1;
  int fd = -1;
  bool reserved = false;
  Node::State result = Node::State::kNotAhead;
};

namespace {

// True when the next child of `a` to be handed out comes after that of `b` in the walk's order:
// the queue's ordering, so that its top is the earliest.
template <typename NodeType>
bool comesLater(const NodeType* a, const NodeType* b) {
  std::size_t slotA = a->nextScheduled;
  std::size_t slotB = b->nextScheduled;
  while (a->depth > b->depth) {
    slotA = a->index;
    a = a->parent;
  }
  while (b->depth > a->depth) {
    slotB = b->index;
    b = b->parent;
  }
  while (a != b) {
    slotA = a->index;
    a = a->parent;
    slotB = b->index;
    b = b->parent;
  }
  return slotA > slotB;
}

}  // namespace

ReadAhead::ReadAhead(int rootFd, dev_t rootDevice, std::vector<ReadAheadChild> children,
                     std::vector<std::string> patterns, const ReadAheadLimits& limits)
    : limits_(limits),
      patterns_(std::move(patterns)),
      wildcards_(compile(patterns_)),
      anyName_("*.*"),
      root_(std::make_shared<Node>()),
      walkTools_(std::make_unique<Tools>()) {
  root_->fd = rootFd;
  root_->pins = 1;  // never closed before the end
  root_->device = rootDevice;
  root_->children = std::move(children);
  root_->state = Node::State::kReady;
  root_->entered = true;
  current_ = root_.get();
  if (!root_->children.empty()) {
    queue_.push_back(root_.get());
    root_->queued = true;
  }
  // The readers take no signal: the walk's thread handles them as it would alone.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  for (unsigned i = 0; i < limits_.readers; ++i) {
    try {
      readers_.emplace_back([this] { runReader(); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: fewer readers (with none the walk reads alone)
    }
#ifdef __linux__
    pthread_setname_np(readers_.back().native_handle(), kReaderName);  // for tools and tests
#endif
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  workChanged_.notify_all();
  descriptorFreed_.notify_all();
  for (std::thread& reader : readers_) {
    reader.join();
  }
  // Taken apart level by level, so that a deep tree costs no deep recursion.
  std::vector<std::shared_ptr<Node>> nodes;
  nodes.push_back(std::move(root_));
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    for (std::shared_ptr<Node>& child : nodes[i]->window) {
      nodes.push_back(std::move(child));
    }
    nodes[i]->window.clear();
  }
}

// Takes the lock, spinning a little first: it is held only briefly, and a thread put to sleep on
// it costs far more than the wait.
void ReadAhead::acquire(std::unique_lock<std::mutex>& lock) {
  for (int i = 0; i < kSpinsBeforeSleep; ++i) {
    if (lock.try_lock()) {
      return;
    }
    relaxProcessor();
  }
  lock.lock();
}

void ReadAhead::runReader() {
  Tools tools;
  std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
  acquire(lock);
  for (;;) {
    Job job;
    if (!takeJob(lock, job)) {
      return;
    }
    if (prepareJob(lock, job)) {
      lock.unlock();
      readNode(job, tools);
      acquire(lock);
    }
    publish(job);
  }
}

// Waits for the earliest child not yet handed out, while the budget allows one more.
bool ReadAhead::takeJob(std::unique_lock<std::mutex>& lock, Job& job) {
  for (;;) {
    if (stopping_) {
      return false;
    }
    if (nextJob(job)) {
      return true;
    }
    budgetSpent_ = budgetSpent_ || !queue_.empty();
    ++idleReaders_;
    workChanged_.wait(lock);
    --idleReaders_;
  }
}

// Hands out the earliest child not yet handed out, when the budget allows one more.
bool ReadAhead::nextJob(Job& job) {
  purgeQueue();
  while (!queue_.empty()) {
    Node* top = queue_.front();
    if (!top->discarded && top->nextScheduled < top->children.size()) {
      break;
    }
    std::pop_heap(queue_.begin(), queue_.end(), comesLater<Node>);
    queue_.pop_back();
    top->queued = false;
  }
  if (!workAvailable()) {
    return false;
  }
  std::pop_heap(queue_.begin(), queue_.end(), comesLater<Node>);
  Node* parent = queue_.back();
  queue_.pop_back();
  parent->queued = false;
  job.parent = parent->shared_from_this();
  job.node = schedule(*parent);
  if (parent->nextScheduled < parent->children.size()) {
    queue_.push_back(parent);
    std::push_heap(queue_.begin(), queue_.end(), comesLater<Node>);
    parent->queued = true;
  }
  wakeReader();  // wakes the next idle reader in turn while there is more to do
  return true;
}

bool ReadAhead::workAvailable() const {
  return !queue_.empty() && ahead_ < limits_.aheadDirectories &&
         aheadEntries_ < limits_.aheadEntries;
}

// With the budget spent, the readers sleep until the walk has taken a good part of what they
// read, then all go on together; waking one for every directory the walk takes would cost a
// switch of threads per directory.
void ReadAhead::wakeReader() {
  if (idleReaders_ == 0 || !workAvailable()) {
    return;
  }
  if (!budgetSpent_) {
    workChanged_.notify_one();
  } else if (ahead_ <= limits_.aheadDirectories / 4 * 3 &&
             aheadEntries_ <= limits_.aheadEntries / 4 * 3) {
    budgetSpent_ = false;
    workChanged_.notify_all();
  }
}

void ReadAhead::descriptorFreed() {
  if (descriptorWaiters_ > 0) {
    descriptorFreed_.notify_all();
  }
}

// Pins the parent's descriptor and reserves one for the directory. False (with the result
// kNotAhead) when that cannot be done now.
bool ReadAhead::prepareJob(std::unique_lock<std::mutex>& lock, Job& job) {
  job.parentFd = pin(lock, *job.parent);
  if (job.parentFd < 0) {
    return false;
  }
  job.reserved = reserveDescriptor(lock);
  return job.reserved && !job.node->discarded;
}

// The node for the parent's next child, handed out now.
std::shared_ptr<ReadAhead::Node> ReadAhead::schedule(Node& parent) {
  const std::size_t slot = parent.nextScheduled;
  const ReadAheadChild& child = parent.children[slot];
  auto node = std::make_shared<Node>();
  node->name = child.name;
  node->parent = &parent;
  node->index = slot;
  node->depth = parent.depth + 1;
  node->device = child.device;
  node->inode = child.inode;
  parent.window.push_back(node);
  parent.nextScheduled = slot + 1;
  ++ahead_;
  return node;
}

void ReadAhead::readNode(Job& job, Tools& tools) {
  Node& node = *job.node;
  node.matches.assign(patterns_.size(), {});
  int error = 0;
  job.fd = openSubdirectory(job.parentFd, node.name.c_str(), error);
  if (job.fd < 0) {
    job.result = isShortage(error) ? Node::State::kNotAhead : Node::State::kFailed;
    return;
  }
  ++directoryReads_;
  const std::uint64_t lookupsBefore = tools.inspector.counters().lookups;
  const bool complete = !tools.reader.read(job.fd, false, tools.listing, node.device) ||
                        inspectEntries(node, job.fd, tools);
  entryLookups_ += tools.inspector.counters().lookups - lookupsBefore;
  if (!complete) {
    job.result = Node::State::kNotAhead;  // stopped part way
    return;
  }
  if (node.children.empty()) {
    close(job.fd);  // nothing below it needs the descriptor
    job.fd = -1;
  }
  job.result = Node::State::kReady;
}

// Does for one listing what the walk's searches of it would: the matches of every pattern
// (looked up once however many patterns match) and the directories. False when stopped.
bool ReadAhead::inspectEntries(Node& node, int fd, Tools& tools) {
  const DirectoryListing& listing = tools.listing;
  std::size_t sinceCheck = 0;
  for (const DirectoryListing::Item& item : listing.items()) {
    if (++sinceCheck == kEntriesBetweenStopChecks) {
      sinceCheck = 0;
      if (stopping_.load(std::memory_order_relaxed)) {
        return false;
      }
    }
    const char* name = listing.name(item);
    if (name[0] == '.') {
      continue;  // hidden: no search returns it
    }
    const std::string_view view = listing.view(item);
    bool looked = false;
    std::optional<FoundEntry> file;
    for (std::size_t i = 0; i < wildcards_.size(); ++i) {
      if (!wildcards_[i].matches(view)) {
        continue;
      }
      if (!looked) {
        file = tools.inspector.inspect(fd, node.device, name, item.type, 0);
        looked = true;
      }
      if (file) {
        node.matches[i].push_back(*file);
      }
    }
    // Only an entry that may be a directory can be returned for kDirectory, so only those need
    // the name test of that search (which "*.*" passes anyway).
    const bool mayBeDirectory = item.type == DT_DIR || item.type == DT_UNKNOWN;
    if (mayBeDirectory && anyName_.matches(view)) {
      struct stat status;
      if (std::optional<FoundEntry> directory =
              tools.inspector.inspect(fd, node.device, name, item.type, kDirectory, &status)) {
        if (directory->attribute == kDirectory) {
          node.children.push_back({directory->name, status.st_dev, status.st_ino});
        }
        node.directories.push_back(std::move(*directory));
      }
    }
  }
  for (std::vector<FoundEntry>& found : node.matches) {
    sortInFindOrder(found);
    node.entries += found.size();
  }
  sortInFindOrder(node.directories);
  node.entries += node.directories.size();
  std::sort(
      node.children.begin(), node.children.end(),
      [](const ReadAheadChild& a, const ReadAheadChild& b) { return nameLess(a.name, b.name); });
  return true;
}

void ReadAhead::publish(Job& job) {
  Node& node = *job.node;
  if (job.parentFd >= 0) {
    unpin(*job.parent);
  }
  node.state = job.result;
  const bool keep = !node.discarded && job.result == Node::State::kReady && job.fd >= 0;
  if (keep) {
    node.fd = job.fd;
    unpinnedOpen_.push_back(&node);
    node.unpinnedListed = true;
    node.unpinnedAt = std::prev(unpinnedOpen_.end());
  } else {
    if (job.fd >= 0) {
      close(job.fd);
    }
    if (job.reserved) {
      --openDescriptors_;
      descriptorFreed();
    }
  }
  if (!node.discarded) {
    aheadEntries_ += node.entries;
    if (job.result == Node::State::kReady && !node.children.empty()) {
      queue_.push_back(&node);
      std::push_heap(queue_.begin(), queue_.end(), comesLater<Node>);
      node.queued = true;
    }
  }
  wakeReader();
  if (walkWaiting_) {
    nodeReady_.notify_one();
  }
}

// Passes by the children of `parent` before `slot`: the walk does not enter them.
void ReadAhead::skipTo(Node& parent, std::size_t slot) {
  while (parent.firstLive < slot && !parent.window.empty()) {
    discard(*parent.window.front());
    parent.window.pop_front();
    ++parent.firstLive;
  }
  if (parent.firstLive < slot) {
    parent.firstLive = slot;
    if (parent.nextScheduled < slot) {
      parent.nextScheduled = slot;
      queueStale_ = queueStale_ || parent.queued;  // its place in the queue has moved
    }
  }
}

// Gives up `node` and everything below it: their results are dropped and their descriptors
// closed as soon as no reader uses them.
void ReadAhead::discard(Node& node) {
  std::vector<Node*> pending = {&node};
  while (!pending.empty()) {
    Node& gone = *pending.back();
    pending.pop_back();
    if (gone.discarded) {
      continue;
    }
    gone.discarded = true;
    if (!gone.entered) {
      --ahead_;
      if (gone.state != Node::State::kReading) {
        aheadEntries_ -= gone.entries;
      }
    }
    queueStale_ = queueStale_ || gone.queued;
    for (const std::shared_ptr<Node>& child : gone.window) {
      pending.push_back(child.get());
    }
    releaseDescriptor(gone);
  }
  wakeReader();  // the budget has room again
}

void ReadAhead::purgeQueue() {
  if (!queueStale_) {
    return;
  }
  queueStale_ = false;
  std::vector<Node*> kept;
  for (Node* node : queue_) {
    if (node->discarded) {
      node->queued = false;
    } else {
      kept.push_back(node);
    }
  }
  queue_ = std::move(kept);
  std::make_heap(queue_.begin(), queue_.end(), comesLater<Node>);
}

// Pins the descriptor of `node`, opening it again from its nearest open ancestor when it was
// closed to make room. -1 when that fails or the node was discarded meanwhile.
int ReadAhead::pin(std::unique_lock<std::mutex>& lock, Node& node) {
  for (;;) {
    if (node.discarded || stopping_) {
      return -1;
    }
    if (node.fd >= 0) {
      if (node.unpinnedListed) {
        unpinnedOpen_.erase(node.unpinnedAt);
        node.unpinnedListed = false;
      }
      ++node.pins;
      return node.fd;
    }
    // The levels on the way down from the nearest open ancestor (the root always is).
    Node* next = &node;
    while (next->parent->fd < 0) {
      next = next->parent;
    }
    const std::shared_ptr<Node> holdNext = next->shared_from_this();
    const std::shared_ptr<Node> holdOpen = next->parent->shared_from_this();
    const int parentFd = pin(lock, *next->parent);
    if (parentFd < 0) {
      return -1;
    }
    if (!reserveDescriptor(lock)) {
      unpin(*holdOpen);
      return -1;
    }
    lock.unlock();
    int error = 0;
    int fd = openSubdirectory(parentFd, next->name.c_str(), error);
    struct stat status;
    if (fd >= 0 && (fstat(fd, &status) != 0 || status.st_dev != next->device ||
                    status.st_ino != next->inode)) {
      close(fd);  // not the directory that was listed there: the walk goes its own way
      fd = -1;
    }
    acquire(lock);
    unpin(*holdOpen);
    if (fd < 0 || next->fd >= 0 || next->discarded) {
      if (fd >= 0) {
        close(fd);
      }
      --openDescriptors_;
      descriptorFreed();
      if (fd < 0) {
        return -1;
      }
      continue;  // another thread opened it meanwhile, or it is gone
    }
    next->fd = fd;
    unpinnedOpen_.push_back(next);
    next->unpinnedListed = true;
    next->unpinnedAt = std::prev(unpinnedOpen_.end());
  }
}

void ReadAhead::unpin(Node& node) {
  if (--node.pins > 0) {
    return;
  }
  if (node.discarded) {
    releaseDescriptor(node);
    return;
  }
  unpinnedOpen_.push_back(&node);
  node.unpinnedListed = true;
  node.unpinnedAt = std::prev(unpinnedOpen_.end());
  descriptorFreed();
}

// Makes room for one more descriptor, closing the least recently used unpinned one when the
// budget is spent. False when the readers are stopping.
bool ReadAhead::reserveDescriptor(std::unique_lock<std::mutex>& lock) {
  while (openDescriptors_ >= limits_.openDirectories) {
    if (stopping_) {
      return false;
    }
    if (!unpinnedOpen_.empty()) {
      Node* oldest = unpinnedOpen_.front();
      unpinnedOpen_.pop_front();
      oldest->unpinnedListed = false;
      close(oldest->fd);
      oldest->fd = -1;
      --openDescriptors_;
      continue;
    }
    ++descriptorWaiters_;
    descriptorFreed_.wait(lock);
    --descriptorWaiters_;
  }
  ++openDescriptors_;
  return true;
}

void ReadAhead::releaseDescriptor(Node& node) {
  if (node.fd < 0 || node.pins > 0 || &node == root_.get()) {
    return;
  }
  if (node.unpinnedListed) {
    unpinnedOpen_.erase(node.unpinnedAt);
    node.unpinnedListed = false;
  }
  close(node.fd);
  node.fd = -1;
  --openDescriptors_;
  descriptorFreed();
}

ReadAhead::Entry ReadAhead::enter(std::string_view name, ReadAheadChild& entered) {
  std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
  acquire(lock);
  Node& here = *current_;
  std::size_t slot = here.nextEntered;
  while (slot < here.children.size() && here.children[slot].name != name) {
    ++slot;
  }
  if (slot == here.children.size()) {
    return Entry::kNotAhead;
  }
  skipTo(here, slot);
  std::shared_ptr<Node> child;
  if (slot < here.nextScheduled) {
    child = here.window.front();
    purgeQueue();
  } else {
    // No reader has started it: the walk reads it itself rather than wait for one.
    Job job;
    job.parent = here.shared_from_this();
    job.node = child = schedule(here);
    queueStale_ = queueStale_ || here.queued;  // its place in the queue has moved
    purgeQueue();
    if (prepareJob(lock, job)) {
      lock.unlock();
      readNode(job, *walkTools_);
      acquire(lock);
    }
    publish(job);
  }
  walkWaiting_ = true;
  while (child->state == Node::State::kReading) {
    // Waits actively: rather than sleep while a reader finishes the directory, the walk reads
    // the next one itself, which matters when there are fewer processors than threads.
    Job help;
    if (nextJob(help)) {
      if (prepareJob(lock, help)) {
        lock.unlock();
        readNode(help, *walkTools_);
        acquire(lock);
      }
      publish(help);
      continue;
    }
    nodeReady_.wait(lock);
  }
  walkWaiting_ = false;
  purgeQueue();
  child->entered = true;
  --ahead_;
  aheadEntries_ -= child->entries;
  wakeReader();
  here.nextEntered = slot + 1;
  switch (child->state) {
    case Node::State::kReady:
      current_ = child.get();
      entered = here.children[slot];
      return Entry::kEntered;
    case Node::State::kFailed:
      discard(*child);
      here.window.pop_front();
      ++here.firstLive;
      purgeQueue();
      return Entry::kFailed;
    default:
      return Entry::kNotAhead;
  }
}

bool ReadAhead::leave() {
  std::shared_ptr<Node> leaving;  // freed once the lock is given back
  std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
  acquire(lock);
  if (current_ == root_.get()) {
    return false;
  }
  Node& parent = *current_->parent;
  leaving = parent.window.front();
  discard(*leaving);
  parent.window.pop_front();
  ++parent.firstLive;
  current_ = &parent;
  purgeQueue();
  return true;
}

std::optional<bool> ReadAhead::find(std::string_view pattern, std::uint8_t mask,
                                    FindRecord& record) {
  Node& here = *current_;
  if (current_ == root_.get()) {
    return std::nullopt;  // the start directory is the host's own
  }
  std::size_t search = patterns_.size();  // the directory search
  if (mask == 0) {
    search = std::find(patterns_.begin(), patterns_.end(), pattern) - patterns_.begin();
    if (search == patterns_.size()) {
      return std::nullopt;
    }
  } else if (mask != kDirectory || pattern != "*.*") {
    return std::nullopt;
  }
  // Each search is handed over once, without a copy; the walk makes each once per directory.
  here.handedOver.resize(patterns_.size() + 1, false);
  if (here.handedOver[search]) {
    return std::nullopt;
  }
  here.handedOver[search] = true;
  record.pending = std::move(search < patterns_.size() ? here.matches[search] : here.directories);
  return takeNextEntry(record);
}

std::size_t ReadAhead::depth() const {
  return current_->depth;
}

ReadAhead::Counters ReadAhead::counters() const {
  return {directoryReads_.load(), entryLookups_.load()};
}

}  // namespace vtq

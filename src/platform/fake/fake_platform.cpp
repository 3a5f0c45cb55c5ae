#include "platform/fake/fake_platform.h"

#include <algorithm>
#include <utility>

#include "dos/typed_name.h"

namespace vtq {
namespace {

std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> names;
  std::size_t at = 0;
  while (at < path.size()) {
    const std::size_t end = std::min(path.find('\\', at), path.size());
    if (end > at) {
      names.push_back(path.substr(at, end - at));
    }
    at = end + 1;
  }
  return names;
}

std::string joinFakePath(const std::string& directory, std::string_view name) {
  return directory + (directory.back() == '\\' ? "" : "\\") + std::string(name);
}

// A handle of the fake: the node itself, kept alive while held, and a count of handles out.
class FakeDirectory final : public HostDirectory {
 public:
  FakeDirectory(std::shared_ptr<FakePlatform::Node> node, std::shared_ptr<int> open,
                std::shared_ptr<int> most)
      : node(std::move(node)), open_(std::move(open)) {
    *most = std::max(*most, ++*open_);
  }
  ~FakeDirectory() override { --*open_; }
  FakeDirectory(const FakeDirectory&) = delete;
  FakeDirectory& operator=(const FakeDirectory&) = delete;

  const std::shared_ptr<FakePlatform::Node> node;

 private:
  std::shared_ptr<int> open_;
};

const FakePlatform::Node& nodeOf(const HostDirectory& directory) {
  return *static_cast<const FakeDirectory&>(directory).node;
}

EntryFailure treeChanged(std::string path, const char* reason) {
  return EntryFailure{std::move(path), reason, EntryFailureKind::kTreeChanged};
}

}  // namespace

FakePlatform::FakePlatform() = default;
FakePlatform::~FakePlatform() = default;

std::shared_ptr<FakePlatform::Node> FakePlatform::makeNode(std::string_view name,
                                                           std::uint8_t attribute) {
  auto node = std::make_shared<Node>();
  node->name = std::string(name);
  node->attribute = attribute;
  node->serial = nextSerial_++;
  return node;
}

void FakePlatform::addDrive(char letter) {
  Drive& drive = drives_[letter];
  if (!drive.root) {
    drive.root = makeNode("", kDirectory);
    drive.root->drive = letter;
  }
  if (startDrive_ == 0) {
    startDrive_ = letter;
    startDirectory_ = drive.root.get();
  }
}

std::shared_ptr<FakePlatform::Node> FakePlatform::childNamed(const Node& directory,
                                                             std::string_view name) const {
  TypedNameChooser chooser(name);
  std::shared_ptr<Node> chosen;
  for (const auto& child : directory.children) {
    if (chooser.offer(child->name)) {
      chosen = child;
    }
  }
  return chosen;
}

FakePlatform::Node* FakePlatform::resolve(std::string_view fullPath, bool create) {
  addDrive(fullPath.front());
  Node* node = drives_[fullPath.front()].root.get();
  for (std::string_view name : splitPath(fullPath.substr(2))) {
    std::shared_ptr<Node> child = childNamed(*node, name);
    if (!child) {
      if (!create) {
        return nullptr;
      }
      child = makeNode(name, kDirectory);
      child->parent = node;
      child->drive = node->drive;
      node->children.push_back(child);
    }
    node = child.get();
  }
  return node;
}

FakePlatform::Node* FakePlatform::nodeAt(std::string_view fullPath) {
  return resolve(fullPath, false);
}

FakePlatform::Node& FakePlatform::addDirectory(std::string_view fullPath, std::uint8_t attribute) {
  Node* node = resolve(fullPath, true);
  node->attribute = attribute;
  return *node;
}

FakePlatform::Node& FakePlatform::addFile(std::string_view fullPath, std::uint64_t size,
                                          std::uint8_t attribute) {
  Node* node = resolve(fullPath, true);
  node->attribute = attribute;
  node->size = size;
  return *node;
}

FakePlatform::Node& FakePlatform::addChildNamed(Node& parent, std::string_view name,
                                                std::uint8_t attribute) {
  std::shared_ptr<Node> child = makeNode(name, attribute);
  child->parent = &parent;
  child->drive = parent.drive;
  parent.children.push_back(child);
  return *child;
}

void FakePlatform::failEntering(std::string_view fullPath, std::string_view reason,
                                EntryFailureKind kind) {
  Node* node = resolve(fullPath, true);
  node->enterFails = true;
  node->enterFailureReason = std::string(reason);
  node->enterFailureKind = kind;
}

void FakePlatform::failListing(std::string_view fullPath, std::string_view reason,
                               EntryFailureKind kind) {
  Node* node = resolve(fullPath, true);
  node->listFailure = EntryFailure{std::string(fullPath), std::string(reason), kind};
}

std::shared_ptr<FakePlatform::Node> FakePlatform::detach(Node& node) {
  node.lastPath.clear();
  node.lastPath = fullPathOf(node);
  auto& siblings = node.parent->children;
  const auto it = std::find_if(siblings.begin(), siblings.end(),
                               [&node](const auto& child) { return child.get() == &node; });
  // Kept for the fake's life: the nodes below it may still be held, and name their parents.
  removed_.push_back(*it);
  siblings.erase(it);
  node.parent = nullptr;
  return removed_.back();
}

void FakePlatform::remove(std::string_view fullPath) {
  Node* node = resolve(fullPath, false);
  if (node != nullptr && node->parent != nullptr) {
    detach(*node);
  }
}

void FakePlatform::replace(std::string_view fullPath, Replacement replacement) {
  Node* node = resolve(fullPath, false);
  if (node == nullptr || node->parent == nullptr) {
    return;
  }
  Node* parent = node->parent;
  std::shared_ptr<Node> other =
      makeNode(node->name, replacement == Replacement::kFile ? 0 : kDirectory);
  other->link = replacement == Replacement::kLink;
  other->parent = parent;
  other->drive = parent->drive;
  detach(*node);
  parent->children.push_back(std::move(other));
}

void FakePlatform::move(std::string_view from, std::string_view to) {
  Node* node = resolve(from, false);
  const std::size_t slash = to.rfind('\\');
  Node* parent = resolve(to.substr(0, std::max<std::size_t>(slash, 3)), false);
  if (node == nullptr || node->parent == nullptr || parent == nullptr) {
    return;
  }
  std::shared_ptr<Node> held = detach(*node);
  held->name = std::string(to.substr(slash + 1));
  held->parent = parent;
  held->drive = parent->drive;
  parent->children.push_back(std::move(held));
}

void FakePlatform::atCall(std::string call, std::function<void()> action) {
  hooks_.push_back({std::move(call), std::move(action)});
}

void FakePlatform::recordCall(std::string call) {
  calls.push_back(call);
  for (auto it = hooks_.begin(); it != hooks_.end(); ++it) {
    if (it->call == call) {
      const std::function<void()> action = std::move(it->action);
      hooks_.erase(it);
      action();
      return;
    }
  }
}

void FakePlatform::setCurrent(char drive, std::string_view directory) {
  addDrive(drive);
  startDrive_ = drive;
  startDirectory_ = resolve(std::string(1, drive) + ":" + std::string(directory), false);
}

void FakePlatform::setCurrent(char drive, Node& directory) {
  addDrive(drive);
  startDrive_ = drive;
  startDirectory_ = &directory;
}

std::string FakePlatform::fullPathOf(const Node& node) const {
  std::string path;
  const Node* at = &node;
  for (; at->parent != nullptr; at = at->parent) {
    path.insert(0, "\\" + at->name);
  }
  if (!at->lastPath.empty()) {
    return at->lastPath + path;  // below a directory taken out of the tree: where it was
  }
  return std::string(1, node.drive) + ":" + (path.empty() ? "\\" : path);
}

OpenedDirectory FakePlatform::opened(std::shared_ptr<Node> node) {
  OpenedDirectory result;
  result.identity = {static_cast<std::uint64_t>(node->drive), node->serial};
  result.directory =
      std::make_shared<FakeDirectory>(std::move(node), openHandles_, mostOpenHandles_);
  return result;
}

OpenedDirectory FakePlatform::openDriveRoot(int drive) {
  const char letter = static_cast<char>('A' + drive);
  recordCall(std::string("root ") + letter);
  auto it = drives_.find(letter);
  if (drive < 0 || drive > 25 || it == drives_.end()) {
    OpenedDirectory failed;
    failed.failure =
        EntryFailure{std::string(1, letter) + ":\\", "No such drive", EntryFailureKind::kNoDrive};
    return failed;
  }
  return opened(it->second.root);
}

std::shared_ptr<FakePlatform::Node> FakePlatform::sharedOf(const Node& node) const {
  const auto same = [&](const std::shared_ptr<Node>& held) { return held.get() == &node; };
  if (node.parent != nullptr) {
    auto it = std::find_if(node.parent->children.begin(), node.parent->children.end(), same);
    return it == node.parent->children.end() ? nullptr : *it;
  }
  for (const auto& [letter, drive] : drives_) {
    if (same(drive.root)) {
      return drive.root;
    }
  }
  auto it = std::find_if(removed_.begin(), removed_.end(), same);
  return it == removed_.end() ? nullptr : *it;
}

OpenedDirectory FakePlatform::openCurrentDirectory() {
  recordCall("current");
  std::shared_ptr<Node> node = startDirectory_ != nullptr ? sharedOf(*startDirectory_) : nullptr;
  if (node == nullptr || currentDirectoryFails) {
    OpenedDirectory failed;
    failed.failure = EntryFailure{".", "No such file or directory"};
    return failed;
  }
  return opened(std::move(node));
}

std::optional<EntryFailure> FakePlatform::restoreStartDirectory() {
  ++restoreCount;
  return restoreFailure;
}

OpenedDirectory FakePlatform::openChild(const HostDirectory& parent, std::string_view name,
                                        LinkRule links, DirectoryIdentity expected) {
  const Node& directory = nodeOf(parent);
  const std::string tried = joinFakePath(fullPathOf(directory), name);
  recordCall("open " + tried);
  std::shared_ptr<Node> child;
  for (const auto& candidate : directory.children) {
    if (candidate->name == name) {
      child = candidate;
    }
  }
  OpenedDirectory failed;
  if (handleLimit && *openHandles_ >= *handleLimit) {
    failed.failure = EntryFailure{tried, "Too many open files", EntryFailureKind::kNoHandles};
  } else if (!child) {
    failed.failure = treeChanged(tried, "No such file or directory");
  } else if (child->enterFails) {
    failed.failure = EntryFailure{tried, child->enterFailureReason, child->enterFailureKind};
  } else if (child->link && links == LinkRule::kNotFollowed) {
    failed.failure = treeChanged(tried, "Too many levels of symbolic links");
  } else if (!(child->attribute & kDirectory)) {
    failed.failure = treeChanged(tried, "Not a directory");
  } else if (expected.known() &&
             !(expected ==
               DirectoryIdentity{static_cast<std::uint64_t>(child->drive), child->serial})) {
    failed.failure = treeChanged(tried, "moved or replaced while it was searched");
  } else {
    return opened(std::move(child));
  }
  return failed;
}

DirectoryListing FakePlatform::listDirectory(const HostDirectory& directory,
                                             const std::vector<WildcardPattern>& patterns) {
  const Node& node = nodeOf(directory);
  recordCall("list " + fullPathOf(node));
  ++directoryReads;
  DirectoryListing listing;
  if (node.listFailure) {
    listing.failure = node.listFailure;
    return listing;
  }
  for (const auto& child : node.children) {
    const bool wanted =
        (child->attribute & kDirectory) != 0 ||
        std::any_of(patterns.begin(), patterns.end(), [&child](const WildcardPattern& pattern) {
          return pattern.matches(child->name);
        });
    if (wanted) {
      listing.entries.add(child->name, child->attribute, child->size,
                          {static_cast<std::uint64_t>(child->drive), child->serial});
    }
  }
  return listing;
}

std::vector<std::string> FakePlatform::entryNames(const HostDirectory& directory) {
  const Node& node = nodeOf(directory);
  recordCall("names " + fullPathOf(node));
  std::vector<std::string> names;
  for (const auto& child : node.children) {
    names.push_back(child->name);
  }
  return names;
}

std::optional<HostLocation> FakePlatform::startLocation() {
  recordCall("location");
  if (startDirectory_ == nullptr) {
    return std::nullopt;
  }
  HostLocation location;
  location.drive = startDrive_ - 'A';
  for (const Node* at = startDirectory_; at->parent != nullptr; at = at->parent) {
    location.names.insert(location.names.begin(), at->name);
    location.throughLink.insert(location.throughLink.begin(), at->link);
  }
  return location;
}

void FakePlatform::beginWalk(const WalkPlan& plan) {
  std::string text = "begin " + fullPathOf(nodeOf(*plan.root));
  for (std::size_t i = 0; i < plan.patterns->size(); ++i) {
    text += " *";
  }
  walks.push_back(text + (plan.runsCommands ? " [commands]" : ""));
}

bool FakePlatform::runCommand(const std::string& line, const HostDirectory& directory) {
  recordCall("run " + line);
  commandFailure_.reset();
  commandLength_ = LineLength::kFitted;
  if (outputFailed_) {
    return false;
  }
  if (!commandsStart) {
    commandFailure_ = commandFailureReason;
    return false;
  }
  if (line.size() > longestStartingLine) {
    commandFailure_ = "Argument list too long";
    commandLength_ = LineLength::kTooLong;
    return false;
  }
  const bool programFails =
      std::any_of(programFailsFor.begin(), programFailsFor.end(),
                  [&](const std::string& name) { return line.find(name) != std::string::npos; });
  if (line.size() > longestProgramLine || programFails) {
    commandLength_ = LineLength::kPerhapsTooLong;
    return true;
  }
  commands.push_back({line, fullPathOf(nodeOf(directory))});
  return true;
}

std::optional<std::string> FakePlatform::commandNameFault(std::string_view name) const {
  const auto fault = commandNameFaults.find(std::string(name));
  if (fault == commandNameFaults.end()) {
    return std::nullopt;
  }
  return fault->second;
}

void FakePlatform::write(std::string_view text) {
  if (outputFailed_) {
    return;
  }
  if (outputLimit && output.size() + text.size() > *outputLimit) {
    text = text.substr(0, *outputLimit - std::min(*outputLimit, output.size()));
    outputFailed_ = true;
  }
  output += text;
  transcript += text;
}

std::optional<std::string> FakePlatform::writeFailure() const {
  return outputFailed_ ? std::optional<std::string>(writeFailureReason) : std::nullopt;
}

void FakePlatform::writePrompt(std::string_view text) {
  prompts += text;
  transcript += text;
}

void FakePlatform::clearScreen() {
  ++clearCount;
  if (terminal) {
    transcript += "<clear>";
  }
}

int FakePlatform::readKey() {
  std::deque<int>& source = typeAhead.empty() ? keys : typeAhead;
  if (source.empty()) {
    return -1;
  }
  const int key = source.front();
  source.pop_front();
  return key;
}

double FakePlatform::secondsNow() {
  const double now = clock;
  clock += clockStep;
  return now;
}

}  // namespace vtq
